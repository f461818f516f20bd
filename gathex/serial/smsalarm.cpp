/*
 * Runs the incoming SMS station. In each round with the network up, it switches the modem to text
 * mode, lists every stored message with AT+CMGL and hands the listing to saveMessages. Each
 * complete entry is decoded and unpacked, then tried as a Satel form, then as a Hungarian CTID
 * form, then as SIA '#' blocks and last as a bare Contact ID text. Each text found is stored
 * through the database routine. m_pending keeps indexes whose events are not stored yet, so such a
 * message is processed again on the next pass even though the listing now shows it as read.
 */
#include "gathex/serial/smsalarm.h"

#include <QDateTime>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/serial/modemids.h"
#include "gathex/serial/modemlookups.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "gathex/serial/smsformats.h"
#include "shared/db/dbcodes.h"
#include "shared/text/cp1251.h"

namespace {
const QByteArray kOK = QByteArrayLiteral("OK");
const QString kHashes = QString(56, QLatin1Char('#'));
// The prim column holds 1024 characters; the undecoded body is kept there.
constexpr int kNoteLimit = 1000;
}  // namespace

TSMS_ALARM::TSMS_ALARM(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TModemStationThread(settings, serverStop, parent) {
  // When checked, the object behind each stored text must accept the sender's number; otherwise
  // the server object's kSenderNotAllowedEvent is stored in its place.
  m_checkPhone = m_settings.values.checked(QStringLiteral("cbCheckPhoneNumber"));
}

void TSMS_ALARM::work() {
  while (!Terminated()) {
    // A lost port ends work so the port can be reopened outside this loop.
    if (!m_port || PortLost(*m_port)) return;
    if (ensureNetwork()) {
      alive();
      QByteArray reply;
      // The text-mode result is not checked; the listing is requested either way.
      wait_CommandResult_New(stopSignal(), QByteArrayLiteral("AT+CMGF=1"), kOK, {}, log(), m_port.get(), true, reply,
                             m_timings.smsListMs, QByteArrayLiteral("ERROR"));
      // The listing ends with the result code on a line of its own: an "OK" or "ERROR" inside a
      // message body must not cut it short.
      wait_CommandResult_New(stopSignal(), QByteArrayLiteral("AT+CMGL=\"ALL\""), QByteArrayLiteral("\r\nOK\r\n"), {},
                             log(), m_port.get(), true, reply, m_timings.smsListMs,
                             QByteArrayLiteral("\r\nERROR\r\n"), QByteArrayLiteral("+CMS ERROR:"));
      // Only a non-blank listing is logged and parsed; a partial listing from a timed-out wait is
      // still parsed, and its broken last entry is marked incomplete.
      if (!reply.trimmed().isEmpty()) {
        log().WriteLine(VisibleText(reply));
        saveMessages(reply);
      }
    }
    // Each round ends with jobFailPauseMs, whether messages were read or the network was down.
    pause(m_timings.jobFailPauseMs);
  }
}

void TSMS_ALARM::saveMessages(const QByteArray& answer) {
  log().WriteLine(QStringLiteral("BEGIN: saveMessages"));
  QByteArray rest;
  // rest receives the lines after the last entry that are neither the echo, OK nor blank.
  const QList<TListedSms> list = ParseCmglListing(answer, &rest);
  QSet<QString> listed;
  for (const TListedSms& sms : list) {
    // Every index in this listing, complete or not, goes into listed for the pruning of m_pending
    // below.
    listed << sms.index;
    if (!sms.complete) {
      // The modem stopped mid-message: it stays there for the next pass.
      log().WriteErrorFrom(QStringLiteral("Сообщение получено не полностью: \"") + VisibleText(sms.body) +
                               QLatin1Char('"'),
                           QStringLiteral("saveMessages"));
      m_pending << sms.index;
      continue;
    }
    // A "REC READ" entry is normally one seen before and is deleted unprocessed. Listing marks a
    // message read, so an index left in m_pending by a failed store must still be processed
    // despite that status.
    const bool retry = m_pending.contains(sms.index);
    if (sms.status.trimmed().compare(QStringLiteral("REC READ"), Qt::CaseInsensitive) == 0 && !retry) {
      log().WriteLine(QStringLiteral(" *** do not need processing"));
      deleteMessage(sms.index);
      continue;
    }
    // Deletion follows only when every event was stored, and its result is not checked; a message
    // the modem keeps is listed again and, no longer pending, deleted as read.
    if (processMessage(sms)) {
      m_pending.remove(sms.index);
      deleteMessage(sms.index);
    } else {
      // Not stored: it stays in the modem and is read again.
      m_pending << sms.index;
    }
  }
  // Indexes the modem no longer lists are forgotten.
  for (auto it = m_pending.begin(); it != m_pending.end();)
    it = listed.contains(*it) ? std::next(it) : m_pending.erase(it);
  if (!rest.isEmpty())
    log().WriteLine(QStringLiteral(" *** \"+CMGL:\" not found in modem response: \"") + VisibleText(rest) +
                    QLatin1Char('"'));
  log().WriteLine(QStringLiteral("End: saveMessages"));
}

void TSMS_ALARM::deleteMessage(const QString& index) {
  QByteArray reply;
  wait_CommandResult_New(stopSignal(), "AT+CMGD=" + index.toLatin1(), kOK, {}, log(), m_port.get(), true, reply,
                         m_timings.smsDeleteMs, QByteArrayLiteral("ERROR"));
}

bool TSMS_ALARM::processMessage(const TListedSms& sms) {
  // The body bytes are read as cp1251; UnpackSmsBody then turns a body of four-hex-digit groups
  // into its characters.
  QString body = cp1251::decode(sms.body);
  log().WriteLine(QStringLiteral("Разбираем сообщение: \"") + VisibleText(body) + QLatin1Char('"'));
  body = UnpackSmsBody(body);
  log().WriteLine(QStringLiteral("unpacked: \"") + VisibleText(body) + QLatin1Char('"'));
  bool handled = false;
  // handled tells whether the body was a Satel form. Only then is the result final. Otherwise the
  // body goes on to the other formats, and stored carries any failure in storing a refusal event.
  bool stored = satel(body, sms.sender, &handled);
  if (handled) return stored;
  QStringList texts;
  // The Hungarian test comes before the '#' test because its marker "CTID#" also holds a '#'.
  if (IsHungarianSms(body)) {
    HungarianTexts(body, log(), &texts);
  } else if (body.contains(QLatin1Char('#'))) {
    // The lookup maps a SIA code to a message number through the database.
    SiaTexts(body, [this](const QString& code) { return MessageOfSiaCode(*m_db, log(), code); }, log(), &texts);
  }
  if (texts.isEmpty()) ContactIdInSms(body, &texts);
  if (texts.isEmpty()) {
    log().WriteLine(QStringLiteral("ОШИБКА! Неверное сообщение: \"") + VisibleText(body) + QLatin1Char('"'));
    log().WriteLine(kHashes);
    log().WriteLine(
        QStringLiteral("!!! Ошибка (saveMessages): Странный формат сообщения - Сообщение не дешифрировано(Телефон: ") +
        sms.sender + QStringLiteral(" )"));
    log().WriteLine(kHashes);
    // An undecoded body is still stored under kUnknownSmsContactId, with its visible form cut to
    // kNoteLimit as the note, so a successful store lets the message be deleted.
    return store(kUnknownSmsContactId, sms.sender, VisibleText(body).left(kNoteLimit)) && stored;
  }
  // storeText runs before the && so every text is stored even after one fails; stored then stays
  // false and keeps the message in the modem.
  for (const QString& text : texts) stored = storeText(text, sms.sender) && stored;
  return stored;
}

bool TSMS_ALARM::satel(const QString& body, const QString& sender, bool* handled) {
  *handled = false;
  const bool eventForm = body.startsWith(QStringLiteral("Event="));
  // Only a body starting with "Event=" or one exactly 9 characters long can be Satel; any other
  // returns true with handled false.
  if (!eventForm && body.size() != 9) return true;
  TSatelFields f;
  int objectId = -1;
  bool readable = false;
  if (eventForm) {
    // The "Event=" form carries its own account; the 9-character form gets its object from the
    // sender's number.
    readable = ParseEventForm(body, &objectId, &f);
    if (objectId < 0) {
      log().WriteErrorFrom(QStringLiteral("Невозможно определенить ID объекта по строке \"%1\"").arg(body),
                           QStringLiteral("saveMessages"));
      // An unknown object returns true with handled false, so the body is still tried as the other
      // formats.
      return true;
    }
  } else {
    objectId = ObjectOfSender(*m_db, log(), sender);
    if (objectId < 0) {
      log().WriteErrorFrom(QStringLiteral("Невозможно определенить ID объекта по номеру телефона \"%1\"").arg(sender),
                           QStringLiteral("saveMessages"));
      return true;
    }
    readable = ParseSatelFields(body, &f);
  }
  // The check comes before the readability test, so an unreadable Satel body from a refused number
  // still stores the refusal.
  if (m_checkPhone && senderRefused(objectId, sender)) {
    // The refusal is stored; the body still goes on to the other formats.
    return store(BuildContactIdText(kServerObjectId, kSenderNotAllowedEvent, 1, 0, 0), sender);
  }
  if (!readable) {
    log().WriteErrorFrom(QStringLiteral("Неверный формат сообщения Satel: \"%1\"").arg(body),
                         QStringLiteral("saveMessages"));
    return true;
  }
  *handled = true;
  return store(BuildContactIdText(objectId, f.event, f.qualifier, f.group, f.zone), sender);
}

bool TSMS_ALARM::senderRefused(int objectId, const QString& sender) {
  if (SenderAllowed(*m_db, log(), objectId, sender)) return false;
  log().WriteErrorFrom(
      QString::asprintf("Телефонный номер \"%s\" не соответствует коду объекта \"%d\"", qUtf8Printable(sender), objectId),
      QStringLiteral("saveMessages"));
  return true;
}

bool TSMS_ALARM::storeText(const QString& text, const QString& sender, const QString& note) {
  if (m_checkPhone) {
    // The object is taken from the account in the text's first four characters.
    const int objectId = ContactIdObjectId(text.left(4));
    if (senderRefused(objectId, sender))
      return store(BuildContactIdText(kServerObjectId, kSenderNotAllowedEvent, 1, 0, 0), sender);
  }
  return store(text, sender, note);
}

bool TSMS_ALARM::store(const QString& text, const QString& sender, const QString& note) {
  if (!m_db) return false;
  // Each text goes in with its Surgard line, the current time, this station's port number, the
  // note and the sender.
  return MyAddConactIDToDataBase(*m_db, log(), text, ContactIdToSurgardLine(text), 0, false,
                                 QDateTime::currentDateTime(), m_settings.comm.port, note, sender);
}
