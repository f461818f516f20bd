#include "shared/log/logger.h"

#include <QDir>
#include <QFileInfo>

#include "shared/log/logsettings.h"

namespace {
QDateTime midnightOf(const QDateTime& t) { return QDateTime(t.date(), QTime(0, 0)); }

void putDigits(char* at, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = char('0' + value % 10);
}

struct LocalTime {
  QDate date;
  int msOfDay = 0;
  QDateTime dateTime() const { return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msOfDay)); }
};

// A moment as the local date and time. The zone's offset is looked up once per quarter of an
// hour (every zone changes its offset only at a quarter-hour boundary), not for every line.
LocalTime localTimeOf(qint64 ms) {
  constexpr qint64 kWindow = 15 * 60 * 1000;
  thread_local qint64 windowStart = -1;
  thread_local qint64 offsetMs = 0;
  const qint64 start = ms - ((ms % kWindow) + kWindow) % kWindow;
  if (start != windowStart) {
    windowStart = start;
    offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(start).offsetFromUtc()) * 1000;
  }
  const qint64 local = ms + offsetMs;
  constexpr qint64 kDay = 86400000;
  const qint64 day = local >= 0 ? local / kDay : -((-local + kDay - 1) / kDay);
  return {QDate::fromJulianDay(2440588 + day), int(local - day * kDay)};
}

// "dd.MM.yyyy HH:mm:ss:zzz # " by hand: a busy link logs several lines per message, and a
// formatted QDateTime text costs more than the rest of the line.
QByteArray stampOf(const LocalTime& t) {
  const QDate d = t.date;
  const int ms = t.msOfDay;
  char s[] = "dd.MM.yyyy HH:mm:ss:zzz # ";
  putDigits(s, d.day(), 2);
  putDigits(s + 3, d.month(), 2);
  putDigits(s + 6, qBound(0, d.year(), 9999), 4);
  putDigits(s + 11, ms / 3600000, 2);
  putDigits(s + 14, ms / 60000 % 60, 2);
  putDigits(s + 17, ms / 1000 % 60, 2);
  putDigits(s + 20, ms % 1000, 3);
  return QByteArray(s, int(sizeof s) - 1);
}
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
    if (file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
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
  if (WriteLogs) WriteLines({{LogNowMs(), text, quietLevel}});
}

void TLogger::WriteLines(const QVector<TLogLine>& lines) {
  if (!WriteLogs || lines.isEmpty()) return;
  LineCallback callback;
  {
    std::lock_guard lock(m_lock);
    try {
      QByteArray out;
      for (const TLogLine& l : lines) {
        const LocalTime at = localTimeOf(l.atMs);
        // The first line after midnight goes on in the new day's file (the whole date is
        // compared: a logger silent for exactly a month must still move on); a line stamped
        // before a move another thread made stays in the new file.
        if (m_rollOver && m_dayStart.isValid() && at.date > m_dayStart.date()) {
          if (m_stream && !out.isEmpty()) m_stream->write(out);
          out.clear();
          rollOverLocked(at.dateTime());
        }
        out += stampOf(at);
        out += l.text.toUtf8();
        out += "\r\n";
      }
      if (!m_stream) return;
      // One write, straight to the file: a line the program wrote survives its kill.
      m_stream->write(out);
      callback = m_onLine;
    } catch (...) {
      return;
    }
  }
  // The callback runs outside the lock so that it may log to this logger itself.
  if (callback) {
    try {
      for (const TLogLine& l : lines) callback(l.text, l.quietLevel);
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
