#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TDBConMgr;
class TDBManager;
class TEventBatchWriter;
class TLogger;
struct THeldEvent;

// The database side of one terminal connection. Without an event writer: a slot of a shared
// connection held for the whole connection, entered and left around each operation. With one:
// events go to the writer, which acknowledges them after their shared commit, and every other
// operation takes a slot of the manager just for its length, so that thousands of terminals
// need only as many connections as run look-ups at once (the manager's ceiling bounds them).
// Every call returns the routine's result; a shared connection that refuses work (too many
// errors) raises TDBException.
class TTerminalDb {
 public:
  TTerminalDb(TDBManager& manager, TLogger& log, TEventBatchWriter* writer = nullptr);
  ~TTerminalDb();
  TTerminalDb(const TTerminalDb&) = delete;
  TTerminalDb& operator=(const TTerminalDb&) = delete;

  // Takes the slot (with a writer: checks that a connection can be had); false when no shared
  // connection could be had.
  bool acquire();
  // Gives the slot back.
  void release();
  bool acquired() const { return m_writer ? m_allowed : m_mgr != nullptr; }
  void addError(const QString& text);

  bool objectExists(int id);
  bool addObject(int id, const QString& password);
  bool loginFromInternet(int id, const QString& password);
  bool writeEvent(const QString& comment, const QString& phone, int messageId, int objectId,
                  const QString& note = {});
  // The Contact ID intake: raw line = the Sur-Gard form, receiver-line flag off.
  bool addContactId(const QString& contactId, int recordId, const QDateTime& realDate,
                    const QString& comment, const QString& note, const QString& phone);
  // Held entry-delay events (see THeldEvent).
  bool holdEvent(THeldEvent* event, const QDateTime& now);
  bool releaseHeld(qint64 id);
  bool cancelHeld(int objectId, int partition);
  bool readHeld(int objectId, QList<THeldEvent>* out);
  bool updateOnlineDate(int id);
  bool setObjectOnline(int id, bool online);
  bool writeVersion(int id, const QString& text);
  bool autotestFailed(int id);
  bool zoneResetToAlarm(int id, int partition, int zone);
  // The byte queued for the terminal's transparent channel (0: none), and its clearing once sent.
  int transparentByte(int id);
  bool setTransparentByte(int id, int value);
  // The object's entry delay in seconds, read from the database now (entryDelay() caches it).
  int readEntryDelay(int id);
  bool getCmd(int id, int* cmd, int* partition);
  // Marks the queued command done (1) or failed (2).
  bool setCommandState(int id, int cmd, int partition, int state);
  bool partitionAlarmRecovery(int id, int partition);
  bool addPartition(int id, int partition);
  bool setPartitionArmed(int id, int partition, bool armed);
  std::optional<QDateTime> lastRealDate(int id);
  // The message id of the object's newest event; false when it has none or on a failure.
  bool lastEvent(int id, int* messageId);
  // Whether the object may have a queued command / a transparent byte waiting. One shared look
  // at the tables, at most every refreshMs, serves every connection of the process.
  bool mayHaveCommand(int id, int refreshMs);
  bool mayHaveTransparent(int id, int refreshMs);
  // The object's entry delay (obj.i12) from the same shared look; asked of the object itself
  // when that look failed.
  int entryDelay(int id, int refreshMs);

  // The GPRS-silence list: off while connected, back on after the connection.
  void silenceRemove(int id);
  // active: the entry belongs to the GPRS object-control station (Vistrel-5 while one exists).
  void silenceAdd(int id, bool active = false);

 private:
  template <class F>
  auto guarded(F&& f) -> decltype(f());
  void refreshPending(int refreshMs);
  // The writer, while it takes events (after the process's stop the events of ending
  // connections are written on a slot, as without a writer).
  TEventBatchWriter* writer() const;

  TDBManager& m_manager;
  TLogger& m_log;
  TEventBatchWriter* m_writer;
  TDBConMgr* m_mgr = nullptr;  // with a writer: only during one operation
  bool m_allowed = false;      // with a writer: logged in, may use the database
};
