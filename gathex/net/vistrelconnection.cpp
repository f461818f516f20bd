/*
 * Serves one first-generation Vistrel terminal on its own thread. run sends READY, then
 * loggedInSteps reads the object code and password, checks them against the database, stores a
 * connection event and reads the firmware build and both ring pointers. After that, mainLoop
 * reads, stores and acknowledges each record between the pointers and waits for a new top. Every
 * exchange goes through aSendInetCommandWithResultControl, which repeats aSendInetCommand until
 * VistrelReplyFits accepts a reply. m_connected is cleared by any failure, or by requestClose from
 * another thread, and every loop checks it.
 */
#include "gathex/net/vistrelconnection.h"

#include "gathex/health/metrics.h"

#include <QThread>

#include "gathex/intake/contactid.h"
#include "gathex/periodic/gprssilence.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/core/messageids.h"
#include "gathex/core/serverstate.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/net/loginthrottle.h"
#include "gathex/net/terminaldb.h"
#include "gathex/net/terminalerrors.h"
#include "gathex/net/termsocket.h"
#include "gathex/net/v5protocol.h"
#include "shared/db/dbmanager.h"
#include "shared/db/statements.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

namespace {
const char* const kReadFailed = "Не смогли прочитать запись из истории, отключаемся";
// The time given to every history record stored by store; the record's own content supplies no
// time.
const QDateTime kHistoryDate(QDate(2007, 1, 1), QTime(0, 0));
}  // namespace

TVistrelConnection::TVistrelConnection(int fd, const TVistrelSettings& settings, int runningNumber)
    : m_settings(settings), m_number(runningNumber) {
  // The socket is given running() as its check, so a raised stop signal can end a blocked read
  // with Read::Stopped.
  m_socket = std::make_unique<TTermSocket>(fd, [this] { return running(); });
  // A longer reply comes back as TooLong, and aSendInetCommand then ends the connection.
  m_socket->setMaxLine(1024);
  m_socket->setSendTimeout(m_settings.timeouts.sendTimeoutMs);
}

TVistrelConnection::~TVistrelConnection() = default;

bool TVistrelConnection::running() const {
  return !TerminalStop(m_settings.stop).isRaised();
}

// m_connected covers protocol failures and requestClose, while isOpen reflects the socket itself;
// both must hold.
bool TVistrelConnection::connected() const { return m_connected && m_socket->isOpen(); }

void TVistrelConnection::requestClose() {
  // Called from another thread: the atomic flag ends every loop at its next check, and the socket
  // is shut down so the thread is not left waiting on it.
  m_connected = false;
  m_socket->shutdownNow();
}

QByteArray TVistrelConnection::aSendInetCommand(const QByteArray& command, bool secret) {
  m_log->WriteLine("BEGIN (aSendInetCommand): " + QString::fromLatin1(command));
  if (!command.isEmpty()) {
    QString error;
    // The command goes out followed by two CRLFs. A failed write clears m_connected, so the read
    // loop below never starts and the result is empty.
    if (!m_socket->writeAll(command + "\r\n\r\n", &error)) {
      WriteErrorBlock(*m_log, "!!! aSendInetCommand (1): ", error);
      m_connected = false;
    }
  }
  QByteArray reply;
  bool got = false;
  // Each try waits loginReadMs for "OK". A timeout just tries again, until vistrelReplyTries are
  // used up, the stop signal rises or the connection drops.
  for (int i = 0; i < m_settings.timeouts.vistrelReplyTries && running() && m_connected && !got; ++i) {
    QByteArray raw;
    const TTermSocket::Read r = m_socket->readUntil("OK", m_settings.timeouts.loginReadMs, &raw);
    if (r == TTermSocket::Read::Ok) {
      got = true;
      // Only the logged copy is masked; the real reply is still returned.
      const QByteArray shown = secret ? MaskedSecret(raw).toLatin1() : raw;
      m_log->WriteLine("Получили: #" + VisibleControls(shown) + "#");
      m_log->WriteLine(QString::fromLatin1(shown) + "\r\nOK");
      reply = raw;
      // Line ends are removed so the reply compares as one line: "\r\n>0012\r\n" becomes ">0012".
      reply.replace("\r", "").replace("\n", "");
    } else if (r == TTermSocket::Read::TimedOut) {
      m_log->WriteLine("Ждем: " + QString::number(5 * (i + 1)));
    } else if (r != TTermSocket::Read::Stopped) {
      WriteErrorBlock(*m_log, "!!! aSendInetCommand (2): ",
                      r == TTermSocket::Read::TooLong ? "reply too long" : "connection closed");
      m_connected = false;
    }
  }
  m_log->WriteLine(got ? "Получили OK" : "нет OK");
  m_log->WriteLine("END (aSendInetCommand)");
  // A reply that was only line ends still counts as one.
  return got ? (reply.isEmpty() ? QByteArray(" ") : reply) : QByteArray();
}

TVistrelReply TVistrelConnection::aSendInetCommandWithResultControl(const QByteArray& command, Kind kind,
                                                                   bool echo, bool prompt, int attempts,
                                                                   int length, bool secret) {
  m_log->WriteLine("BEGIN (aSendInetCommandWithResultControl): " + QString::fromLatin1(command));
  TVistrelReply result;
  QByteArray reply;
  bool success = false;
  for (int i = 0; i < attempts && running() && connected() && !success; ++i) {
    // A command starting with '#' is never sent. For "#S", this only waits for what the terminal
    // sends on its own.
    reply = aSendInetCommand(command.startsWith('#') ? QByteArray() : command, secret);
    // The single space that marks a line-ends-only reply becomes empty again. VistrelReplyFits
    // rejects an empty reply, so such a reply uses up one attempt.
    if (reply == " ") reply.clear();
    m_log->WriteLine("Длина: " + QString::number(reply.size()));
    m_log->WriteLine(echo ? "Проверяем команду" : "Не проверяем команду");
    // VistrelReplyFits also strips the echo character from reply. The loop stops on the first fit,
    // so that stripped reply is what VistrelReplyResult reads.
    success = VistrelReplyFits(&reply, command, echo, length);
  }
  if (success) result = VistrelReplyResult(reply, kind, prompt);
  m_log->WriteLine("END (aSendInetCommandWithResultControl)");
  return result;
}

void TVistrelConnection::aFullDisconnectNew() {
  m_log->WriteLine("BEGIN (aFullDisconnectNew)");
  // Each step is logged so that a hang inside the disconnect shows where it stopped. Exceptions
  // are logged here and never leave run().
  try {
    m_log->WriteLine("->0");
    m_socket->clearInput();
    m_log->WriteLine("->1");
    m_socket->clearInput();
    m_log->WriteLine("->2");
    m_socket->close();
    m_log->WriteLine("->3");
    m_socket->clearInput();
    m_log->WriteLine("->4");
    m_socket->clearInput();
    m_log->WriteLine("->5");
    m_socket->close();
    m_log->WriteLine("->6");
  } catch (const std::exception& e) {
    WriteErrorBlock(*m_log, "!!! aFullDisconnectNew: ", e.what());
  }
  m_log->WriteLine("END (aFullDisconnectNew)");
}

void TVistrelConnection::run() {
  if (m_settings.keepAliveSec > 0) SetKeepAlive(m_socket->fd(), m_settings.keepAliveSec);
  m_ip = m_socket->peerAddress();
  // The label joins the accept time and the running number and names the log file. The log starts
  // in a shared folder and moves to the object's folder after log-in.
  m_label = "Vistrel-5RT1 " + ColonToPoint(QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm:ss")) +
            "(" + QString::number(m_number) + ")";
  m_log = std::make_unique<TLogger>(m_settings.logDir + "Vistrel5RT/0/" + m_label + ".txt");
  m_log->WriteLine("Начали работу IP адрес " + m_ip);
  m_log->WriteLine(m_settings.caption);
  try {
    // READY goes first. If that write fails, the dialogue is skipped, but the cleanup below still
    // runs.
    if (running() && m_socket->writeAll("READY\r\n")) loggedInSteps();
  } catch (const std::exception& e) {
    m_log->WriteLine(QString("##### ___Ошибка___ :") + e.what());
  }
  // The database slot is released before the socket is closed, however far the dialogue got.
  if (m_db) {
    m_log->WriteLine("Освобождаем базу данных");
    m_db->release();
    m_db.reset();
  }
  aFullDisconnectNew();
  m_log->WriteLine("Закончили работу IP адрес " + m_ip);
  // -2 means no object, both before log-in and after the end.
  m_objectId = -2;
}

// Steps from the object code to the end of a logged-in connection. False when the connection
// ended before the log-in (nothing was stored for the object).
bool TVistrelConnection::loggedInSteps() {
  m_log->WriteLine("Запрашиваем номер объекта");
  // "+O" expects the prompt plus four characters with no echo check: ">1234" fits and gives the
  // text "1234".
  const TVistrelReply code = aSendInetCommandWithResultControl("+O", Kind::String, false, true, 3, 5);
  if (!code.ok) {
    m_log->WriteLine("##### Не получили код объекта, отключаемся");
    return false;
  }
  const std::optional<int> id = ParseObjectCode(code.text);
  // An unreadable code is kept as -1 only for the log; TerminalObjectCodeAccepted makes the
  // decision.
  m_id = id.value_or(-1);
  m_log->WriteLine("Код объекта: " + QString::number(m_id));
  if (!TerminalObjectCodeAccepted(id)) {
    m_log->WriteLine("##### Неверный код объекта, отключаемся");
    return false;
  }
  m_log->WriteLine("Запрашиваем пароль");
  // Read with secret set, so only the password's length ever reaches the log.
  const TVistrelReply pass = aSendInetCommandWithResultControl("+N", Kind::String, false, true, 3, 9, true);
  if (!pass.ok) {
    m_log->WriteLine("##### Не получили пароль объекта, отключаемся");
    return false;
  }
  m_password = pass.text.trimmed();
  m_log->WriteLine("Пароль объекта: получен (" + QString::number(m_password.size()) + " знаков)");

  m_log->WriteLine("Создаем подключение к базе данных");
  // With no manager, m_db stays empty, and the connection ends just as it does after a failed
  // acquire.
  TDBManager* manager = m_settings.db ? m_settings.db : ProcessDBManager();
  if (manager) m_db = std::make_unique<TTerminalDb>(*manager, *m_log, m_settings.writer);
  if (!m_db || !dbStep([&] { return m_db->acquire(); })) {
    m_log->WriteLine("##### Не смогли создать соединение с базой данных, отключаемся");
    m_db.reset();
    return false;
  }
  // With auto-creation, the object is added with the password just received whenever the existence
  // check returns false. A failed lookup returns false as well.
  if (m_settings.autoCreateObjects && !dbStep([&] { return m_db->objectExists(m_id); }))
    dbStep([&] { return m_db->addObject(m_id, m_password); });
  m_log->WriteLine("Определение объекта по коду и паролю");
  // The pause for repeated wrong passwords from this IP comes before the check and is waited
  // through the stop signal.
  if (const int pause = LoginThrottle().delayMs(m_ip, QDateTime::currentDateTime()); pause > 0) {
    m_log->WriteLine("repeated wrong passwords from " + m_ip + ": password check after " +
                     QString::number(pause) + " ms");
    TerminalStop(m_settings.stop).waitFor(pause);
  }
  // With checkPassword off, any password passes. A database failure inside the check also returns
  // false, so it is counted against the IP and logged as a wrong password on the server object.
  if (m_settings.checkPassword && !dbStep([&] { return m_db->loginFromInternet(m_id, m_password); })) {
    m_log->WriteLine("##### Пароль не соответствует объекту, отключаемся");
    LoginThrottle().failed(m_ip, QDateTime::currentDateTime());
    dbStep([&] { return m_db->writeEvent(comment(), m_ip, kMsgWrongTerminalPassword, kServerObjectId); });
    return false;
  }
  LoginThrottle().succeeded(m_ip);
  // Only from here does objectId() report this object to other threads.
  m_objectId = m_id;
  m_log->MoveLog(m_settings.logDir + "Vistrel-5RT1/" + ObjectLogFolder(m_id) + "/" + m_label + ".txt");
  // storeStamp retries this event. Its counterpart 656 is stored at the end of this method, which
  // every path after log-in reaches.
  const QString c655 = BuildContactIdText(m_id, 655, 3, 0, 0);
  if (!storeStamp(c655)) m_log->WriteLine("connection event not stored: " + c655);
  // Paired with silenceAdd at the end of the method.
  m_db->silenceRemove(m_id);
  if (!dbStep([&] { return m_db->updateOnlineDate(m_id); })) m_log->WriteLine("online stamp not written");

  const TVistrelReply version = aSendInetCommandWithResultControl("+v", Kind::String, false, true, 3, 15);
  if (version.ok) {
    m_version = VistrelVersionBuild(version.text);
    dbStep([&] { return m_db->writeVersion(m_id, version.text); });
  }
  // A failed "+v" leaves m_version at 0, so no echo is checked. For builds above 23, each later
  // reply must start with the command's second character, which is then stripped.
  m_echo = m_version > 23;

  // "+p" and "+i" read the two ring pointers as four hex digits into m_p and m_r.
  const TVistrelReply p = aSendInetCommandWithResultControl("+p", Kind::Hex, m_echo, true, 3, 5);
  m_log->WriteLine(p.ok ? "Получили: Основной указатель" : "Не смогли получить: Основной указатель");
  const TVistrelReply r = aSendInetCommandWithResultControl("+i", Kind::Hex, m_echo, true, 3, 5);
  m_log->WriteLine(r.ok ? "Получили: Дополнительный указатель" : "Не смогли получить: Дополнительный указатель");
  // Without both pointers no record is read, but the disconnection event below is still stored.
  if (!p.ok || !r.ok) {
    m_log->WriteLine("##### Не смогли получить указатели, отключаемся");
  } else {
    m_p = p.number;
    m_r = r.number;
    m_log->WriteLine("Основной указатель: " + QString::number(m_p) + " (" + Hex4(m_p) + ")");
    m_log->WriteLine("Дополнительный указатель: " + QString::number(m_r) + " (" + Hex4(m_r) + ")");
    if (m_r == 3598) {
      historyCorrection();
    } else if (m_r != 0xFFFF || m_p > 32) {
      QString record;
      // A failed read clears m_connected. mainLoop is still called, but its loop condition ends it
      // at once.
      if (!readRecord(m_r, &record)) {
        m_log->WriteLine(kReadFailed);
        m_connected = false;
      } else if (VistrelRecordEmpty(record)) {
        m_log->WriteLine(QString(16, 'F'));
        historyCorrection();
      }
    }
    mainLoop();
  }
  m_log->WriteLine("GPRS Связь с объектом завершена");
  const QString c656 = BuildContactIdText(m_id, 656, 3, 0, 0);
  if (!storeStamp(c656)) m_log->WriteLine("disconnection event not stored: " + c656);
  // silenceAdd returns nothing, so the lambda returns true; dbStep is used only to keep a database
  // exception from escaping.
  dbStep([&] {
    m_db->silenceAdd(m_id);
    return true;
  });
  return true;
}

bool TVistrelConnection::dbStep(const std::function<bool()>& step) {
  try {
    // Only TTerminalError is caught here. Any other exception reaches run(), which logs it, and
    // the disconnection event is then never stored.
    return step();
  } catch (const TTerminalError& e) {
    // No connection to be had, or one past its error limit: the step failed, the dialogue goes on
    // to its end (a record not stored keeps its pointer).
    m_log->WriteLine("##### " + e.text());
    return false;
  }
}

bool TVistrelConnection::storeStamp(const QString& contactId) {
  const GxMetrics::TChannelScope channel(GxMetrics::Channel::Vistrel);
  // Connection and disconnection events must not be lost to a passing database fault.
  return MyRetry(
      [&] {
        return dbStep([&] {
          return m_db->addContactId(contactId, 0, QDateTime::currentDateTime(), comment(), QString(), m_ip);
        });
      },
      [this] { return running(); });
}

bool TVistrelConnection::readRecord(int number, QString* record) {
  // The record number goes out as four hex digits, so record 26 is read with "+r001A". A
  // 37-character reply is expected, with no prompt and no echo check even on builds that echo.
  const TVistrelReply rec = aSendInetCommandWithResultControl("+r" + Hex4(number).toLatin1(), Kind::String,
                                                              false, false, 3, 37);
  if (!rec.ok) return false;
  *record = rec.text;
  return true;
}

bool TVistrelConnection::store(const QString& record, int recordId) {
  // This is the same slice that VistrelRecordContactId takes.
  const QString contactId = record.mid(19, 16);
  const GxMetrics::TChannelScope channel(GxMetrics::Channel::Vistrel);
  bool stored = false;
  if (IsContactIdText(contactId)) {
    // recordId is the ring slot the record came from. Every history event gets kHistoryDate as its
    // time.
    stored = dbStep([&] { return m_db->addContactId(contactId, recordId, kHistoryDate, comment(), QString(), m_ip); });
  } else {
    // Kept as it came and passed over, so the terminal's memory never stalls on it.
    m_log->WriteLine("ВНИМАНИЕ Вистрел-5-RT1 GPRS: Сообщение не дешифрировано");
    stored = dbStep(
        [&] { return m_db->writeEvent(comment(), m_ip, kMsgUndecodableTerminalMessage, m_id, record.trimmed()); });
  }
  if (!stored)
    m_log->WriteLine("Запись не сохранена в БД: указатель не перемещаем, отключаемся");
  return stored;
}

// Reads each record after m_r up to the top, then waits for the terminal to announce a new top.
// Runs until a failure clears m_connected, the socket closes or the server stops.
void TVistrelConnection::mainLoop() {
  while (running() && m_connected && m_socket->isOpen()) {
    // Wraps the ring: an m_r of 0xFFFF becomes -1, so the next read is slot 0.
    if (m_r > 0xFFFE) m_r = -1;
    // When the top has wrapped below m_r, m_p is treated as 0xFFFF so that the records up to the
    // end of the ring are read first. The real top comes back from the next "#S", because m_p is
    // then above 65434.
    if (m_p < m_r) m_p = 0xFFFF;
    // Records m_r + 1 through m_p - 1 are pending: m_r 10 and m_p 13 read slots 11 and 12, then
    // wait.
    if (m_p - m_r >= 2) {
      QString record;
      if (!readRecord(m_r + 1, &record)) {
        m_log->WriteLine(kReadFailed);
        m_connected = false;
        break;
      }
      if (!store(record, m_r + 1)) {
        // The pointer stays: the record is read again on the next connection.
        m_connected = false;
        break;
      }
      // The terminal's read pointer moves only after the record is committed, so any failure
      // leaves it on the last stored record.
      const TVistrelReply moved = aSendInetCommandWithResultControl("+i" + Hex4(m_r + 1).toLatin1(), Kind::Hex,
                                                                    m_echo, true, 3, 5);
      if (!moved.ok) {
        m_log->WriteLine("Не смогли переместить второй указатель, отключаемся");
        m_connected = false;
        break;
      }
      m_log->WriteLine("Переместили второй указатель");
      m_log->WriteLine("Указатель: " + QString::number(moved.number) + " (" + Hex4(moved.number) + ")");
      m_r = m_r + 1;
      continue;
    }
    // With nothing pending, this waits up to six attempts for the "#S" announcement of a new top.
    // Each announcement also refreshes the online stamp.
    const TVistrelReply top = aSendInetCommandWithResultControl("#S", Kind::String, m_echo, true, 6, 7);
    if (!top.ok) {
      m_log->WriteLine("Истекло время ожидания вершины, отключаемся");
      m_connected = false;
      break;
    }
    dbStep([&] { return m_db->updateOnlineDate(m_id); });
    const std::optional<int> announced = VistrelTopPointer(top.text);
    if (!announced) {
      m_log->WriteLine("Не смогли преобразовать указатель, отключаемся");
      m_connected = false;
      break;
    }
    const int t = *announced;
    if (t != m_p) {
      // A new top is taken unless it is 0 while m_p is at most 65434. In that case the current m_p
      // is written back to the terminal with "+p" and kept.
      if (t != 0 || m_p > 65434) {
        m_p = t;
      } else {
        m_log->WriteLine(QString(34, '!'));
        m_log->WriteLine("Пробую переписать указатель");
        const TVistrelReply w = aSendInetCommandWithResultControl("+p" + Hex4(m_p).toLatin1(), Kind::Hex,
                                                                  m_echo, true, 3, 5);
        m_log->WriteLine(w.ok ? "Успешно переписал указатель" : "Не удалось переписать указатель!!!!!!!!!!!!!!!!!!!!!!!!");
      }
      m_log->WriteLine("Первый указатель: " + QString::number(m_p) + " (" + Hex4(m_p) + ")");
    }
  }
}

// Finds where reading should resume. It looks for the object's last stored event (from lastEvent)
// in up to 26 slots below m_p. Otherwise it resumes just below the top, so nothing already there
// is read. Either way, m_r is then written to the terminal with "+i".
void TVistrelConnection::historyCorrection() {
  m_log->WriteLine("############## Попытка коррекции #################");
  int last = 0;
  if (dbStep([&] { return m_db->lastEvent(m_id, &last); })) {
    m_log->WriteLine("Нашел Contact ID в БД CID=" + QString::number(last));
    if (m_p == 0) {
      // With m_p at 0, mainLoop wraps this m_r to -1, sees a gap of 1 and has nothing pending.
      m_r = 0xFFFF;
    } else {
      bool found = false;
      // With m_p at 30, slots 29 down to 4 are searched; the search never goes below slot 0.
      for (int n = m_p - 1; n >= 0 && n >= m_p - 26 && !found; --n) {
        QString record;
        if (!readRecord(n, &record)) {
          m_log->WriteLine(kReadFailed);
          m_connected = false;
          return;
        }
        if (VistrelRecordIsEvent(record, m_id, last)) {
          m_log->WriteLine("Нашли событие в памяти. Addr=" + QString::number(n) + " (" + Hex4(n) + ")");
          // The records after the found event, up to the top, will be read again by mainLoop.
          m_r = n;
          found = true;
        }
      }
      if (!found) m_r = (m_p - 1) & 0xFFFF;
    }
  } else {
    m_log->WriteLine("НЕ нашел указатель в БД");
    // The mask turns an m_p of 0 into 0xFFFF.
    m_r = (m_p - 1) & 0xFFFF;
  }
  // A failed record read ends the search without moving the terminal's pointer.
  if (!m_connected) return;
  const TVistrelReply moved = aSendInetCommandWithResultControl("+i" + Hex4(m_r).toLatin1(), Kind::Hex, m_echo,
                                                                true, 3, 5);
  if (moved.ok) {
    m_log->WriteLine("Переместили дополнительный указатель");
    m_log->WriteLine("Указатель: " + QString::number(moved.number) + " (" + Hex4(moved.number) + ")");
  } else {
    m_log->WriteLine("Не смогли переместить дополнительный указатель, отключаемся");
    m_connected = false;
  }
}
