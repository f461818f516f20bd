#include "shared/log/logger.h"

#include <QDir>
#include <QFileInfo>

#include "shared/log/logsettings.h"

namespace {
QDateTime midnightOf(const QDateTime& t) { return QDateTime(t.date(), QTime(0, 0)); }
}  // namespace

TLogger::TLogger() = default;

TLogger::TLogger(const QString& path, const QDateTime& created) {
  if (path.isEmpty()) return;
  const QDateTime when = created.isValid() ? created : LogNow();
  m_dayStart = midnightOf(when);
  m_rollOver = true;
  SetFileName(path);
}

TLogger::~TLogger() {
  std::lock_guard lock(m_lock);
  m_stream.reset();
}

void TLogger::openFileLocked(const QString& path) {
  try {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!WriteLogs) return;
    m_stream.reset();
    auto file = std::make_unique<QFile>(path);
    // Logs carry object numbers, addresses and traffic: readable by the owner only.
    const bool fresh = !file->exists();
    if (file->open(QIODevice::ReadWrite | QIODevice::Append)) {
      if (fresh) file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      m_stream = std::move(file);
    }
  } catch (...) {
    m_stream.reset();
  }
}

void TLogger::OpenFile(const QString& path) {
  std::lock_guard lock(m_lock);
  openFileLocked(path);
}

void TLogger::SetFileName(const QString& path) {
  std::lock_guard lock(m_lock);
  m_fileName = path;
  openFileLocked(path);
}

void TLogger::MoveLog(const QString& newPath) {
  std::lock_guard lock(m_lock);
  try {
    m_stream.reset();
    QDir().mkpath(QFileInfo(newPath).absolutePath());
    if (!m_fileName.isEmpty()) QFile::rename(m_fileName, newPath);
    m_fileName = newPath;
    m_rollOver = true;
    if (!m_dayStart.isValid()) m_dayStart = midnightOf(LogNow());
    openFileLocked(newPath);
  } catch (...) {
    m_stream.reset();
  }
}

void TLogger::rollOverLocked(const QDateTime& now) {
  const QDateTime today = midnightOf(now);
  // The whole date is compared: a logger silent for exactly a month must still move on.
  if (!m_rollOver || !m_dayStart.isValid() || today.date() == m_dayStart.date()) return;
  // Keep the path below the old date and time folders, put it under today's folders.
  const QString root = LogRoot();
  QString rel = m_fileName;
  if (!root.isEmpty() && rel.startsWith(root)) rel = rel.mid(root.size());
  while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
  const int first = rel.indexOf(QLatin1Char('/'));
  const int second = first < 0 ? -1 : rel.indexOf(QLatin1Char('/'), first + 1);
  rel = second < 0 ? QFileInfo(rel).fileName() : rel.mid(second + 1);
  m_dayStart = today;
  m_fileName = root + ColonToPoint(LogDateText(today)) + QLatin1Char('/') +
               ColonToPoint(LogTimeText(today)) + QLatin1Char('/') + rel;
  m_stream.reset();
  openFileLocked(m_fileName);
}

void TLogger::WriteLine(const QString& text, int quietLevel) {
  if (!WriteLogs) return;
  LineCallback callback;
  {
    std::lock_guard lock(m_lock);
    try {
      const QDateTime now = LogNow();
      rollOverLocked(now);
      if (!m_stream) return;
      const QString line = LogStampText(now) + QLatin1Char(':') +
                           QStringLiteral("%1").arg(now.time().msec(), 3, 10, QLatin1Char('0')) +
                           QStringLiteral(" # ") + text + QStringLiteral("\r\n");
      m_stream->write(line.toUtf8());
      m_stream->flush();
      callback = m_onLine;
    } catch (...) {
      return;
    }
  }
  // The callback runs outside the lock so that it may log to this logger itself.
  if (callback) {
    try {
      callback(text, quietLevel);
    } catch (...) {
    }
  }
}

void TLogger::WriteError(const QString& text) {
  WriteLine(QStringLiteral(" [ERROR]: ") + FlattenLines(text));
}

void TLogger::WriteErrorFrom(const QString& text, const QString& source) {
  if (source.isEmpty()) return WriteError(text);
  WriteLine(QStringLiteral(" [ERROR] (") + source + QStringLiteral("): ") + FlattenLines(text));
}

void TLogger::SetOnLine(LineCallback callback) {
  std::lock_guard lock(m_lock);
  m_onLine = std::move(callback);
}

QString TLogger::FileName() const {
  std::lock_guard lock(m_lock);
  return m_fileName;
}

TLogger& DummyLogger() {
  static TDummyLogger dummy;
  return dummy;
}

QString FlattenLines(const QString& text) {
  QString s = text;
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

void WriteErrorBlock(TLogger& log, const QString& head, const QString& message) {
  const QString bar(56, QLatin1Char('#'));
  log.WriteLine(bar);
  log.WriteLine(head + FlattenLines(message));
  log.WriteLine(bar);
}

void WriteRoutineError(TLogger& log, const QString& routine, const QString& message) {
  WriteErrorBlock(log, QStringLiteral("!!! Ошибка (") + routine + QStringLiteral("): "), message);
}
