/*
 * Runs one accepted terminal connection, from accept to close, on the thread that calls run().
 * run() sends the ready lines, logs in, reads the stored history and then stays in the GPRS loop.
 * The loop ends on the stop signal, a close request, silence or an error, and finish() runs
 * afterwards in every case. Every wait goes through TTermSocket with running() as its flag, and
 * every failure is an exception that reaches run()'s handlers. Events pass through m_delay, the
 * entry-delay logic, before TTerminalDb stores them. A failed store becomes TStoreFailed, so the
 * terminal gets no acknowledgement and sends the event again.
 */
#include "gathex/net/vistrel5connection.h"

#include <QElapsedTimer>
#include <QThread>

#include "gathex/intake/contactid.h"
#include "gathex/intake/heldevents.h"
#include "gathex/core/messageids.h"
#include "gathex/core/serverstate.h"
#include "gathex/net/loginthrottle.h"
#include "gathex/net/objconnectionmgr.h"
#include "gathex/net/packedmessage.h"
#include "gathex/net/terminaldb.h"
#include "gathex/net/terminalerrors.h"
#include "gathex/net/termsocket.h"
#include "gathex/periodic/gprssilence.h"
#include "shared/db/dbmanager.h"
#include "shared/db/statements.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

namespace {

const char* const kNoAnswerObject = "Нет ответа от Vistrel5 на запрос кода объекта!";
const char* const kNoAnswerHistory = "Нет ответа от Vistrel5 на запрос истории!";
const char* const kNotStored = "Не могу сохранить сообщение в БД";
// Packed messages run to several kilobytes: 255 records of 14 run-length coded columns.
constexpr int kMaxPackedLine = 8192;

}  // namespace

TVistrel5Connection::TVistrel5Connection(int fd, const TVistrel5Settings& settings,
                                         int runningNumber, TVistrel5Peers* peers)
    : m_settings(settings), m_number(runningNumber), m_peers(peers) {
  // Reads and writes watch running(), so a raised stop signal ends any socket wait within about
  // one second.
  m_socket = std::make_unique<TTermSocket>(fd, [this] { return running(); });
  // Ordinary lines may be up to 1024 bytes long; lines marked "PACK" may reach kMaxPackedLine.
  m_socket->setMaxLine(1024);
  m_socket->allowLongLines("PACK", kMaxPackedLine);
  m_socket->setSendTimeout(m_settings.timeouts.sendTimeoutMs);
}

TVistrel5Connection::~TVistrel5Connection() = default;

bool TVistrel5Connection::running() const {
  // Reflects only the stop signal. A close request reaches the loops through m_connected and
  // through the socket's shut state.
  return !TerminalStop(m_settings.stop).isRaised();
}

QDateTime TVistrel5Connection::now() const { return ClockNow(m_settings.clock); }

bool TVistrel5Connection::pollDue(qint64* last) {
  // One monotonic timer, shared by every connection and started on first use. Each caller keeps
  // its own last time in *last, where -1 means never.
  static QElapsedTimer mono = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  const qint64 at = mono.elapsed();
  // For example, with delayPollMs at 10000, a call at 3000 ms after one at 0 returns false, and a
  // call at 10000 ms returns true and moves *last.
  if (*last >= 0 && at - *last < m_settings.timeouts.delayPollMs) return false;
  *last = at;
  return true;
}

void TVistrel5Connection::requestClose() {
  // Clearing m_connected makes each loop end at its next check. shutdownNow() then wakes a read
  // that is blocked in poll.
  m_connected = false;
  m_socket->shutdownNow();
}

void TVistrel5Connection::run() {
  if (m_settings.keepAliveSec > 0) SetKeepAlive(m_socket->fd(), m_settings.keepAliveSec);
  m_ip = m_socket->peerAddress();
  // The time and the running number together keep log file names apart for connections accepted in
  // the same second.
  m_label = "Vistrel-5 " + ColonToPoint(QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm:ss")) +
            "(" + QString::number(m_number) + ")";
  // The log starts in folder 0 and is moved to the object's folder once the password has been
  // accepted.
  m_log = std::make_unique<TLogger>(m_settings.logDir + "Vistrel5/0/" + m_label + ".txt");
  m_log->WriteLine(m_settings.caption);
  m_log->WriteLine("ip addr: " + m_ip);
  TDBManager* manager = m_settings.db ? m_settings.db : ProcessDBManager();
  try {
    // The log-in clock starts before the ready lines, so their pauses count toward
    // loginTimeoutSec.
    m_loginTimer.start();
    sendReadyLines();
    // A missing database manager is found only after the ready lines have gone out, and the
    // TDBException handler then logs it.
    if (!manager) throw TDBException("Не могу подключиться к БД!");
    m_db = std::make_unique<TTerminalDb>(*manager, *m_log, m_settings.writer);
    login();
    history();
    gprsLoop();
  } catch (const TCommTimeOutException& e) {
    m_log->WriteLine("##### Ошибка связи 2:" + e.text());
    V5Counters().timeOutClosed();
    m_log->WriteLine("!!!!! exception in thread: " + e.text());
  } catch (const TCommException& e) {
    m_log->WriteLine("##### Ошибка связи:" + e.text());
    V5Counters().socketClosed();
    m_log->WriteLine("!!!!! exception in thread: " + e.text());
  } catch (const TObjAskException& e) {
    m_log->WriteLine("##### Ошибка запроса номера объекта");
    m_log->WriteLine("!!!!! exception in thread: " + e.text());
  } catch (const TMyException& e) {
    m_log->WriteLine("##### Ошибка данных: " + e.text());
    m_log->WriteLine("##### ObjID: " + QString::number(m_objectId));
    m_log->WriteLine("!!!!! exception in thread: " + e.text());
  } catch (const TDBException& e) {
    m_log->WriteLine("##### Ошибка при работе с БД: " + e.text());
    m_log->WriteLine("!!!!! exception in thread: " + e.text());
  } catch (const std::exception& e) {
    m_log->WriteLine(QString("##### ___Ошибка___ :") + e.what());
    m_log->WriteLine(QString("!!!!! exception in thread: ") + e.what());
  } catch (...) {
    m_log->WriteLine("##### ___Ошибка___ :unknown");
    m_log->WriteLine("!!!!! exception in thread: unknown");
  }
  // Reached after any outcome, so the connection is always cleaned up.
  finish();
}

void TVistrel5Connection::sendReadyLines() {
  // Three sends, each after 11 pauses of readyPauseMs. With 75 ms the lines go out at about 825,
  // 1650 and 2475 ms. A stop or a closed socket ends this quietly.
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 11; ++k) {
      if (!running() || !m_socket->isOpen()) return;
      TerminalStop(m_settings.stop).waitFor(m_settings.timeouts.readyPauseMs);
    }
    // A failed write ends the ready lines without an error. The first command's write then fails
    // and throws.
    if (!m_socket->writeAll("\rREADY\r\n")) return;
  }
}

QByteArray TVistrel5Connection::sendInetCommand(const QByteArray& command, int tries,
                                                const QByteArray& terminator) {
  const TTerminalTimeouts& t = m_settings.timeouts;
  // Up to `tries` attempts. A timed-out or blank reply just leads to the next attempt, and a
  // broken socket throws TCommException. After all attempts, a stop or a close request, the result
  // is empty.
  for (int attempt = 0; attempt < tries && running() && m_connected; ++attempt) {
    if (loginTimedOut()) {
      m_log->WriteLine("log-in time-out: no log-in within " + QString::number(t.loginTimeoutSec) + " s");
      return {};
    }
    // Leftover input, up to an "OK", is read away and dropped, so that the reply read next belongs
    // to this command.
    m_socket->drain("OK", t.drainMs);
    QString error;
    if (!m_socket->writeAll("\r" + command + "\r", &error)) {
      WriteErrorBlock(*m_log, "!!! SendInetCommand (1): ", error);
      throw TCommException("Ошибка при попытке передать комманду: " + QString::fromLatin1(command) + "\r");
    }
    QByteArray reply;
    const TTermSocket::Read r = m_socket->readUntil(terminator, t.commandReplyMs, &reply);
    if (r == TTermSocket::Read::Ok) {
      // The reply to "+ps" is the object's password: never in a log.
      m_log->WriteLine("response: \"" + (command == "+ps" ? MaskedSecret(reply) : VisibleControls(reply)) +
                       "\", +OK");
      // A reply that is only whitespace counts as no answer and leads to another attempt.
      if (!reply.trimmed().isEmpty()) return reply;
      continue;
    }
    if (r == TTermSocket::Read::TimedOut || r == TTermSocket::Read::Stopped) {
      m_log->WriteLine("response: \"" + (command == "+ps" ? MaskedSecret(reply) : VisibleControls(reply)) +
                       "\", no OK");
      // Only the first unanswered "+o" of a connection counts as a log-in failure. login() takes
      // the count back once "+o" is answered.
      if (command == "+o" && attempt == 0 && !m_loginFailureCounted) {
        m_loginFailureCounted = true;
        V5Counters().loginFailure(+1);
      }
      continue;
    }
    const QString why = r == TTermSocket::Read::TooLong ? "reply too long" : "connection closed";
    WriteErrorBlock(*m_log, "!!! SendInetCommand (2): ", why);
    throw TCommException("Ошибка при попытке получить ответ на комманду: " + QString::fromLatin1(command) + "\r");
  }
  return {};
}

TPartitionReply TVistrel5Connection::sendPartitionCommand(const QByteArray& command) {
  TPartitionReply result;
  QString shown = QString::fromLatin1(command);
  shown.replace("\r", "\\r").replace("\n", "\\n");
  m_log->WriteLine("send part cmd for " + QString::number(m_objectId) + ": \"" + shown + "\"");
  bool gotOk = false;
  // Up to three attempts; the first reply read up to "OK" ends them. A read that is closed, failed
  // or too long throws instead of trying again.
  for (int attempt = 0; attempt < 3 && running() && m_connected && !gotOk; ++attempt) {
    QString error;
    if (!m_socket->writeAll("\r" + command + "\r", &error)) {
      WriteErrorBlock(*m_log, "!!! SendPartitionCommand (1): ", error);
      throw TCommException("Ошибка при попытке передать комманду: " + QString::fromLatin1(command) + "\r");
    }
    QByteArray reply;
    const TTermSocket::Read r = m_socket->readUntil("OK", m_settings.timeouts.partitionReplyMs, &reply);
    if (r == TTermSocket::Read::Closed || r == TTermSocket::Read::Failed || r == TTermSocket::Read::TooLong) {
      WriteErrorBlock(*m_log, "!!! SendPartitionCommand (2): ", "connection closed");
      throw TCommException("Ошибка при попытке получить ответ на комманду: " + QString::fromLatin1(command) + "\r");
    }
    if (r != TTermSocket::Read::Ok) continue;
    gotOk = true;
    m_log->WriteLine("response: \"" + VisibleControls(reply) + "\"");
    result = ParsePartitionReply(reply);
    // A reply wrapped in 'a' characters is answered with "B\r".
    if (result.strippedA) answer("B\r");
    // An event line that came instead of the answer is kept in m_eventLine. receiveMessage()
    // handles it before reading the socket again, and deliverCommands() writes no command state
    // for that command.
    if (result.isEvent) m_eventLine = result.text;
  }
  m_log->WriteLine(gotOk ? "received \"OK\"" : "no \"OK\"");
  return result;
}

void TVistrel5Connection::answer(const QByteArray& text) {
  QString error;
  if (!m_socket->writeAll(text, &error)) {
    WriteErrorBlock(*m_log, "!!! SendInetCommand (1): ", error);
    throw TCommException("Ошибка при попытке передать комманду: " + QString::fromLatin1(text));
  }
}

void TVistrel5Connection::updateOnline(const QString& failureText) {
  // The online stamp serves the GPRS-silence check, which counts in minutes: refreshing it more
  // often than every onlineStampSec adds a commit to each message and tells nothing new.
  const qint64 second = QDateTime::currentSecsSinceEpoch();
  // For example, with onlineStampSec at 30, messages at seconds 100, 110 and 131 write the stamp
  // at 100 and 131 only. A value of -1 means the stamp was never written.
  if (m_lastOnlineSecond >= 0 && second - m_lastOnlineSecond < m_settings.timeouts.onlineStampSec) return;
  // A failed stamp is logged and tried again with the next message, never taken as done.
  if (m_db->updateOnlineDate(m_objectId)) {
    m_lastOnlineSecond = second;
  } else {
    m_log->WriteLine("online stamp not written; tried again with the next message");
    // An empty failureText leaves only the log line and adds no error row.
    if (!failureText.isEmpty()) m_db->addError(failureText);
  }
}

void TVistrel5Connection::login() {
  // Object code.
  QByteArray reply = sendInetCommand("+o");
  // Empty means no answer was received after all attempts.
  if (reply.isEmpty()) throw TObjAskException(kNoAnswerObject);
  // The terminal did answer "+o", so the failure counted for an earlier unanswered "+o" is taken
  // back.
  if (m_loginFailureCounted) V5Counters().loginFailure(-1);
  m_loginFailureCounted = false;
  const std::optional<int> id = ParseObjectCode(QString::fromLatin1(reply));
  if (!id) throw TMyException("Код объекта не число!");
  // Stored before the acceptance check, so the data-error handler in run() logs even a refused
  // code.
  m_objectId = *id;
  if (!TerminalObjectCodeAccepted(id)) throw TMyException("Неверный код объекта!");
  // Password.
  reply = sendInetCommand("+ps");
  if (reply.isEmpty()) throw TObjAskException("Нет ответа от Vistrel5 на запрос пароля!");
  m_password = QString::fromLatin1(reply).trimmed();
  // The password is in, so the log-in clock is stopped here.
  m_loginTimer.invalidate();

  // Repeated wrong passwords from the same address delay the check. The wait ends early when the
  // stop is raised.
  if (const int pause = LoginThrottle().delayMs(m_ip, QDateTime::currentDateTime()); pause > 0) {
    m_log->WriteLine("repeated wrong passwords from " + m_ip + ": password check after " +
                     QString::number(pause) + " ms");
    TerminalStop(m_settings.stop).waitFor(pause);
  }
  // Only a terminal that got through the dialogue takes a database slot.
  if (!m_db->acquire()) throw TDBException("Не могу подключиться к БД!");
  if (m_settings.autoCreateObjects && !m_db->objectExists(m_objectId)) {
    if (!m_db->addObject(m_objectId, m_password)) {
      m_db->addError("if not addObjToDB");
      throw TDBException("Не могу создать объект");
    }
  }
  // A wrong password is counted against the address and stored as an event of the server's own
  // object before the connection ends.
  if (m_settings.checkPassword && !m_db->loginFromInternet(m_objectId, m_password)) {
    LoginThrottle().failed(m_ip, QDateTime::currentDateTime());
    if (!m_db->writeEvent(comment(), m_ip, kMsgWrongTerminalPassword, kServerObjectId))
      m_db->addError("if not MyWriteEventToDataBase 1");
    throw TMyException("Пароль не соответствует объекту!");
  }
  LoginThrottle().succeeded(m_ip);
  m_log->MoveLog(m_settings.logDir + "Vistrel5/" + ObjectLogFolder(m_objectId) + "/" + m_label + ".txt");

  // One connection per object: the newer log-in wins.
  m_markedObject = m_objectId;
  // This object is passed so that the listener can tell this connection apart from the others and
  // leave it open. closeOthers waits for their threads, so their finish() runs before this
  // connection registers the object.
  if (m_peers) m_peers->closeOthers(m_objectId, static_cast<const TTerminalConnection*>(this));
  m_loginAt = QDateTime::currentDateTime();
  ConnectedObjects().loggedIn(m_objectId, m_loginAt);
  ObjConnectionMGR().add(m_objectId);
  // Records that this connection registered the object, so that finish() removes only a
  // registration it made itself.
  m_inConnectionMgr = true;
  ObjConnectionMGR().setMark(m_objectId, m_db->autotestFailed(m_objectId) ? 1 : 0);

  // The connection event with code 655 must be stored; if it is not, the connection ends.
  if (!m_db->addContactId(BuildContactIdText(m_objectId, 655, 3, 0, 0), 0, now(), comment(), {}, m_ip)) {
    m_db->addError("if not MyAddContactIDToDataBase 2");
    throw TDBException("Не могу добавить событие в БД");
  }
  m_db->silenceRemove(m_objectId);
  // MyRetry repeats while running() holds. A final failure is only logged.
  if (!MyRetry([&] { return m_db->setObjectOnline(m_objectId, true); }, [this] { return running(); }))
    m_log->WriteLine("online mark not written");
  updateOnline("if not MyUpdateOnlineDate 1");
  // Events that earlier connections held are taken into m_delay, so this connection releases them
  // when they are due.
  takeOverHeldEvents();

  // Version.
  reply = sendInetCommand("+v");
  const QString versionText = QString::fromLatin1(reply).trimmed();
  m_version = ParseTerminalVersion(versionText);
  m_log->WriteLine(QString::asprintf("version: %d.%d.%d", m_version.type, m_version.major, m_version.build));
  // The version is written only when the terminal answered.
  if (!reply.isEmpty() && !m_db->writeVersion(m_objectId, versionText)) m_db->addError("if not MyWriteVersion");

  // Partitions.
  if (IsVistrelLan(m_version)) {
    reply = sendInetCommand("+clpart");
    if (reply.isEmpty()) {
      m_log->WriteLine("Не удалось получить номер дополнительного раздела Vistrel LAN");
    } else {
      QByteArray text = reply;
      text.replace("\r", "").replace("\n", "");
      bool ok = false;
      // The number is hexadecimal: "11" gives 17, which is accepted because it is above 16.
      const int extra = text.trimmed().toInt(&ok, 16);
      if (ok && extra > 16) m_db->addPartition(m_objectId, extra);
      else m_log->WriteLine("Невнятный номер дополнительного раздела Vistrel LAN: " + QString::fromLatin1(text));
    }
  } else if (m_version.type == 1 && m_version.major == 3) {
    updatePartitions();
  } else {
    m_log->WriteLine(QString::asprintf("partitions querying is not supported for %d.%d.%d",
                                       m_version.type, m_version.major, m_version.build));
  }

  // Both flags depend on the version read above and are set only at the end of the log-in.
  m_delay.setEnabled(EntryDelayEnabled(m_version));
  m_newFeatures = HasNewFeatures(m_version, m_settings.forceNewFeatures || ForceNewTerminalFeatures);
}

void TVistrel5Connection::updatePartitions() {
  m_log->WriteLine("updating partitions...");
  try {
    const QByteArray raw = sendInetCommand("+R", 3);
    if (raw.isEmpty()) {
      m_log->WriteLine("operation failed");
      return;
    }
    QByteArray states = raw;
    states.replace("\r", "").replace("\n", "");
    m_log->WriteLine("states: \"" + QString::fromLatin1(states) + "\"");
    auto apply = [&](int partition, char c, const QByteArray& shown) {
      // '0' means disarmed; '1' and '2' mean armed. Any other character stops the update at that
      // partition, and the partitions already written stay as written.
      if (c == '0' || c == '1' || c == '2') {
        const bool armed = c != '0';
        m_db->setPartitionArmed(m_objectId, partition, armed);
        m_log->WriteLine(QString::asprintf("updated partition %d state: %s", partition,
                                           armed ? "armed" : "disarmed"));
        return true;
      }
      m_log->WriteLine(QString::asprintf("unknown partition %d arming state: \"%s\"", partition,
                                         shown.constData()));
      m_log->WriteLine("operation failed");
      return false;
    };
    const QByteArray trimmed = states.trimmed();
    bool digits = !trimmed.isEmpty();
    for (char c : trimmed) digits = digits && c >= '0' && c <= '9';
    // For example, "0120" sets partitions 1 to 4 to disarmed, armed, armed and disarmed.
    if (digits) {
      m_log->WriteLine("parsing as packed array...");
      for (int i = 0; i < trimmed.size(); ++i)
        if (!apply(i + 1, trimmed.at(i), trimmed.mid(i, 1))) return;
      return;
    }
    m_log->WriteLine("parsing as 16 sextets...");
    // Otherwise the reply is read as space-separated groups of six digits. Empty groups are
    // skipped, and only the first digit of each group gives the state.
    const QList<QByteArray> groups = trimmed.split(' ');
    int partition = 0;
    for (const QByteArray& g : groups) {
      if (g.isEmpty()) continue;
      ++partition;
      bool six = g.size() == 6;
      for (char c : g) six = six && c >= '0' && c <= '9';
      if (!six) {
        m_log->WriteLine(QString::asprintf("invalid partition %d state: \"%s\"", partition, g.constData()));
        m_log->WriteLine("operation failed");
        return;
      }
      if (!apply(partition, g.at(0), g)) return;
    }
  } catch (const TCommException&) {
    throw;
  } catch (const std::exception& e) {
    m_log->WriteLine(QString("operation failed due to internal error: ") + e.what());
  }
}

void TVistrel5Connection::refreshEntryDelay() {
  // Runs only for a logged-in object with the entry delay on, and reads at most once every
  // delayPollMs.
  if (m_objectId > 0 && m_delay.enabled() && pollDue(&m_lastDelayPoll))
    m_delay.setDelay(m_db->entryDelay(m_objectId, m_settings.timeouts.dbPollMs));
}

void TVistrel5Connection::flushHeld() {
  // takeDue removes the due events from m_delay. When one release fails, that event and every
  // event after it are put back, to be released at a later flush.
  QList<TC9TimeOut::Event> due = m_delay.takeDue(now());
  while (!due.isEmpty()) {
    const TC9TimeOut::Event e = due.takeFirst();
    if (m_db->releaseHeld(e.heldId)) continue;
    // Still in the table: tried again at the next flush (or by the periodic release).
    m_log->WriteLine("held event " + e.contactId + " not released yet");
    m_delay.held(e);
    for (const TC9TimeOut::Event& rest : due) m_delay.held(rest);
    return;
  }
}

void TVistrel5Connection::takeOverHeldEvents() {
  QList<THeldEvent> rows;
  // A failed read leaves the rows in the table.
  if (!m_db->readHeld(m_objectId, &rows)) return;  // the periodic release still sees them
  for (const THeldEvent& h : rows) m_delay.held({h.contactId, h.realDate, h.releaseAt, h.id});
  if (!rows.isEmpty())
    m_log->WriteLine("held events of earlier connections taken over: " + QString::number(rows.size()));
}

void TVistrel5Connection::storeFailed() {
  m_log->WriteLine("Событие не записано в БД: терминал не получит подтверждения и повторит его");
  // The exception reaches the message handlers, which then answer with a NACK instead of an ACK.
  throw TStoreFailed(kNotStored);
}

void TVistrel5Connection::storeUndecoded(const QString& raw) {
  m_log->WriteLine("ВНИМАНИЕ Vistrel5 GPRS: Сообщение не дешифрировано");
  if (!m_db->writeEvent(comment(), m_ip, kMsgUndecodableTerminalMessage, m_objectId, raw)) {
    m_db->addError("if not MyWriteEventToDataBase 2");
    storeFailed();
  }
}

void TVistrel5Connection::storeNow(const QString& cid, const QDateTime& time) {
  if (!m_db->addContactId(cid, 0, time, comment(), {}, m_ip)) storeFailed();
}

void TVistrel5Connection::apply(const TC9TimeOut::Decision& d) {
  const TC9TimeOut::Event& e = d.event;
  if (d.opening) {
    // The opening cancels what its partition holds: in the table first, then here.
    const int partition = TC9TimeOut::partitionOf(e.contactId);
    if (!m_db->cancelHeld(m_objectId, partition)) storeFailed();
    m_delay.takeOfPartition(partition);
  }
  switch (d.action) {
    case TC9TimeOut::Action::Drop:
      m_log->WriteLine("ЗАДЕРЖКА НА ВХОД. Событие отменено вскрытием: " + e.contactId);
      return;
    case TC9TimeOut::Action::Hold: {
      THeldEvent h;
      h.objectId = m_objectId;
      h.partition = TC9TimeOut::partitionOf(e.contactId);
      h.contactId = e.contactId;
      h.realDate = e.time;
      h.releaseAt = e.releaseAt;
      h.comment = comment();
      h.phone = m_ip;
      // h.id, as holdEvent leaves it, is kept with the held copy, so a later release can find its
      // row.
      if (!m_db->holdEvent(&h, now())) {
        // It cannot be held (the table is out of reach): an alarm stored at once is better than
        // one refused to the terminal again and again.
        m_log->WriteLine("ЗАДЕРЖКА НА ВХОД недоступна: событие сохраняем сразу");
        storeNow(e.contactId, e.time);
        return;
      }
      TC9TimeOut::Event held = e;
      held.heldId = h.id;
      m_delay.held(held);
      m_log->WriteLine("ЗАДЕРЖКА НА ВХОД. Событие сохранено в памяти.");
      return;
    }
    case TC9TimeOut::Action::Store:
      storeNow(e.contactId, e.time);
      return;
  }
}

void TVistrel5Connection::storeContactId(const QString& cid, const QDateTime& time, const QString& raw) {
  // Text that cannot be decoded is kept as it came, and acknowledged: a terminal never stalls on it.
  if (!IsContactIdText(cid)) {
    storeUndecoded(raw);
    return;
  }
  apply(m_delay.decideSingle(cid, time, now()));
}

QList<TVistrel5Connection::TBatchStep> TVistrel5Connection::batchSteps(const TPackedMessage& message) {
  QList<TC9TimeOut::Event> events;
  for (const TPackedRecord& r : message.records)
    if (IsContactIdText(r.contactId)) events.append({r.contactId, r.time.value_or(now()), {}, 0});
  const QList<TC9TimeOut::Decision> decisions = m_delay.decideBatch(events, now());
  QList<TBatchStep> steps;
  int next = 0;
  for (const TPackedRecord& r : message.records) {
    TBatchStep step;
    // The decisions come in the order of the decodable records, and `next` pairs them back. Each
    // step holds either a decision or raw text.
    if (IsContactIdText(r.contactId)) step.decision = decisions.at(next++);
    else step.undecoded = r.text;
    steps.append(step);
  }
  return steps;
}
void TVistrel5Connection::historyCorrection() {
  m_log->WriteLine("############## Попытка коррекции #################");
  const QByteArray point = sendInetCommand("+point", 3);
  bool ok = false;
  // The reply is read as hexadecimal, and m_r becomes that value minus one. It becomes 0 when the
  // reply is missing, zero or unparsable.
  const int number = QString::fromLatin1(point).trimmed().toInt(&ok, 16);
  m_r = (ok && number > 0) ? number - 1 : 0;
  if (m_r != 0) {
    const std::optional<QDateTime> last = m_db->lastRealDate(m_objectId);
    if (last) {
      m_log->WriteLine("Нашел Даут в БД =" + last->toString("dd.MM.yyyy HH:mm:ss"));
      const int from = m_r;
      // Walks back over at most 26 records, for example from 40 down to 15. It stops early at
      // either of the end markers tested below.
      for (int n = from; n >= 0 && n > from - 26; --n) {
        const QByteArray reply = sendInetCommand("+fer" + Hex4(n).toLatin1());
        if (reply.isEmpty()) throw TCommException(kNoAnswerHistory);
        if (reply.contains("\xFF\xFF")) break;
        const QStringList f = QString::fromLatin1(reply).trimmed().split(' ', Qt::SkipEmptyParts);
        if (f.size() >= 4 && f[3].compare(QString(16, 'F'), Qt::CaseInsensitive) == 0) break;
        if (f.size() < 2) continue;
        QDateTime t = QDateTime::fromString(f[0] + " " + f[1], "HH:mm:ss dd/MM/yy");
        if (t.isValid() && t.date().year() < 2000) t = t.addYears(100);
        // A record within 1 ms of the last stored event time matches, and reading resumes at the
        // record just after it.
        if (t.isValid() && qAbs(t.msecsTo(*last)) <= 1) {
          m_log->WriteLine("Нашли событие в памяти. Addr=" + QString::number(n) + " (" + Hex4(n) + ")");
          m_r = (n + 1) & 0xFFFF;
          break;
        }
      }
    } else {
      m_log->WriteLine("НЕ нашел указатель в БД");
    }
  }
  // Sets the terminal's pointer to m_r. Two attempts are made, and the reply is not checked.
  sendInetCommand("+ipoint" + Hex4(m_r).toLatin1(), 2);
}

void TVistrel5Connection::history() {
  const QByteArray reply = sendInetCommand("+FP");
  if (reply.isEmpty()) throw TCommException("Нет ответа от Vistrel5 на запрос указателей!");
  const QString text = QString::fromLatin1(reply);
  const std::optional<int> r = V5PointerField(text, 'S');
  if (!r) throw TMyException("Дополнительный указатель не число!");
  const std::optional<int> p = V5PointerField(text, 'C');
  if (!p) throw TMyException("Основной указатель не число!");
  m_r = *r;
  m_p = *p;
  m_log->WriteLine("pointers: S" + Hex4(m_r) + " C" + Hex4(m_p));
  // When the main pointer reads 24564, the correction runs and then m_r is set to m_p. The loop
  // below then reads no records.
  if (m_p == 24564) {
    historyCorrection();
    m_r = m_p;
  }
  transparentCommand();
  if (m_r == m_p) return;
  int taken = 0;
  while (running() && m_connected && m_r != m_p) {
    transparentCommand();
    refreshEntryDelay();
    const QByteArray record = sendInetCommand("+fer" + Hex4(m_r).toLatin1());
    if (record.isEmpty()) throw TCommException(kNoAnswerHistory);
    flushHeld();
    const QStringList fields = QString::fromLatin1(record).trimmed().split(' ', Qt::SkipEmptyParts);
    try {
      storeContactId(fields.size() >= 4 ? fields[3] : QString(), now(),
                     QString::fromLatin1(record).trimmed());
    } catch (const TStoreFailed&) {
      // Records before this one are stored: mark them, leave this one for the next connection.
      if (taken > 0) sendInetCommand("+SC" + Hex4(m_r).toLatin1());
      throw;
    }
    // Wraps at 16 bits, so FFFF is followed by 0000.
    m_r = (m_r + 1) & 0xFFFF;
    // After every fifth stored record the records read so far are marked as sent, and the online
    // stamp is refreshed.
    if (++taken % 5 == 0) {
      if (sendInetCommand("+SC" + Hex4(m_r).toLatin1()).isEmpty())
        throw TCommException("Нет ответа от Vistrel5 при попытке пометить события как отправленные!");
      updateOnline({});
    }
  }
  // Marks the rest, up to the final pointer, as sent.
  if (sendInetCommand("+SC" + Hex4(m_r).toLatin1()).isEmpty())
    throw TCommException("Нет ответа от Vistrel5 при попытке пометить события как отправленные!");
}

void TVistrel5Connection::transparentCommand() {
  // Runs only for a logged-in object. mayHaveTransparent consults the database at most once every
  // dbPollMs.
  if (m_objectId <= 0 || !m_db->mayHaveTransparent(m_objectId, m_settings.timeouts.dbPollMs)) return;
  const int value = m_db->transparentByte(m_objectId);
  if (value == 0) return;
  const QByteArray hex = QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper();
  // Ten attempts, each read up to the echo "0009L" plus the byte. The byte is cleared only when
  // the reply contains "ACK"; otherwise it is tried again on a later pass.
  const QByteArray reply = sendInetCommand("+trn%0009L" + hex, 10, "0009L" + hex);
  if (reply.contains("ACK")) m_db->setTransparentByte(m_objectId, 0);
}

void TVistrel5Connection::gprsLoop() {
  transparentCommand();
  // The terminal is switched to GPRS mode; its messages are read from here on.
  if (sendInetCommand("+gt").isEmpty())
    throw TMyException("Нет ответа от Vistrel5 при попытке перевести его в режим GPRS!");
  // Silence is measured from here.
  m_lastHeard = now();
  while (running() && m_connected) {
    refreshEntryDelay();
    transparentCommand();
    flushHeld();
    const bool got = receiveMessage();
    // Held events are flushed after each message as well, so that events that fall due go out even
    // while messages keep coming.
    flushHeld();
    if (!got) continue;
  }
}

bool TVistrel5Connection::receiveMessage() {
  const TTerminalTimeouts& t = m_settings.timeouts;
  while (running() && m_connected) {
    flushHeld();
    transparentCommand();
    // For example, with silenceSec at 180, going more than 180 seconds without a recognised
    // message ends the connection with a time-out.
    if (m_lastHeard.secsTo(now()) > t.silenceSec)
      throw TCommTimeOutException("Vistrel5 не отвечает более чем " + QString::number(t.silenceSec) + "с");
    if (m_socket->peerClosed()) throw TCommException("соединение закрыто терминалом");
    // Queued commands go out between reads, while no line is half read.
    deliverCommands();
    QByteArray line;
    // An event line that came in place of a partition answer is handled before the socket is read
    // again.
    if (!m_eventLine.isEmpty()) {
      line = m_eventLine;
      m_eventLine.clear();
    } else {
      const TTermSocket::Read r = m_socket->readUntil("\r", t.gprsReadMs, &line);
      // Read time-outs only restart the loop, so the silence check and the commands run at least
      // once every gprsReadMs.
      if (r == TTermSocket::Read::TimedOut || r == TTermSocket::Read::Stopped) continue;
      if (r == TTermSocket::Read::TooLong) throw TMyException("Слишком длинная строка от терминала");
      if (r != TTermSocket::Read::Ok) throw TCommException("соединение закрыто терминалом");
    }
    // Returns true only for an event message. Keep-alives, level reports and time requests keep
    // the loop reading.
    if (handleLine(line)) return true;
  }
  return false;
}

bool TVistrel5Connection::handleLine(const QByteArray& line) {
  const TV5MessageKind kind = ClassifyV5Line(line);
  // Unrecognised lines do not count as heard and do not move the silence clock.
  if (kind == TV5MessageKind::Other) return false;
  m_lastHeard = now();
  updateOnline({});
  switch (kind) {
    case TV5MessageKind::KeepAlive:
    case TV5MessageKind::Level:
      answer("B\r\r\n");
      return false;
    case TV5MessageKind::TimeRequest:
      answer(TimeAnswer(QDateTime::currentDateTime()) + "\r\n");
      return false;
    case TV5MessageKind::Packed: {
      // Puts back the CR that readUntil removed, so that a complete "...OK\r" can be recognised.
      QByteArray whole = line + "\r";
      if (!whole.endsWith("OK\r")) {
        // The rest of a packed message may be kilobytes long (its body may hold CR bytes).
        QByteArray rest;
        // Raises the limit for the rest of the message and sets it back right after.
        m_socket->setMaxLine(kMaxPackedLine);
        const TTermSocket::Read r = m_socket->readUntil("OK\r", m_settings.timeouts.gprsReadMs, &rest);
        m_socket->setMaxLine(1024);
        if (r == TTermSocket::Read::TooLong) throw TMyException("Слишком длинная строка от терминала");
        if (r != TTermSocket::Read::Ok) throw TCommException("пакет не дочитан до конца");
        whole += rest;
      } else {
        // Removes the trailing "OK\r".
        whole.chop(3);
      }
      // Keeps the text after "PACK:" and drops its last byte.
      QByteArray packed = whole.mid(whole.indexOf("PACK:") + 5);
      packed.chop(1);
      // Runs for each event message, before its events are stored.
      autotestRestored();
      handlePacked(packed);
      return true;
    }
    case TV5MessageKind::Single: {
      const QByteArray message = SingleEventOf(line);
      autotestRestored();
      handleSingle(message.isEmpty() ? line : message);
      return true;
    }
    default:
      return false;
  }
}

void TVistrel5Connection::autotestRestored() {
  if (!ObjConnectionMGR().mark(m_objectId)) return;
  // Not stored: the mark stays, and the next message tries again.
  if (!m_db->addContactId(BuildContactIdText(m_objectId, 307, 3, 0, 0), 0, now(), comment(), {}, m_ip)) return;
  m_db->zoneResetToAlarm(m_objectId, 0, 0);
  ObjConnectionMGR().setMark(m_objectId, 0);
}

void TVistrel5Connection::handlePacked(const QByteArray& packed) {
  // m_lastMessage holds the last message that was stored completely, whether single or packed.
  if (packed == m_lastMessage) {
    // A repeat: the terminal missed our answer. Answer again, store nothing.
    const std::optional<TPackedMessage> m = unPack(packed, *m_log);
    if (m) answer(PackedAck(m->sequence));
    else answer(kNack);
    return;
  }
  const std::optional<TPackedMessage> m = unPack(packed, *m_log);
  if (!m) {
    answer(kNack);
    return;
  }
  for (const TPackedRecord& r : m->records) m_log->WriteLine(r.text);
  // A message whose storing broke off part-way goes on where it stopped when the terminal sends
  // it again, so the records already committed are not stored twice.
  if (packed != m_batchMessage) {
    m_batchMessage = packed;
    m_batchSteps = batchSteps(*m);
  }
  try {
    while (!m_batchSteps.isEmpty()) {
      const TBatchStep& step = m_batchSteps.first();
      if (step.undecoded.isEmpty()) apply(step.decision);
      else storeUndecoded(step.undecoded);
      // A step is removed only after it has been stored.
      m_batchSteps.removeFirst();
    }
  } catch (const TStoreFailed&) {
    m_log->WriteLine("saveMsgsToDB() call failed");
    // The NACK makes the terminal send the message again.
    answer(kNack);
    return;
  }
  m_batchMessage.clear();
  m_lastMessage = packed;  // handled only now that every record is committed
  answer(PackedAck(m->sequence));
}

void TVistrel5Connection::handleSingle(const QByteArray& message) {
  const QByteArray payload = SingleEventPayload(message);
  if (!SingleEventChecksumOk(payload)) {
    m_log->WriteLine("Контрольная сумма не совпала");
    answer(kNack);
    return;
  }
  // An identical repeat is acknowledged again without being stored twice.
  if (payload != m_lastMessage) {
    const QDateTime time = SingleEventTime(payload).value_or(now());
    try {
      storeContactId(SingleEventContactId(payload), time, QString::fromLatin1(payload));
    } catch (const TStoreFailed&) {
      answer(kNack);
      return;
    }
    m_lastMessage = payload;  // handled only now that its row is committed
  }
  answer(SingleEventAck(payload));
}

void TVistrel5Connection::deliverCommands() {
  // Runs only for a logged-in object. mayHaveCommand consults the database at most once every
  // dbPollMs.
  if (m_objectId <= 0 || !m_db->mayHaveCommand(m_objectId, m_settings.timeouts.dbPollMs)) return;
  for (;;) {
    int cmd = 0, partition = 0;
    if (!m_db->getCmd(m_objectId, &cmd, &partition)) return;
    bool ok = false;
    const bool executed = executeCommand(cmd, partition, &ok);
    const bool eventCame = !m_eventLine.isEmpty();
    // The state is 1 for success and 2 for failure. Nothing is written when an event line came
    // instead, or when the command was not executed.
    if (executed && !eventCame) m_db->setCommandState(m_objectId, cmd, partition, ok ? 1 : 2);
    // Only command 5 moves on to the next queued command, after a pause of commandPauseMs. A stop
    // during that pause or a close request ends the loop.
    if (eventCame || !executed || cmd != 5) return;
    if (TerminalStop(m_settings.stop).waitFor(m_settings.timeouts.commandPauseMs) || !m_connected) return;
  }
}

bool TVistrel5Connection::executeCommand(int cmd, int partition, bool* ok) {
  *ok = false;
  // Not executed, so no state is written for it.
  if ((cmd == 1 || cmd == 3) && !m_newFeatures) {
    m_log->WriteLine("device is not support partition commands");
    return false;
  }
  if (cmd != 1 && cmd != 3 && cmd != 5) {
    m_log->WriteLine("unknown partition command: " + QString::number(cmd));
    return true;  // marked failed, so that it does not come back every pass
  }
  if (partition < 0 || partition > 98) {
    m_log->WriteLine("invalid partition number: " + QString::number(partition));
    return true;
  }
  int n = partition;
  // For example, on the LAN model partition 17 is sent as 18 for commands 1 and 3, while command 5
  // keeps 17.
  if (partition > 16 && IsVistrelLan(m_version)) {
    if (cmd == 5) {
      m_log->WriteLine("it is new vistrel lan, leaving partition number as is");
    } else {
      m_log->WriteLine("it is new vistrel lan, shifting partition number by +1");
      n = partition + 1;
    }
  }
  if (cmd == 5) {
    *ok = m_db->partitionAlarmRecovery(m_objectId, n);
    *ok = true;
    return true;
  }
  if (n <= 0) {
    m_log->WriteLine("invalid partition number: " + QString::number(partition));
    return true;
  }
  const QByteArray digit = cmd == 3 ? "1" : "0";
  // The number is sent zero-based in hexadecimal. For example, command 3 for partition 12 sends
  // "+RB=1".
  const QByteArray command = "+R" + QByteArray::number(n - 1, 16).toUpper() + "=" + digit;
  const TPartitionReply reply = sendPartitionCommand(command);
  *ok = reply.valid && reply.text == digit;
  return true;
}

void TVistrel5Connection::finish() {
  try {
    m_log->WriteLine("##### Отключаемся");
    // Held events are in the table: those due now are released here, the others by the
    // periodic release (or a later connection of the object) when their time comes.
    if (m_db && m_db->acquired()) {
      flushHeld();
      if (m_delay.heldCount() > 0)
        m_log->WriteLine("entry delay: " + QString::number(m_delay.heldCount()) +
                         " held event(s) stay in the table until their time");
    }
    if (m_objectId >= 0 && m_db && m_db->acquired()) {
      m_log->WriteLine("GPRS Связь с объектом завершена");
      if (m_loginAt.isValid()) ConnectedObjects().loggedOut(m_objectId, m_loginAt);
      if (m_inConnectionMgr && ObjConnectionMGR().isPresent(m_objectId)) {
        // Runs only when this connection registered the object and the object is still present.
        // Then the disconnection event with code 656 is stored and the object is added to the
        // silence check.
        ObjConnectionMGR().remove(m_objectId);
        const QString c656 = BuildContactIdText(m_objectId, 656, 3, 0, 0);
        if (!MyRetry([&] { return m_db->addContactId(c656, 0, now(), comment(), {}, m_ip); },
                     [this] { return running(); }))
          m_log->WriteLine("disconnection event not stored: " + c656);
        m_db->silenceAdd(m_objectId, GprsObjectControlInUse.load());
      }
      if (m_objectId > 0 && m_inConnectionMgr &&
          !MyRetry([&] { return m_db->setObjectOnline(m_objectId, false); }, [this] { return running(); }))
        m_log->WriteLine("offline mark not written");
    }
  } catch (const std::exception& e) {
    m_log->WriteLine(QString("##### ___Ошибка___ :") + e.what());
  }
  // Runs whenever the database helper exists; an error during the release is only logged.
  if (m_db) {
    m_log->WriteLine("Освобождаем базу данных");
    try {
      m_db->release();
    } catch (const std::exception& e) {
      m_log->WriteLine(QString("Ошибка при освобождении базы данных:") + e.what());
    }
  }
  // The socket is closed only after the database has been released.
  m_socket->close();
  m_log->WriteLine("thread finished, ip addr: " + m_ip);
  // Sets the value back to -2, which the interface documents for after the connection ends.
  m_markedObject = -2;
}
