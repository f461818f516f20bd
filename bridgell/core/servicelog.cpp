/*
 * Guards one log file with a mutex. open() closes any file already open, creates the folder, opens
 * the new file for appending and takes an exclusive flock on it. close() flushes the file and
 * releases the lock, and write() stamps and flushes each entry.
 */
#include "bridgell/core/servicelog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <sys/file.h>

TServiceLog::~TServiceLog() { close(); }

bool TServiceLog::open(const QString& fileName) {
  std::lock_guard lock(m_lock);
  if (m_file.isOpen()) m_file.close();
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  m_file.setFileName(fileName);
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  // Another writer (a second copy of the service) is kept out of the file.
  if (::flock(m_file.handle(), LOCK_EX | LOCK_NB) != 0) {
    m_file.close();
    return false;
  }
  m_locked = true;
  m_file.write("*\r\n");
  m_file.flush();
  return true;
}

void TServiceLog::close() {
  std::lock_guard lock(m_lock);
  if (!m_file.isOpen()) return;
  m_file.flush();
  if (m_locked) ::flock(m_file.handle(), LOCK_UN);
  m_locked = false;
  m_file.close();
}

bool TServiceLog::isOpen() const {
  std::lock_guard lock(m_lock);
  return m_file.isOpen();
}

void TServiceLog::write(const QString& text) {
  // The timestamp is taken before the mutex is locked, so it records when write() was called.
  const QString stamp =
      QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
  std::lock_guard lock(m_lock);
  if (!m_file.isOpen()) return;
  m_file.write((stamp + QLatin1Char('\t') + text + QStringLiteral("\r\n")).toUtf8());
  m_file.flush();
}

QString TServiceLog::fileName() const {
  std::lock_guard lock(m_lock);
  return m_file.fileName();
}
