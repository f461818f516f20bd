/*
 * Holds the device end of a serial line as a nonblocking descriptor: either an opened port, or a
 * pty master whose slave stays open here until close. write and readUntilAny loop over the
 * descriptor with their own time limits, and read is the single-terminator form of readUntilAny.
 */
#include "tools/simline/simline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Unlisted speeds fall back to 19200, so 300 and 19200 both give B19200.
speed_t speedOf(int speed) {
  switch (speed) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B19200;
  }
}
}  // namespace

TSimLine::~TSimLine() { close(); }

bool TSimLine::openPort(const QString& path, int speed) {
  close();
  m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (m_fd < 0) {
    m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  termios tio{};
  // If the settings cannot be read, the port stays open as it was, and openPort still returns
  // true.
  if (::tcgetattr(m_fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, speedOf(speed));
    ::cfsetospeed(&tio, speedOf(speed));
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(m_fd, TCSANOW, &tio);
  }
  return true;
}

bool TSimLine::createPty() {
  close();
  char name[256] = {};
  if (::openpty(&m_fd, &m_slave, name, nullptr, nullptr) != 0) {
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    m_fd = m_slave = -1;
    return false;
  }
  termios tio{};
  // Raw mode on the slave keeps the bytes the station reads unchanged.
  if (::tcgetattr(m_slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
  }
  ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  m_slavePath = QString::fromLocal8Bit(name);
  return true;
}

void TSimLine::close() {
  if (m_slave >= 0) ::close(m_slave);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = m_slave = -1;
}

bool TSimLine::write(const QByteArray& bytes) {
  if (m_fd < 0) return false;
  qint64 done = 0;
  QElapsedTimer clock;
  clock.start();
  // Partial writes resume where they stopped. On EAGAIN or EINTR it sleeps 500 µs and retries, for
  // at most 2000 ms, and it returns true only if every byte went out.
  while (done < bytes.size() && clock.elapsed() < 2000) {
    const ssize_t n = ::write(m_fd, bytes.constData() + done, bytes.size() - done);
    if (n > 0) done += n;
    else if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    else ::usleep(500);
  }
  return done == bytes.size();
}

QByteArray TSimLine::read(int timeoutMs, const QByteArray& until) {
  // With no terminator, the read lasts the whole timeout.
  if (until.isEmpty()) return readUntilAny(timeoutMs, {});
  return readUntilAny(timeoutMs, {until});
}

QByteArray TSimLine::readUntilAny(int timeoutMs, const QList<QByteArray>& terminators) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  while (m_fd >= 0) {
    const qint64 left = timeoutMs - clock.elapsed();
    if (left <= 0) break;
    pollfd pfd{m_fd, POLLIN, 0};
    // Polls in slices of at most 10 ms, so the idle callback runs about that often while waiting.
    if (::poll(&pfd, 1, static_cast<int>(left > 10 ? 10 : left)) > 0 && (pfd.revents & POLLIN)) {
      char ch = 0;
      // One byte at a time, so that nothing after a terminator is taken from the line.
      while (::read(m_fd, &ch, 1) == 1) {
        got += ch;
        for (const QByteArray& t : terminators)
          if (got.endsWith(t)) return got;
      }
    }
    if (m_idle) m_idle();
  }
  return got;
}
