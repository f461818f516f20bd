/*
 * Runs one simulated Vistrel-5 terminal over a blocking TCP socket with a reader thread. connectTo
 * starts the thread, which polls every 50 ms, feeds the received bytes to the terminal state
 * machine under m_lock and writes back whatever it answers. Callers inspect the terminal through
 * waitFor, nextAnswer and with under the same lock. They are woken through m_changed after each
 * read and when the server closes. abort stops and joins the reader before it closes the socket.
 */
#include "tools/terminal-sim/terminalclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

TV5TerminalClient::TV5TerminalClient(TV5TerminalSpec spec) : m_terminal(std::move(spec)) {}

TV5TerminalClient::~TV5TerminalClient() { abort(); }

bool TV5TerminalClient::connectTo(const QString& host, int port) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.toLatin1().constData(), &addr.sin_addr);
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  // The reader is started only after connect succeeds, so it never polls a failed socket.
  m_reader = std::thread([this] { readLoop(); });
  return true;
}

void TV5TerminalClient::readLoop() {
  char buf[4096];
  while (!m_stop) {
    pollfd p{m_fd, POLLIN, 0};
    // The 50 ms poll lets the loop see m_stop, so abort waits at most about that long for the
    // join.
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    // Zero bytes (an orderly close) and a receive error both end the loop as closed by the server.
    if (n <= 0) {
      m_closed = true;
      m_changed.notify_all();
      return;
    }
    QByteArray out;
    {
      std::lock_guard g(m_lock);
      out = m_terminal.feed(QByteArray(buf, static_cast<int>(n)));
    }
    if (!out.isEmpty()) ::send(m_fd, out.constData(), out.size(), MSG_NOSIGNAL);
    m_changed.notify_all();
  }
}

bool TV5TerminalClient::send(const QByteArray& bytes) {
  if (m_fd < 0) return false;
  return ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
}

bool TV5TerminalClient::waitFor(const std::function<bool(TVistrel5Terminal&)>& check, int timeoutMs) {
  std::unique_lock g(m_lock);
  return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                            [&] { return check(m_terminal); });
}

QByteArray TV5TerminalClient::nextAnswer(int timeoutMs) {
  QByteArray answer;
  waitFor(
      [&](TVistrel5Terminal& t) {
        // Waits while no answer is held; waitFor re-checks after each notify from the reader.
        if (t.answerCount() == 0) return false;
        QList<QByteArray> all = t.takeAnswers();
        answer = all.takeFirst();
        // Put the rest back in order for the next call.
        for (const QByteArray& a : all) t.feed(a);
        return true;
      },
      timeoutMs);
  return answer;
}

void TV5TerminalClient::with(const std::function<void(TVistrel5Terminal&)>& fn) {
  std::lock_guard g(m_lock);
  fn(m_terminal);
}

bool TV5TerminalClient::waitClosed(int timeoutMs) {
  std::unique_lock g(m_lock);
  return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_closed.load(); });
}

void TV5TerminalClient::abort() {
  m_stop = true;
  // Joining before closing keeps the reader from polling a descriptor number that may already be
  // reused.
  if (m_reader.joinable()) m_reader.join();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}
