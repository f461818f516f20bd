/*
 * Turns one received DC-09 frame into its answer frame. handle parses the frame, passes a good
 * frame to store, and maps the outcome to ACK, DUH or NAK, logging the incoming bytes, any reason
 * and the answer. store does its work inside a database transaction on the caller's slot. There it
 * locks the account row, reads the message against the account's crypto settings, skips repeats,
 * writes the events and updates the account's bookkeeping. It commits only when all of that
 * succeeds.
 */
#include "gathex/dc09/dc09handler.h"

#include "gathex/dc09/dc09build.h"
#include "gathex/net/v5protocol.h"
#include "shared/db/dbconnection.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"

TDc09Handler::TDc09Handler(const TDc09Settings& settings) : m_settings(settings) {}

TDBManager* TDc09Handler::manager() const { return m_settings.db ? m_settings.db : ProcessDBManager(); }

QByteArray TDc09Handler::handle(const QByteArray& bytes, const TDc09Source& source, TDc09DbSlot& slot,
                                TLogger& log) {
  // The local time is passed on for storing, while the UTC copy feeds the answer frames.
  const QDateTime now = ClockNow(m_settings.clock);
  const QDateTime nowUtc = now.toUTC();
  log.WriteLine("<- " + VisibleControls(bytes));
  QByteArray answer;
  QString reason;
  const TDc09FrameResult read = ParseDc09Frame(bytes);
  // Errors found before the header (size, length field, CRC) are answered NAK, since the bytes may
  // have been damaged on the way.
  if (!read.ok()) {
    reason = read.text;
    // A frame that arrived whole (its CRC holds) but does not read will not read when repeated.
    answer = read.error == TDc09FrameError::BadHeader ? Dc09DuhFrame(read.frame.header) : Dc09NakFrame(nowUtc);
  } else {
    TDc09Key key;
    Outcome o = Outcome::Failed;
    // Any exception from storing leaves the outcome as Failed, so it is answered NAK with the
    // exception text as the reason.
    try {
      o = store(read.frame, source, now, slot, log, &key, &reason);
    } catch (const std::exception& e) {
      reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
      reason = QStringLiteral("unknown error");
    }
    switch (o) {
      case Outcome::Ack:
      // A repeat is acknowledged like a stored message, so the panel stops sending it again.
      case Outcome::Repeat:
        answer = Dc09AckFrame(read.frame.header, key, nowUtc);
        break;
      case Outcome::Duh:
        answer = Dc09DuhFrame(read.frame.header);
        break;
      case Outcome::Nak:
        answer = Dc09NakFrame(nowUtc);
        break;
      case Outcome::Failed:
        reason = QStringLiteral("не сохранено в БД") + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        answer = Dc09NakFrame(nowUtc);
        break;
    }
    if (o == Outcome::Repeat) reason = QStringLiteral("repeat of the last stored message: not stored again");
  }
  if (!reason.isEmpty()) log.WriteLine(reason);
  log.WriteLine("-> " + VisibleControls(answer));
  return answer;
}

TDc09Handler::Outcome TDc09Handler::store(const TDc09Frame& frame, const TDc09Source& source, const QDateTime& now,
                                          TDc09DbSlot& slot, TLogger& log, TDc09Key* answerKey, QString* reason) {
  const TDc09Token token = frame.header.token;
  // Only SIA-DCS, ADM-CID and NULL are stored; any other token, known or not, is answered DUH
  // without touching the database.
  if (token != TDc09Token::SiaDcs && token != TDc09Token::AdmCid && token != TDc09Token::Null) {
    *reason = QStringLiteral("token \"%1\" not taken").arg(QString::fromLatin1(frame.header.tokenText));
    return Outcome::Duh;
  }
  Outcome outcome = Outcome::Failed;
  // Messages of one account are stored in the order they came (a repeat is known by the last one).
  const bool done = slot.transaction(log, [&](TDBConnection& conn, bool* commit) {
    // Each run of the work starts from Failed, so a run that returns false does not keep an
    // outcome set earlier.
    outcome = Outcome::Failed;
    std::optional<TDc09Account> account;
    // The account row is read with a lock for update; a query failure fails the transaction, which
    // is answered NAK.
    if (!LockDc09Account(conn, frame.header, &account)) return false;
    // The receiver is shown as 0 when absent, the same value the account lookup uses.
    const QString name = QStringLiteral("#%1 R%2 L%3")
                             .arg(QString::fromLatin1(frame.header.account))
                             .arg(frame.header.hasReceiver ? frame.header.receiver : 0)
                             .arg(frame.header.line);
    if (!account) {
      *reason = QStringLiteral("unknown account ") + name;
      outcome = Outcome::Duh;
      // Returning true without setting commit ends the transaction with nothing written, while the
      // DUH outcome is kept.
      return true;
    }
    if (!Dc09ObjectUsable(account->objectId)) {
      *reason = QStringLiteral("account %1: object %2 cannot take events").arg(name).arg(account->objectId);
      outcome = Outcome::Duh;
      return true;
    }
    if (!account->keyProblem.isEmpty()) log.WriteLine(QStringLiteral("account ") + name + ": " + account->keyProblem);
    const TDc09Reading reading = ReadDc09Message(frame, account->crypto, now.toUTC());
    *answerKey = account->crypto.key;
    if (reading.answer != TDc09Answer::Ack) {
      *reason = QStringLiteral("account ") + name + ": " + reading.reason;
      outcome = reading.answer == TDc09Answer::Nak ? Outcome::Nak : Outcome::Duh;
      return true;
    }
    if (reading.undecodable) log.WriteLine(reading.reason);
    const bool isNull = token == TDc09Token::Null;
    const qint64 since = account->lastStored.isValid() ? account->lastStored.secsTo(now) : -1;
    // A repeat needs the same sequence number and digest, plus a last store between 0 and
    // repeatWindowSec seconds ago. For example, a message stored at 12:00:00 and seen again at
    // 12:05:00 gives since = 300, which is within the default 600. NULL messages are never
    // repeats, and a clock that has gone back (negative since) stores the message again.
    if (!isNull && account->lastSequence == frame.header.sequence && account->lastDigest == reading.digest &&
        since >= 0 && since <= m_settings.timeouts.repeatWindowSec) {
      outcome = Outcome::Repeat;
      return true;  // nothing written: the transaction only ends
    }
    // A pending supervision alarm on the account is closed with a restore event before the
    // message's own events are written.
    if (account->supervisionAlarm &&
        !StoreDc09Supervision(conn, log, account->objectId, true, now, source.comment))
      return false;
    if (!StoreDc09Items(conn, log, account->objectId, Dc09Items(frame, reading), reading,
                        Dc09EventTime(reading, now), source))
      return false;
    TSqlParams p{{QStringLiteral("id"), account->id}, {QStringLiteral("now"), now}};
    QString sql = QStringLiteral("update dc09_accounts set d_online=:now, sv_alarm=0");
    // NULL messages only refresh d_online and clear sv_alarm, leaving the repeat bookkeeping of
    // the last real message as it was.
    if (!isNull) {
      sql += QStringLiteral(", last_seq=:seq, last_digest=:digest, last_stored=:now");
      p.insert(QStringLiteral("seq"), frame.header.sequence);
      p.insert(QStringLiteral("digest"), QString::fromLatin1(reading.digest));
    }
    if (!conn.execPrepared(sql + QStringLiteral(" where id=:id"), p)) return false;
    *commit = true;
    outcome = Outcome::Ack;
    return true;
  }, static_cast<int>(qHash(frame.header.account) & 0x7fffffff));
  // A transaction that did not finish overrides whatever outcome the work set.
  return done ? outcome : Outcome::Failed;
}
