#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "tools/terminal-sim/vistrel5terminal.h"
#include "tools/terminal-sim/vistrelterminal.h"

// One simulated terminal on its own thread: connects to a server over TCP, answers the server's
// commands through the terminal's state machine and sends what the caller asks it to.
template <class Terminal>
class TSimClient {
 public:
  template <class Spec>
  explicit TSimClient(Spec spec) : m_terminal(std::move(spec)) {}
  ~TSimClient() { abort(); }

  bool connectTo(const QString& host, int port) {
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
    m_reader = std::thread([this] { readLoop(); });
    return true;
  }

  // Sends raw bytes (an event line, a packed message, garbage).
  bool send(const QByteArray& bytes) {
    if (m_fd < 0) return false;
    return ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
  }
  // Sends what the terminal makes under its lock (an announcement, a message).
  bool sendFrom(const std::function<QByteArray(Terminal&)>& make) {
    QByteArray bytes;
    {
      std::lock_guard g(m_lock);
      bytes = make(m_terminal);
    }
    return send(bytes);
  }
  // Waits until the check holds for the terminal (under its lock) or the time is up.
  bool waitFor(const std::function<bool(Terminal&)>& check, int timeoutMs) {
    std::unique_lock g(m_lock);
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return check(m_terminal); });
  }
  // The next answer to a message, or empty after timeoutMs (terminals that collect answers).
  QByteArray nextAnswer(int timeoutMs) {
    QByteArray answer;
    waitFor(
        [&](Terminal& t) {
          if (t.answerCount() == 0) return false;
          QList<QByteArray> all = t.takeAnswers();
          answer = all.takeFirst();
          for (const QByteArray& a : all) t.feed(a);  // the rest stay for the next call
          return true;
        },
        timeoutMs);
    return answer;
  }
  void with(const std::function<void(Terminal&)>& fn) {
    std::lock_guard g(m_lock);
    fn(m_terminal);
  }
  QStringList commands() {
    std::lock_guard g(m_lock);
    return m_terminal.commands();
  }
  bool closedByServer() const { return m_closed.load(); }
  bool waitClosed(int timeoutMs) {
    std::unique_lock g(m_lock);
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_closed.load(); });
  }
  // Drops the connection without a word.
  void abort() {
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }

 private:
  void readLoop() {
    char buf[4096];
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      if (n <= 0) {
        {
          std::lock_guard g(m_lock);
          m_closed = true;
        }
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

  Terminal m_terminal;
  int m_fd = -1;
  std::thread m_reader;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closed{false};
  std::mutex m_lock;
  std::condition_variable m_changed;
};

using TV5TerminalClient = TSimClient<TVistrel5Terminal>;
using TVistrelTerminalClient = TSimClient<TVistrelTerminal>;
