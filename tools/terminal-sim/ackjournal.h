#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <mutex>

// One event a simulated terminal saw acknowledged: by "+ACK" to a single or packed message, or
// by a "+SC" (or Vistrel "+i") that moved its read pointer past a history record.
struct TAckedEvent {
  QString contactId;
  QByteArray objectCode;
  QString via;  // "single", "packed", "history"
};
using TAckSink = std::function<void(const TAckedEvent&)>;

// The terminals' own record of what they were told is stored: one line per acknowledged event,
// written with one write() each, so that a line is in the file the moment the terminal saw its
// acknowledgement, whatever happens to the server or to this process afterwards. Shared by many
// terminals (any thread).
class TAckJournal {
 public:
  TAckJournal() = default;
  ~TAckJournal();
  TAckJournal(const TAckJournal&) = delete;
  TAckJournal& operator=(const TAckJournal&) = delete;

  // Opens (creates, appends to) the file; false with the reason in error().
  bool open(const QString& path);
  void close();
  bool isOpen() const { return m_fd >= 0; }
  QString error() const { return m_error; }
  void record(const TAckedEvent& e);
  qint64 count() const;

 private:
  mutable std::mutex m_lock;
  int m_fd = -1;
  qint64 m_count = 0;
  QString m_error;
};

// The line of an event ("<contact id> <via> <object code>") and back; a line that is not one gives
// false.
QByteArray AckJournalLine(const TAckedEvent& e);
bool ParseAckJournalLine(const QByteArray& line, TAckedEvent* out);
// Every event of a journal file (lines that do not parse are skipped and counted in *bad).
QList<TAckedEvent> ReadAckJournal(const QString& path, int* bad = nullptr);
