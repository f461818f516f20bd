/*
 * Database side of the DC-09 receiver. LockDc09Account reads and locks an account row.
 * TDc09DbSlot::transaction runs a unit of work either through the shared batch writer or in a
 * transaction on a pooled connection that the slot keeps between calls. StoreDc09Items and
 * StoreDc09Supervision write events inside that transaction, as Contact ID records or undecoded
 * rows. Each write helper returns false on a database failure, which the caller's work turns into
 * a failed transaction.
 */
#include "gathex/dc09/dc09store.h"

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/health/metrics.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/core/messageids.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/dc09/dc09limits.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"

namespace {

bool storeContactId(TDBConnection& conn, TLogger& log, int objectId, int event, int qualifier, int partition,
                    int zone, const QDateTime& when, const TDc09Source& source, const QString& note) {
  const QString cid = BuildContactIdText(objectId, event, qualifier, partition, zone);
  const GxMetrics::TChannelScope channel(GxMetrics::Channel::Dc09);
  // The Surgard line is derived from the same Contact ID text that is stored.
  return AddContactIdInTransaction(conn, log, cid, ContactIdToSurgardLine(cid), 0, false, when, source.comment, note,
                                   source.phone);
}

bool storeUndecoded(TDBConnection& conn, TLogger& log, int objectId, const QString& text, const TDc09Source& source) {
  log.WriteLine(QStringLiteral("не расшифровано, сохраняем как есть: ") + text);
  return WriteEventInTransaction(conn, log, source.comment, source.phone, text, kMsgUndecodableTerminalMessage, objectId);
}

// The message id of a SIA code (0 when the table has none).
bool siaMessage(TDBConnection& conn, const QByteArray& code, int* messageId) {
  TIterator it;
  // The lowest id_mes is used when the table lists several for one code. No row gives 0 and still
  // returns true; only a query failure returns false.
  if (!conn.openPrepared(QStringLiteral("select id_mes as m from sia where sia=:s order by id_mes limit 1"),
                         {{QStringLiteral("s"), QString::fromLatin1(code)}}, &it))
    return false;
  *messageId = it.next() ? it.getInt(QStringLiteral("m")) : 0;
  return true;
}

bool fitsContactId(int event, int partition, int zone) {
  // The ranges a Contact ID record can hold: a three-digit event, a two-digit partition and a
  // three-digit zone.
  return event >= 0 && event <= 999 && partition >= 0 && partition <= 99 && zone >= 0 && zone <= 999;
}

}  // namespace

bool Dc09ObjectUsable(int objectId) {
  // Rejects non-positive ids (including the -1 used when id_obj is null), the server's own object,
  // and ids above kMaxObjectId.
  return objectId > 0 && objectId != kServerObjectId && objectId <= kMaxObjectId;
}

bool LockDc09Account(TDBConnection& conn, const TDc09Header& header, std::optional<TDc09Account>* out) {
  out->reset();
  TIterator it;
  // The row is read "for update", and an absent receiver is looked up as 0, matching how the
  // handler names the account.
  if (!conn.openPrepared(QStringLiteral("select id, id_obj, aes_key, encrypted, supervision, sv_alarm, last_seq, "
                                        "last_digest, last_stored from dc09_accounts where account=:a and "
                                        "receiver=:r and line=:l for update"),
                         {{QStringLiteral("a"), QString::fromLatin1(header.account)},
                          {QStringLiteral("r"), header.hasReceiver ? header.receiver : 0},
                          {QStringLiteral("l"), header.line}},
                         &it))
    return false;
  // No row returns true with an empty result, so the caller can tell an unknown account from a
  // query failure.
  if (!it.next()) return true;
  TDc09Account a;
  a.id = it.getInt64(QStringLiteral("id"));
  a.objectId = it.getInt(QStringLiteral("id_obj"), -1);
  QString problem;
  // A key that does not read leaves its problem text for the log; the account is still returned.
  a.crypto.key = TDc09Key::fromHex(it.getString(QStringLiteral("aes_key")).trimmed(), &problem);
  a.keyProblem = problem;
  a.crypto.encryptionRequired = it.getInt(QStringLiteral("encrypted")) != 0;
  a.supervisionSec = it.getInt(QStringLiteral("supervision"));
  a.supervisionAlarm = it.getInt(QStringLiteral("sv_alarm")) != 0;
  // A null last_seq becomes -1, which no four-digit sequence matches, so the first message is
  // never taken as a repeat.
  a.lastSequence = it.isNull(QStringLiteral("last_seq")) ? -1 : it.getInt(QStringLiteral("last_seq"));
  a.lastDigest = it.getString(QStringLiteral("last_digest")).toLatin1();
  a.lastStored = it.getDateTime(QStringLiteral("last_stored"));
  *out = a;
  return true;
}

void TDc09DbSlot::release() {
  if (m_mgr) MyLeaveConnection(m_mgr);
  m_mgr = nullptr;
}

bool TDc09DbSlot::transaction(TLogger& log, const std::function<bool(TDBConnection& conn, bool* commit)>& work,
                              int routeKey) {
  // After the process's stop the writer takes nothing more; the last messages go on a slot.
  if (m_writer && !m_writer->stopped()) {
    TBatchEvent unit;
    unit.kind = TBatchEvent::Kind::Unit;
    unit.unit = work;
    unit.routeKey = routeKey;
    unit.log = &log;
    const TBatchOutcome o = m_writer->store(std::move(unit));
    if (o != TBatchOutcome::Stopped) return o == TBatchOutcome::Committed;
  }
  GxMetrics::TDeferredTally counts;  // its events count once their commit is through
  // The pooled connection is taken once and kept in m_mgr for later calls until release.
  if (!m_mgr && m_manager) m_mgr = m_manager->MyGetPooledConnection();
  if (!m_mgr) {
    log.WriteLine(QStringLiteral("Не могу подключиться к БД!"));
    return false;
  }
  if (!m_mgr->enter()) {
    // Past its error limit: given back, so that the manager replaces it; the next try takes another.
    log.WriteLine(QString::fromUtf8(kTooManyDbErrors));
    release();
    return false;
  }
  TDBConnection& conn = m_mgr->connection();
  bool ok = false;
  {
    TDBTransaction tr(conn);
    bool commit = false;
    // The work runs only if the transaction started, and a commit happens only when the work both
    // succeeded and asked for one. Work that returns true without setting commit ends with nothing
    // written and ok still true.
    ok = tr.started() && work(conn, &commit);
    if (ok && commit) ok = tr.commit();
  }
  // The deferred tally is applied after the transaction scope ends, counting the events only when
  // the whole unit succeeded.
  ok ? counts.apply() : counts.applyAsRefused();
  if (!ok) {
    WriteRoutineError(log, QStringLiteral("TDc09DbSlot"), conn.lastError());
    // A lost link counts against the connection, so that a broken one is replaced.
    if (conn.lastErrorLostConnection()) m_mgr->addError(conn.lastError());
  }
  // The connection is left after every attempt, failed or not, but the slot keeps holding it.
  m_mgr->leave();
  return ok;
}

bool StoreDc09Items(TDBConnection& conn, TLogger& log, int objectId, const QList<TDc09Item>& items,
                    const TDc09Reading& reading, const QDateTime& eventTime, const TDc09Source& source) {
  // The extended note is built once and attached to every Contact ID row of the message.
  const QString note = Dc09ExtendedNote(reading);
  // One undecoded row per message is enough for an operator to read all of it.
  bool undecodedStored = false;
  auto undecoded = [&] {
    if (undecodedStored) return true;
    undecodedStored = true;
    return storeUndecoded(conn, log, objectId, reading.text, source);
  };
  for (const TDc09Item& item : items) {
    switch (item.kind) {
      case TDc09Item::Kind::Undecoded:
        if (!undecoded()) return false;
        break;
      case TDc09Item::Kind::ContactId: {
        const TDc09CidEvent& e = item.cid;
        if (!storeContactId(conn, log, objectId, e.event, e.qualifier, e.partition, e.zone, eventTime, source, note))
          return false;
        break;
      }
      case TDc09Item::Kind::Sia: {
        const TDc09SiaEvent& e = item.sia;
        int messageId = 0;
        if (!siaMessage(conn, e.code, &messageId)) return false;
        // A code without a number (zone -1) is stored as zone 0.
        const int zone = e.zone < 0 ? 0 : e.zone;
        // The SIA table's id packs the event and qualifier together: 1301 gives event 130 and
        // qualifier 1. Ids above kLastContactIdMessage, or outside the Contact ID ranges, are
        // handled as unknown codes.
        const bool known = messageId > 0 && messageId <= kLastContactIdMessage && fitsContactId(messageId / 10, e.partition, zone);
        if (!known) {
          log.WriteLine(QStringLiteral("SIA код ") + QString::fromLatin1(e.code) + QStringLiteral(" не найден в таблице SIA"));
          if (!undecoded()) return false;
          break;
        }
        if (!storeContactId(conn, log, objectId, messageId / 10, messageId % 10, e.partition, zone, eventTime, source,
                            note))
          return false;
        break;
      }
    }
  }
  return true;
}

bool StoreDc09Supervision(TDBConnection& conn, TLogger& log, int objectId, bool restored, const QDateTime& now,
                          const QString& comment) {
  TDc09Source source;
  source.comment = comment;
  // Loss of polling is stored with qualifier 1 when raised and 3 when restored, with partition and
  // zone 0 and no note.
  return storeContactId(conn, log, objectId, kDc09SupervisionEvent, restored ? 3 : 1, 0, 0, now, source, {});
}
