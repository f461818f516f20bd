/*
 * Adapts the database routines to one terminal connection. Most operations run their routine
 * inside guarded. guarded makes sure a connection slot is there, borrowing one for the call when
 * an event writer is set. It enters the slot, then leaves it and hands back any borrowed
 * connection on every exit, exceptions included. Events go to the writer instead while it runs.
 * The command, transparent-byte and entry-delay queries share one process-wide picture of those
 * tables. At most one connection at a time refreshes it, so thousands of connections do not each
 * query the database.
 */
#include "gathex/net/terminaldb.h"

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/health/metrics.h"
#include "gathex/intake/contactid.h"
#include "gathex/periodic/gprssilence.h"
#include "gathex/intake/heldevents.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/intake/intakepartition.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/net/terminalerrors.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <mutex>

namespace {

// Objects with work waiting in the database, as last read (shared by every connection).
struct TPendingSnapshot {
  // Guards every field below; it is never held while the database is read.
  std::mutex lock;
  std::mutex refreshing;  // one connection reads, the others use what is there
  QElapsedTimer age;
  // False before the first read and after a failed one; the queries then answer "maybe" for every
  // object.
  bool valid = false;
  QSet<int> commands;
  QSet<int> transparent;
  QHash<int, int> entryDelays;  // obj.i12 of the objects that have one
};

// A function-local static, so it is built once on first use, safely across threads.
TPendingSnapshot& Pending() {
  static TPendingSnapshot s;
  return s;
}

}  // namespace

TTerminalDb::TTerminalDb(TDBManager& manager, TLogger& log, TEventBatchWriter* writer)
    : m_manager(manager), m_log(log), m_writer(writer) {}

TTerminalDb::~TTerminalDb() { release(); }

// With a writer, nothing is kept: one connection is borrowed and handed straight back only to
// prove the pool can serve, and m_allowed then skips that probe on later calls. Without a writer,
// the slot is taken once and kept until release, so repeated calls reuse it.
bool TTerminalDb::acquire() {
  if (m_writer) {
    if (m_allowed) return true;
    TDBConMgr* probe = m_manager.MyGetPooledConnection();
    if (!probe) return false;
    MyLeaveConnection(probe);
    m_allowed = true;
    return true;
  }
  if (!m_mgr) m_mgr = m_manager.MyGetPooledConnection();
  return m_mgr != nullptr;
}

// With a writer no slot is held between operations; clearing m_allowed makes the next guarded call
// throw instead of borrowing one.
void TTerminalDb::release() {
  if (m_writer) {
    m_allowed = false;
    return;
  }
  if (m_mgr) MyLeaveConnection(m_mgr);
  m_mgr = nullptr;
}

void TTerminalDb::addError(const QString& text) {
  if (m_writer) {
    // No connection of its own to count against: the log keeps it.
    m_log.WriteErrorFrom(text, QStringLiteral("TDBConMgr.addError"));
    return;
  }
  if (m_mgr) m_mgr->addError(text);
}

// Null once the writer has stopped, so events of connections still ending take the guarded path,
// which then borrows a slot per call.
TEventBatchWriter* TTerminalDb::writer() const {
  return m_writer && !m_writer->stopped() ? m_writer : nullptr;
}

// One operation inside enter/leave of the shared connection (with a writer, the slot is taken
// for this operation only).
template <class F>
auto TTerminalDb::guarded(F&& f) -> decltype(f()) {
  // Restores m_mgr and hands the borrowed connection back, but only when this call did the
  // borrowing; a slot already held is left to its owner.
  struct Slot {
    TDBConMgr** held;
    TDBConMgr* previous;
    bool own = false;
    ~Slot() {
      if (!own) return;
      MyLeaveConnection(*held);
      *held = previous;
    }
  } slot{&m_mgr, m_mgr};
  // A connection is borrowed only with a writer and no slot held; m_allowed stands for a
  // successful acquire.
  if (m_writer && !m_mgr) {
    if (!m_allowed) throw TDBException("Не могу подключиться к БД!");
    m_mgr = m_manager.MyGetPooledConnection();
    if (!m_mgr) {
      m_mgr = slot.previous;
      throw TDBException("Не могу подключиться к БД!");
    }
    slot.own = true;
  }
  if (!m_mgr) throw TDBException("Не могу подключиться к БД!");
  // A refused enter throws before Leave exists, so leave is called only after a successful enter.
  if (!m_mgr->enter()) throw TDBException(kTooManyDbErrors);
  // Declared after Slot, so it is destroyed first: the connection is left before it goes back to
  // the pool, also when f throws.
  struct Leave {
    TDBConMgr* m;
    ~Leave() { m->leave(); }
  } leave{m_mgr};
  return f();
}

bool TTerminalDb::objectExists(int id) {
  return guarded([&] { return MyCheckObjectExists(m_mgr->connection(), m_log, id); });
}

bool TTerminalDb::addObject(int id, const QString& password) {
  return guarded([&] { return addObjToDB(m_mgr->connection(), m_log, id, true, password); });
}

bool TTerminalDb::loginFromInternet(int id, const QString& password) {
  return guarded([&] { return MyLoginFromInernet(m_mgr->connection(), m_log, id, password); });
}

bool TTerminalDb::writeEvent(const QString& comment, const QString& phone, int messageId,
                             int objectId, const QString& note) {
  // The event is queued for a shared commit; true only when the writer reports it committed, and
  // false for any other outcome.
  if (TEventBatchWriter* w = writer()) {
    TBatchEvent e;
    e.kind = TBatchEvent::Kind::Direct;
    e.comment = comment;
    e.phone = phone;
    e.note = note;
    e.messageId = messageId;
    e.objectId = objectId;
    e.log = &m_log;
    return w->store(std::move(e)) == TBatchOutcome::Committed;
  }
  return guarded([&] {
    return MyWriteEventToDataBase(m_mgr->connection(), m_log, comment, phone, note, messageId,
                                  objectId);
  });
}

bool TTerminalDb::holdEvent(THeldEvent* event, const QDateTime& now) {
  return guarded([&] { return HoldEvent(m_mgr->connection(), m_log, event, now); });
}

bool TTerminalDb::releaseHeld(qint64 id) {
  return guarded([&] { return ReleaseHeldEvent(m_mgr->connection(), m_log, id); });
}

bool TTerminalDb::cancelHeld(int objectId, int partition) {
  return guarded([&] { return CancelHeldEvents(m_mgr->connection(), m_log, objectId, partition); });
}

bool TTerminalDb::readHeld(int objectId, QList<THeldEvent>* out) {
  return guarded([&] { return ReadHeldEvents(m_mgr->connection(), m_log, objectId, out); });
}

bool TTerminalDb::addContactId(const QString& contactId, int recordId, const QDateTime& realDate,
                               const QString& comment, const QString& note, const QString& phone) {
  // Counts the work under the Vistrel-5 channel for the whole call, on either path.
  const GxMetrics::TChannelScope channel(GxMetrics::Channel::Vistrel5);
  if (TEventBatchWriter* w = writer()) {
    TBatchEvent e;
    e.contactId = contactId;
    e.rawLine = ContactIdToSurgardLine(contactId);
    e.rid = recordId;
    e.realDate = realDate;
    e.comment = comment;
    e.note = note;
    e.phone = phone;
    e.log = &m_log;
    return w->store(std::move(e)) == TBatchOutcome::Committed;
  }
  return guarded([&] {
    return MyAddConactIDToDataBase(m_mgr->connection(), m_log, contactId,
                                   ContactIdToSurgardLine(contactId), recordId, false, realDate,
                                   comment, note, phone);
  });
}

bool TTerminalDb::updateOnlineDate(int id) {
  return guarded([&] { return MyUpdateOnlineDate(m_mgr->connection(), m_log, id); });
}

bool TTerminalDb::setObjectOnline(int id, bool online) {
  return guarded([&] {
    return online ? MySetObjectOnline(m_mgr->connection(), m_log, id)
                  : MySetObjectOffline(m_mgr->connection(), m_log, id);
  });
}

bool TTerminalDb::writeVersion(int id, const QString& text) {
  return guarded([&] { return MyWriteVersion(m_mgr->connection(), m_log, id, text); });
}

bool TTerminalDb::autotestFailed(int id) {
  return guarded([&] { return MyAutotestFailed(m_mgr->connection(), m_log, id); });
}

bool TTerminalDb::zoneResetToAlarm(int id, int partition, int zone) {
  return guarded([&] { return MyZoneResetToAlarm(m_mgr->connection(), m_log, id, partition, zone); });
}

int TTerminalDb::transparentByte(int id) {
  int v = 0;
  // The routine's result is dropped: a failed read leaves v at 0, the same as "no byte queued".
  guarded([&] { return MyGeti11(m_mgr->connection(), m_log, id, &v); });
  return v;
}

bool TTerminalDb::setTransparentByte(int id, int value) {
  return guarded([&] { return MySeti11(m_mgr->connection(), m_log, id, value); });
}

int TTerminalDb::readEntryDelay(int id) {
  int v = 0;
  guarded([&] { return MyGeti12(m_mgr->connection(), m_log, id, &v); });
  return v;
}

bool TTerminalDb::getCmd(int id, int* cmd, int* partition) {
  return guarded([&] { return MyGetCMD(m_mgr->connection(), m_log, id, cmd, partition); });
}

bool TTerminalDb::setCommandState(int id, int cmd, int partition, int state) {
  return guarded([&] { return MySetiCMD(m_mgr->connection(), m_log, id, cmd, partition, state); });
}

// Runs outside guarded because the routine takes the manager itself and enters it on its own. With
// a writer it borrows a connection for this call only, which Leave hands back even when the
// routine throws. Without a writer, the held slot must already exist.
bool TTerminalDb::partitionAlarmRecovery(int id, int partition) {
  if (m_writer) {
    if (!m_allowed) throw TDBException("Не могу подключиться к БД!");
    TDBConMgr* mgr = m_manager.MyGetPooledConnection();
    if (!mgr) throw TDBException("Не могу подключиться к БД!");
    struct Leave {
      TDBConMgr* m;
      ~Leave() { MyLeaveConnection(m); }
    } leave{mgr};
    return MyPartitionAlarmRecovery(*mgr, m_log, id, partition);
  }
  if (!m_mgr) throw TDBException("Не могу подключиться к БД!");
  // The routine enters the shared connection itself.
  return MyPartitionAlarmRecovery(*m_mgr, m_log, id, partition);
}

bool TTerminalDb::addPartition(int id, int partition) {
  return guarded([&] { return MyAddPartition(m_mgr->connection(), m_log, id, partition); });
}

bool TTerminalDb::setPartitionArmed(int id, int partition, bool armed) {
  return guarded([&] {
    return armed ? MySetPartitionArmed(m_mgr->connection(), m_log, id, partition)
                 : MySetPartitionDisarmed(m_mgr->connection(), m_log, id, partition);
  });
}

std::optional<QDateTime> TTerminalDb::lastRealDate(int id) {
  QDateTime t;
  const bool found = guarded([&] { return MyGetLastRealDate(m_mgr->connection(), m_log, id, &t); });
  // Nullopt both when the routine fails and when the date it gives is invalid.
  if (!found || !t.isValid()) return std::nullopt;
  return t;
}

bool TTerminalDb::lastEvent(int id, int* messageId) {
  return guarded([&] { return MyGetLastEvent(m_mgr->connection(), m_log, id, messageId); });
}

void TTerminalDb::silenceRemove(int id) { GprsSilenceList().remove(id); }

void TTerminalDb::silenceAdd(int id, bool active) {
  // The object was reachable until now: a failed first test call is a loss worth an alarm.
  guarded([&] {
    // The routine's result is dropped; a missing slot still raises TDBException from guarded.
    return AddGprsSilenceAfterDisconnect(m_mgr->connection(), m_log, GprsSilenceList(), id, active,
                                         true, QDateTime::currentDateTime());
  });
}

// Fast path: with refreshMs 5000, for example, a picture read 3 s ago is used as it is, while one
// read 6 s ago is refreshed.
void TTerminalDb::refreshPending(int refreshMs) {
  TPendingSnapshot& p = Pending();
  {
    std::lock_guard g(p.lock);
    if (p.valid && p.age.elapsed() < refreshMs) return;
  }
  // Only one connection reads at a time. A caller that loses the race uses the old picture when it
  // is valid. When it is not, the caller blocks until the other read ends and then reads again
  // itself.
  std::unique_lock reading(p.refreshing, std::try_to_lock);
  if (!reading.owns_lock()) {
    std::lock_guard g(p.lock);
    if (p.valid) return;  // someone is reading; the last picture will do meanwhile
  }
  if (!reading.owns_lock()) reading.lock();
  // Results go into locals so p.lock is not held during the queries; other connections keep
  // answering from the old picture meanwhile.
  QSet<int> commands, transparent;
  QHash<int, int> delays;
  // All three queries run in one guarded operation, and any one failing makes ok false. An
  // exception from guarded leaves the picture as it was and releases the read lock.
  const bool ok = guarded([&] {
    TIterator c, t, d;
    if (!m_mgr->connection().open(
            "select distinct id_obj from cmdout where (cdate > current_timestamp) and (sended is null)", {}, &c))
      return false;
    for (bool more = c.next(); more; more = c.next()) commands.insert(c.getInt(0));
    if (!m_mgr->connection().open("select id from obj where i11 is not null and i11 <> 0", {}, &t)) return false;
    for (bool more = t.next(); more; more = t.next()) transparent.insert(t.getInt(0));
    if (!m_mgr->connection().open("select id, i12 from obj where i12 is not null and i12 <> 0", {}, &d)) return false;
    for (bool more = d.next(); more; more = d.next()) delays.insert(d.getInt(0), d.getInt(1));
    return true;
  });
  std::lock_guard g(p.lock);
  if (!ok) {
    p.valid = false;  // unknown: every connection asks for itself
    return;
  }
  p.commands = commands;
  p.transparent = transparent;
  p.entryDelays = delays;
  p.valid = true;
  p.age.start();
}

bool TTerminalDb::mayHaveCommand(int id, int refreshMs) {
  refreshPending(refreshMs);
  TPendingSnapshot& p = Pending();
  std::lock_guard g(p.lock);
  // An unknown picture answers true, so the caller still asks the database; false only when a
  // valid picture lacks the object.
  return !p.valid || p.commands.contains(id);
}

int TTerminalDb::entryDelay(int id, int refreshMs) {
  refreshPending(refreshMs);
  {
    TPendingSnapshot& p = Pending();
    std::lock_guard g(p.lock);
    // Only non-zero delays are in the picture, so an object missing from it means 0.
    if (p.valid) return p.entryDelays.value(id, 0);
  }
  // No valid picture: the object itself is asked.
  return readEntryDelay(id);
}

bool TTerminalDb::mayHaveTransparent(int id, int refreshMs) {
  refreshPending(refreshMs);
  TPendingSnapshot& p = Pending();
  std::lock_guard g(p.lock);
  return !p.valid || p.transparent.contains(id);
}
