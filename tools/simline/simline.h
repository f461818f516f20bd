#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// The device end of a serial line for the simulators: a real port opened by its path, or the
// master side of a pseudo-terminal pair it creates (the station then opens slavePath()). Reads
// and writes may come from one thread each.
class TSimLine {
 public:
  TSimLine() = default;
  ~TSimLine();
  TSimLine(const TSimLine&) = delete;
  TSimLine& operator=(const TSimLine&) = delete;

  bool openPort(const QString& path, int speed);
  bool createPty();
  void close();
  bool isOpen() const { return m_fd >= 0; }
  // The device end itself, for a simulator that serves the line with its own loop.
  int fd() const { return m_fd; }
  QString slavePath() const { return m_slavePath; }
  QString error() const { return m_error; }

  // Called while a read waits (a test serves its event loop here).
  void setIdle(std::function<void()> idle) { m_idle = std::move(idle); }

  bool write(const QByteArray& bytes);
  // Whatever arrives within timeoutMs; returns early once the bytes hold `until` (when given).
  QByteArray read(int timeoutMs, const QByteArray& until = {});
  // Reads until one of the terminators ends the bytes read so far (or the time is up).
  QByteArray readUntilAny(int timeoutMs, const QList<QByteArray>& terminators);

 private:
  int m_fd = -1;
  int m_slave = -1;
  QString m_slavePath;
  QString m_error;
  std::function<void()> m_idle;
};
