/*
 * Keeps a pseudo-terminal pair for serial tests. The code under test opens the slave path, or a
 * symbolic link to it; the test reads and writes the master side with timed, polling loops. close
 * ends both sides and removes the link, and reopen makes a fresh pair behind the same link.
 */
#include "tests/support/ptypair.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TPtyPair::TPtyPair() { openPair(); }

TPtyPair::TPtyPair(const QString& linkPath) : m_linkPath(linkPath) { openPair(); }

TPtyPair::~TPtyPair() { close(); }

bool TPtyPair::openPair() {
  char name[256] = {};
  // No terminal settings or window size are passed here; the slave is made raw just below.
  if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
    m_master = m_slave = -1;
    return false;
  }
  m_slavePath = QString::fromLocal8Bit(name);
  // Raw on both sides, so that no byte is translated or echoed while nobody has configured the
  // slave yet. The test keeps the slave open so that the line does not hang up between opens.
  termios tio{};
  if (::tcgetattr(m_slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
  }
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  if (!m_linkPath.isEmpty()) {
    QFile::remove(m_linkPath);
    // Any old link is removed first because symlink fails on an existing path.
    if (::symlink(name, QFile::encodeName(m_linkPath).constData()) != 0) return false;
  }
  return true;
}

QString TPtyPair::devicePath() const { return m_linkPath.isEmpty() ? m_slavePath : m_linkPath; }

bool TPtyPair::write(const QByteArray& bytes) {
  if (m_master < 0) return false;
  qint64 done = 0;
  QElapsedTimer clock;
  clock.start();
  // The write is capped at 2 s; a partial write returns false.
  while (done < bytes.size() && clock.elapsed() < 2000) {
    const ssize_t n = ::write(m_master, bytes.constData() + done, bytes.size() - done);
    if (n > 0) done += n;
    else if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    else ::usleep(1000);
  }
  return done == bytes.size();
}

QByteArray TPtyPair::read(int timeoutMs, const QByteArray& until) {
  QByteArray out;
  if (m_master < 0) return out;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    pollfd pfd{m_master, POLLIN, 0};
    const int left = timeoutMs - static_cast<int>(clock.elapsed());
    // It polls in steps of at most 20 ms, never past what is left: timeoutMs 50 with 45 ms elapsed
    // gives a 5 ms poll.
    if (::poll(&pfd, 1, left > 20 ? 20 : (left > 0 ? left : 0)) > 0 && (pfd.revents & POLLIN)) {
      char buf[512];
      const ssize_t n = ::read(m_master, buf, sizeof buf);
      if (n > 0) out.append(buf, n);
      // `until` is matched against everything received so far, so a marker split across two reads
      // is still found.
      if (!until.isEmpty() && out.contains(until)) break;
    }
  }
  return out;
}

QByteArray TPtyPair::readCount(int n, int timeoutMs) {
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  while (out.size() < n && clock.elapsed() < timeoutMs) {
    pollfd pfd{m_master, POLLIN, 0};
    if (::poll(&pfd, 1, 20) > 0 && (pfd.revents & POLLIN)) {
      char ch = 0;
      // Reading one byte at a time never takes more than n bytes.
      if (::read(m_master, &ch, 1) == 1) out += ch;
    }
  }
  return out;
}

// Reads for 50 ms and throws the bytes away.
void TPtyPair::drain() { read(50); }

void TPtyPair::close() {
  if (m_slave >= 0) ::close(m_slave);
  if (m_master >= 0) ::close(m_master);
  m_slave = m_master = -1;
  if (!m_linkPath.isEmpty()) QFile::remove(m_linkPath);
}

bool TPtyPair::reopen() {
  // close removes the link and openPair makes it again, now pointing at the new slave.
  close();
  return openPair();
}
