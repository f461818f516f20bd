#pragma once
#include <QByteArray>
#include <QString>

// A pseudo-terminal pair for serial tests: the code under test opens the device path (a
// QSerialPort takes it by its full path); the test plays the device on the master side.
// The device path can be a symbolic link of the test's own, so that the "same port" can vanish
// (close) and come back as a new pair behind the same name.
class TPtyPair {
 public:
  TPtyPair();
  explicit TPtyPair(const QString& linkPath);  // devicePath() is linkPath, pointing at the slave
  ~TPtyPair();
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  bool ok() const { return m_master >= 0; }
  QString devicePath() const;  // what the code under test opens
  QString slavePath() const { return m_slavePath; }

  // Device side: write bytes; read whatever comes within timeoutMs (stops early once the
  // received bytes hold `until`, when given).
  bool write(const QByteArray& bytes);
  QByteArray read(int timeoutMs, const QByteArray& until = {});
  // Reads exactly n bytes or until timeoutMs passes.
  QByteArray readCount(int n, int timeoutMs);
  // Drops whatever is waiting.
  void drain();

  // The device disappears: both ends are closed and the link removed.
  void close();
  // A fresh pair behind the same link.
  bool reopen();

 private:
  bool openPair();

  int m_master = -1;
  int m_slave = -1;
  QString m_slavePath;
  QString m_linkPath;
};
