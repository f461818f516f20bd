#pragma once
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <mutex>

// A line written later than it happened, with the time it happened (LogNowMs()).
struct TLogLine {
  qint64 atMs = 0;
  QString text;
  int quietLevel = 0;
};

// A plain-text log file of one thread, connection or station. Lines are
// "dd.MM.yyyy HH:mm:ss:zzz # text"; at the first line after midnight the logger moves on to a
// file of the same relative name under LogRoot/<new date>/00.00.00/.
class TLogger {
 public:
  // Called after each written line with the text and its quiet level.
  using LineCallback = std::function<void(const QString& line, int quietLevel)>;

  TLogger();                                               // no file (the dummy logger's base)
  explicit TLogger(const QString& path, const QDateTime& created = {});
  virtual ~TLogger();
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  virtual void OpenFile(const QString& path);
  virtual void SetFileName(const QString& path);
  virtual void MoveLog(const QString& newPath);
  virtual void WriteLine(const QString& text, int quietLevel = 0);
  // Several lines, each with its own time, in one write (a busy link's detail lines).
  virtual void WriteLines(const QVector<TLogLine>& lines);
  virtual void WriteError(const QString& text);
  virtual void WriteErrorFrom(const QString& text, const QString& source);

  void SetOnLine(LineCallback callback);
  QString FileName() const;

 private:
  void openFileLocked(const QString& path);
  void rollOverLocked(const QDateTime& now);

  mutable std::recursive_mutex m_lock;
  QString m_fileName;
  QDateTime m_dayStart;
  bool m_rollOver = false;
  LineCallback m_onLine;
  std::unique_ptr<QFile> m_stream;
};

// The process-wide logger that writes nothing, for routines that must not log.
class TDummyLogger final : public TLogger {
 public:
  void OpenFile(const QString&) override {}
  void SetFileName(const QString&) override {}
  void MoveLog(const QString&) override {}
  void WriteLine(const QString&, int = 0) override {}
  void WriteLines(const QVector<TLogLine>&) override {}
  void WriteError(const QString&) override {}
  void WriteErrorFrom(const QString&, const QString&) override {}
};
TLogger& DummyLogger();

// Line breaks of a message turned into spaces, as every error line wants them.
QString FlattenLines(const QString& text);

// The three-line error block: 56 "#", head + message on one line, 56 "#".
void WriteErrorBlock(TLogger& log, const QString& head, const QString& message);
// The usual block "!!! Ошибка (" + routine + "): " + message.
void WriteRoutineError(TLogger& log, const QString& routine, const QString& message);
