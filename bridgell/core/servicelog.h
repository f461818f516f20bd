#pragma once
#include <QFile>
#include <QString>
#include <mutex>

// The one log file of the gateway service: "<date time>\t<text>\r\n" per entry, a line "*" at
// each start. Opened for appending with other writers locked out; entries written while it is
// not open are dropped. Safe to use from every thread.
class TServiceLog {
 public:
  ~TServiceLog();
  bool open(const QString& fileName);
  void close();
  bool isOpen() const;
  void write(const QString& text);
  QString fileName() const;

 private:
  mutable std::mutex m_lock;
  QFile m_file;
  bool m_locked = false;
};
