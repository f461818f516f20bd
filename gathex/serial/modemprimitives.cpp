/*
 * Low-level GSM modem dialogue over a serial port, shared by the modem stations through a
 * TModemLine that bundles the station's port variable, settings, log, stop signal, sign-of-life
 * callback and timings. WaitForNet brings the modem into the network: a quick registration query
 * first, then a loop that reopens the port, power-cycles the modem (by RTS, or through PhoneOn for
 * Siemens) and repeats setup and query. aDisconnect hangs up, falling back to the escape sequence
 * and finally to switching the modem off by RTS. Every pause goes through the stop signal, so a
 * stopping station cuts the dialogues short.
 */
#include "gathex/serial/modemprimitives.h"

#include <algorithm>
#include <exception>

#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/log/logger.h"
#include "shared/thread/stopsignal.h"

namespace {

const QByteArray kOK = QByteArrayLiteral("OK");
const QByteArray kNever = QByteArrayLiteral("WAIT_MSEC");  // a success text no modem sends
const QString kHashes = QString(56, QLatin1Char('#'));

void callAlive(TModemLine& line) {
  if (line.alive) line.alive();
}

// false when the station must stop
bool pauseFor(TModemLine& line, int ms) { return !line.stop.waitFor(ms); }

// A port whose device vanished counts as closed: it has to be opened again.
bool portOpen(const TModemLine& line) { return line.port && line.port->isOpen() && !PortLost(*line.port); }

// Closes the port and opens it again at the given speed without flow control, keeping the
// configured data bits, stop bits and parity; PhoneOn ignores the result and carries on.
bool reopen(TModemLine& line, const QString& speed) {
  FreeComport(line.port);
  return OpenComport(line.port, line.comm.port, speed, QSerialPort::NoFlowControl, line.log, line.comm.dataBits,
                     line.comm.stopBits, line.comm.parity);
}

// AT+CNMI=0 then AT+CREG?; the reply of the registration query.
QByteArray queryRegistration(TModemLine& line, int timeoutMs, const QByteArray& ok1, const QByteArray& ok2) {
  QByteArray reply;
  // The result of AT+CNMI=0 is ignored. Both waits share one buffer, and what it holds after the
  // second wait is returned, so callers judge registration from the text, not from the wait's
  // result.
  wait_CommandResult_New(line.stop, QByteArrayLiteral("AT+CNMI=0"), kOK, {}, line.log, line.port.get(), true, reply,
                         line.timings.cnmiMs);
  // ok1 and ok2 are the texts accepted as success; the three ERROR variants are passed as failure
  // texts.
  wait_CommandResult_New(line.stop, QByteArrayLiteral("AT+CREG?"), ok1, ok2, line.log, line.port.get(), true, reply,
                         timeoutMs, QByteArrayLiteral("EEERROR"), QByteArrayLiteral("EERROR"),
                         QByteArrayLiteral("ERROR"));
  return reply;
}

void waitOk(TModemLine& line, int ms) {
  QByteArray reply;
  Wait_Data_New(line.stop, kOK, {}, {}, line.log, line.port.get(), reply, ms);
}

}  // namespace

TModemTimings TModemTimings::divided(int divisor) const {
  TModemTimings t = *this;
  // A divisor of 1, zero or below returns the values unchanged, which also keeps division by zero
  // out.
  if (divisor <= 1) return t;
  for (int* v : {&t.cnmiMs, &t.quickCregMs, &t.quickPauseMs, &t.okAfterCregMs, &t.reopenPauseMs, &t.rtsOffMs,
                 &t.callReadyMs, &t.setupMs, &t.cregMs, &t.lateOutputMs, &t.siemensAnswerMs, &t.siemensShortMs,
                 &t.siemensLongPauseMs, &t.siemensRtsPauseMs, &t.siemensRtsShortMs, &t.siemensFinalPauseMs,
                 &t.siemensSettleMs, &t.hangUpMs, &t.escapeGuardMs, &t.escapeMs, &t.retryPauseMs,
                 &t.switchOffMs, &t.smsCommandMs, &t.smsPromptMs, &t.smsSendMs, &t.smsSentPauseMs,
                 &t.smsIdlePauseMs, &t.smsOffPauseMs, &t.jobFailPauseMs, &t.smsListMs, &t.smsDeleteMs,
                 &t.ringWaitMs, &t.clccMs, &t.answerMs, &t.onLineMs, &t.receiverWaitMs})
    *v = std::max(1, *v / divisor);
  return t;
}

bool CregHomeRegistered(const QByteArray& reply) {
  const QByteArray text = reply.trimmed().toUpper();
  const int at = text.indexOf("+CREG:");
  if (at < 0) return false;
  // Skips the six characters of "+CREG:" and one more, the space after the colon. Example: "+CREG:
  // 0,1\r\nOK" leaves "0,1\r\nOK", which is cut at the CR to "0,1". The text after the comma is
  // "1", so the result is true; "+CREG: 0,5" gives "5" and false.
  QByteArray rest = text.mid(at + 6 + 1);
  // Cuts at the first CR, or at the first LF when there is no CR; the next step then cuts at an LF
  // that comes before the CR.
  const int end = rest.indexOf('\r') >= 0 ? rest.indexOf('\r') : rest.indexOf('\n');
  if (end >= 0) rest.truncate(end);
  if (const int lf = rest.indexOf('\n'); lf >= 0) rest.truncate(lf);
  rest.replace(" ", "");
  const int comma = rest.indexOf(',');
  return comma >= 0 && rest.mid(comma + 1) == "1";
}

bool ModemCommand(TModemLine& line, const QByteArray& command, int timeoutMs, QByteArray* reply) {
  QByteArray r;
  const bool ok = wait_CommandResult_New(line.stop, command, kOK, {}, line.log, line.port.get(), true, r, timeoutMs,
                                         QByteArrayLiteral("ERROR"));
  if (reply) *reply = r;
  return ok;
}

bool WaitForNet(TModemLine& line, bool repeat, int* state, bool siemens, bool strict) {
  const QString title = QStringLiteral("WaitForNet - Ожидание регистрации в сети");
  // The state stays unknown only if an exception comes before the port check; from there on it is
  // at least not registered.
  int st = kNetUnknown;
  bool registered = false;
  const TModemTimings& t = line.timings;
  try {
    if (!portOpen(line)) line.log.WriteLine(QStringLiteral(" *** Судя по всему COM порт закрыт"));
    line.log.WriteLine(QStringLiteral("BEGIN: ") + title);
    st = kNetNotRegistered;
    // Quick check: a modem that is already registered needs nothing more.
    for (int attempt = 0; attempt < 2 && portOpen(line) && !line.stop.isRaised(); ++attempt) {
      const QByteArray reply =
          queryRegistration(line, t.quickCregMs, QByteArrayLiteral("+CREG: 0,1"), QByteArrayLiteral("+CREG: 0, 1"));
      registered = CregHomeRegistered(reply);
      callAlive(line);
      if (registered) break;
      if (attempt == 0 && !pauseFor(line, t.quickPauseMs)) break;
    }
    if (registered) {
      st = kNetRegistered;
      waitOk(line, t.okAfterCregMs);
      callAlive(line);
      line.log.WriteLine(QStringLiteral("COM порт открыт и модем в сети"));
    }
    // Recovery: power the modem down and up, set it up and ask again.
    while (!registered && !line.stop.isRaised()) {
      // Reopens until the port opens or the station stops. The pause result is ignored because the
      // loop condition checks the stop itself.
      while (!portOpen(line) && !line.stop.isRaised()) {
        if (OpenComport(line.port, line.comm, line.log)) break;
        pauseFor(line, t.reopenPauseMs);
      }
      if (line.stop.isRaised()) break;
      if (siemens) {
        PhoneOn(line);
      } else {
        // RTS low for rtsOffMs and then high again power-cycles the modem; a missing "Call Ready"
        // is only logged, and the setup goes on.
        ClrRTS(line.port.get(), line.log);
        if (!pauseFor(line, t.rtsOffMs)) break;
        SetRTS(line.port.get(), line.log);
        QByteArray reply;
        if (!Wait_Data_New(line.stop, QByteArrayLiteral("Call Ready"), {}, {}, line.log, line.port.get(), reply,
                           t.callReadyMs))
          line.log.WriteLine(QStringLiteral("Возможно модем не подключен!"));
      }
      // Up to six setup-and-query attempts per recovery pass, each ending early on registration, a
      // stop or a closed port.
      for (int attempt = 0; attempt < 6 && !registered && !line.stop.isRaised() && portOpen(line); ++attempt) {
        line.log.WriteLine(QStringLiteral("->") + QString::number(attempt));
        for (const QByteArray& cmd :
             {QByteArrayLiteral("ATE0"), QByteArrayLiteral("ATZ"), QByteArrayLiteral("AT+CBST=7,0,1")}) {
          QByteArray reply;
          wait_CommandResult_New(line.stop, cmd, kOK, {}, line.log, line.port.get(), true, reply, t.setupMs);
          callAlive(line);
        }
        const QByteArray reply = strict ? queryRegistration(line, t.cregMs, QByteArrayLiteral("+CREG: 0,1"),
                                                            QByteArrayLiteral("+CREG: 0, 1"))
                                        : queryRegistration(line, t.cregMs, QByteArrayLiteral("+CREG:"), {});
        if (strict) {
          // The recovery check reads the raw reply. Strict needs exactly "+CREG: 0,1" or "+CREG:
          // 0, 1", so a roaming "+CREG: 0,5" fails it, while non-strict accepts any "+CREG:"
          // answer, that one included.
          registered = reply.contains("+CREG: 0,1") || reply.contains("+CREG: 0, 1");
        } else {
          registered = reply.contains("+CREG:");
        }
        st = registered ? kNetRegistered : kNetNotRegistered;
        callAlive(line);
        waitOk(line, t.okAfterCregMs);
        QByteArray late;
        // Because the awaited text never arrives, this always runs the full lateOutputMs, reading
        // off output the modem sends late before the next attempt.
        Wait_Data_New(line.stop, kNever, {}, {}, line.log, line.port.get(), late, t.lateOutputMs);
        callAlive(line);
      }
      // Without repeat, one recovery pass is all. With it, the outer loop power-cycles again until
      // the modem registers or the station stops.
      if (!repeat && !registered) {
        line.log.WriteLine(QStringLiteral("END2: ") + title);
        if (state) *state = st;
        return false;
      }
    }
  } catch (const std::exception& e) {
    line.log.WriteErrorFrom(OneLine(QString::fromUtf8(e.what())), QStringLiteral("aWaitForNet_New"));
    if (state) *state = st;
    return false;
  }
  line.log.WriteLine(QStringLiteral("END: ") + title);
  if (state) *state = st;
  return registered;
}

bool PhoneOn(TModemLine& line) {
  const QString title = QStringLiteral("PhoneOn - Включение телефона");
  const TModemTimings& t = line.timings;
  line.log.WriteLine(QStringLiteral("BEGIN: ") + title);
  bool result = false;
  auto send = [&](const QByteArray& bytes, int ms) {
    QByteArray reply;
    wait_CommandResult_New(line.stop, bytes, kOK, {}, line.log, line.port.get(), true, reply, ms);
    callAlive(line);
  };
  try {
    // The do-while(false) lets a stop during any pause break out with result false; only reaching
    // the end sets true. The speeds alternate between 19200 and 57600, and every send's result is
    // ignored.
    do {
      reopen(line, QStringLiteral("19200"));
      send(QByteArrayLiteral("AT^SMSO"), t.siemensAnswerMs);
      reopen(line, QStringLiteral("57600"));
      send(QByteArrayLiteral("AT^SMSO\r\n"), t.siemensAnswerMs);
      if (!pauseFor(line, t.siemensLongPauseMs)) break;
      ClrRTS(line.port.get(), line.log);
      if (!pauseFor(line, t.siemensRtsPauseMs)) break;
      SetRTS(line.port.get(), line.log);
      if (!pauseFor(line, t.siemensRtsPauseMs)) break;
      ClrRTS(line.port.get(), line.log);
      if (!pauseFor(line, t.siemensRtsShortMs)) break;
      reopen(line, QStringLiteral("57600"));
      send(QByteArray("\x05\x02\x07\x06\x0C", 5), t.siemensShortMs);
      if (!pauseFor(line, t.siemensLongPauseMs)) break;
      reopen(line, QStringLiteral("19200"));
      send(QByteArrayLiteral("at^sqwe=1\r\n"), t.siemensShortMs);
      reopen(line, QStringLiteral("57600"));
      send(QByteArray("\x05\x02\x07\x06\x01", 5), t.siemensShortMs);
      send(QByteArray("\x06\x0A\x0C" "at^sqwe=2\x0D", 13), t.siemensShortMs);
      send(QByteArray("\x05\x01\x04=", 4), t.siemensShortMs);
      if (!pauseFor(line, t.siemensFinalPauseMs)) break;
      reopen(line, line.comm.speed);
      SetRTS(line.port.get(), line.log);
      if (!pauseFor(line, t.siemensSettleMs)) break;
      result = true;
    } while (false);
  } catch (const std::exception& e) {
    line.log.WriteErrorFrom(OneLine(QString::fromUtf8(e.what())), QStringLiteral("PhoneOn"));
    result = false;
  }
  line.log.WriteLine(QStringLiteral("END: ") + title);
  return result;
}

bool aDisconnect(bool connected, TModemLine& line) {
  const QString title = QStringLiteral("aDisconnect - Отключение");
  const TModemTimings& t = line.timings;
  line.log.WriteLine(QStringLiteral("BEGIN: ") + title);
  bool done = false;
  QByteArray reply;
  // When not connected, a plain ATH is tried first. When connected, or when that ATH fails, the
  // escape attempts follow.
  if (!connected) {
    done = wait_CommandResult_New(line.stop, QByteArrayLiteral("ATH\r"), kOK, {}, line.log, line.port.get(), false,
                                  reply, t.hangUpMs, QByteArrayLiteral("ERROR4"), QByteArrayLiteral("ERROR3"),
                                  QByteArrayLiteral("EERROR"), QByteArrayLiteral("ERROR"));
    line.log.WriteLine(done ? QStringLiteral("Успешно прервали связь с первой попытки")
                            : QStringLiteral("Первая попытка отключиться не удалась"));
  }
  // Up to two escape attempts, the second after retryPauseMs. Each keeps escapeGuardMs of quiet
  // before "+++" and then sends ATH.
  for (int attempt = 0; attempt < 2 && !done && !line.stop.isRaised(); ++attempt) {
    if (attempt > 0 && !pauseFor(line, t.retryPauseMs)) break;
    if (!pauseFor(line, t.escapeGuardMs)) break;
    const bool escaped = wait_CommandResult_New(line.stop, QByteArrayLiteral("+++"), kOK, {}, line.log,
                                                line.port.get(), false, reply, t.escapeMs, QByteArrayLiteral("BUSY"),
                                                QByteArrayLiteral("ERROR"));
    // Only the ATH answer decides success; whether "+++" got OK just picks the log message.
    done = wait_CommandResult_New(line.stop, QByteArrayLiteral("ATH\r"), kOK, {}, line.log, line.port.get(), false,
                                  reply, t.escapeMs, QByteArrayLiteral("ERROR4"), QByteArrayLiteral("ERROR3"),
                                  QByteArrayLiteral("EERROR"), QByteArrayLiteral("ERROR"));
    if (done)
      line.log.WriteLine(escaped ? QStringLiteral("Успешно прервали связь из цифры")
                                 : QStringLiteral("Успешно прервали связь, но цифры не было"));
  }
  if (!done && line.stop.isRaised()) {
    // The station is stopping: the call was not refused, the wait was cut short.
    line.log.WriteLine(QStringLiteral("Отключение прервано остановкой потока"));
  } else if (!done) {
    line.log.WriteLine(kHashes);
    line.log.WriteLine(QStringLiteral("!!! Ошибка (aDisconnect): Выключаем модем, так как не смогли прервать связь"));
    line.log.WriteLine(kHashes);
    // Dropping RTS for switchOffMs switches the modem off, and the result stays false.
    ClrRTS(line.port.get(), line.log);
    pauseFor(line, t.switchOffMs);
  }
  line.log.WriteLine(QStringLiteral("END: ") + title);
  return done;
}
