/*
 * Runs the calling side of a modem test. TDialEmulator::run loops until terminated: it waits for
 * the network and calls beforeDial, then dials the configured phone with ATD. On CONNECT it counts
 * the call, hands it to the subclass's connected(), and hangs up with aDisconnect. A failed dial
 * is hung up the same way, and every attempt is followed by m_pauseMs. TemulatorDigialAdemco sends
 * its four configured messages, each needing a ">>>" reply before the next is sent.
 * TemulatorNAVIgard sets the bearer service before dialling and sends NgTestMessage with a
 * per-call counter. An exception ends the loop, and it is logged between lines of hashes.
 */
#include "gathex/serial/dialemulator.h"

#include <exception>

#include "gathex/serial/comstationthread.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/log/logsettings.h"

namespace {

const QString kHashes = QString(56, QLatin1Char('#'));
constexpr int kDefaultPauseMs = 5000;
constexpr int kNgSegments = 10;

// True when the modem answers the command with CONNECT or CONNECT 9600 within timeoutMs. What the
// modem said is left in reply, and run logs it in both outcomes.
bool dataCallConnected(const TStopSignal& stop, TLogger& log, QSerialPort* port, const QByteArray& command,
                       int timeoutMs, QByteArray& reply) {
  return wait_CommandResult_New(stop, command, QByteArrayLiteral("CONNECT"), QByteArrayLiteral("CONNECT 9600"), log,
                                port, true, reply, timeoutMs, QByteArrayLiteral("EEERROR"),
                                QByteArrayLiteral("EERROR"), QByteArrayLiteral("ERROR"),
                                QByteArrayLiteral("NO CARRIER"));
}

}  // namespace

QByteArray NgTestMessage(int counter) {
  // The counter is padded to at least three digits without being cut off: 7 gives "007" and 1234
  // stays "1234".
  const QByteArray n = QByteArray::number(counter).rightJustified(3, '0');
  QByteArray out;
  for (int i = 0; i < kNgSegments; ++i) {
    // The literal is split after the 0xEF bytes so that the hex escape does not swallow the digits
    // "0050E130" that follow it.
    out += "\xEF\xEF" "0050E130" + n + "00\xEF";
    // Only the tenth segment gets the closing 0xEE byte.
    if (i == kNgSegments - 1) out += '\xEE';
  }
  return out;
}

TDialEmulator::TDialEmulator(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TStationThread(serverStop, parent), m_settings(settings) {
  m_phone = settings.values.text(QStringLiteral("Phone")).trimmed();
  bool ok = false;
  // Edit7 holds the pause between calls in milliseconds. Text that is not a number, and values of
  // zero or less, fall back to 5000.
  const int pause = settings.values.text(QStringLiteral("Edit7")).trimmed().toInt(&ok);
  m_pauseMs = ok && pause > 0 ? pause : kDefaultPauseMs;
  // The log file is named from the port and the current time, so each emulator instance writes its
  // own log.
  m_log = std::make_unique<TLogger>(TComStationThread::StationLogPath(settings.comm.port, LogNow()), LogNow());
}

TDialEmulator::~TDialEmulator() { endThread(); }

TModemLine TDialEmulator::line() {
  // A new TModemLine is built for each use, so a change made through setModemTimings before start
  // is picked up.
  return TModemLine{m_port, m_settings.comm, *m_log, stopSignal(), {}, m_timings};
}

void TDialEmulator::run() {
  try {
    while (!Terminated()) {
      TModemLine l = line();
      // If the network wait fails, the loop starts over at once with no pause.
      if (!WaitForNet(l, true, nullptr, false, true)) continue;
      beforeDial();
      m_log->WriteLine(QStringLiteral("Телефон: ") + m_phone);
      QByteArray reply;
      if (dataCallConnected(stopSignal(), *m_log, m_port.get(), "ATD " + m_phone.toLatin1(), m_connectMs, reply)) {
        m_log->WriteLine(VisibleText(reply));
        // m_calls counts only calls that reached CONNECT.
        ++m_calls;
        connected();
        TModemLine h = line();
        aDisconnect(true, h);
      } else {
        m_log->WriteLine(VisibleText(reply));
        TModemLine h = line();
        aDisconnect(false, h);
      }
      // The pause follows every attempt, connected or not.
      pause(m_pauseMs);
    }
  } catch (const std::exception& e) {
    m_log->WriteLine(kHashes);
    m_log->WriteLine(QStringLiteral("!!! Ошибка (") + errorSource() + QStringLiteral("): ") +
                     OneLine(QString::fromUtf8(e.what())));
    m_log->WriteLine(kHashes);
  }
  // The port is freed after the loop, whether the loop ended by termination or by an exception.
  FreeComport(m_port);
  m_log->WriteLine(QStringLiteral("Поток завершил работу"));
}

TemulatorDigialAdemco::TemulatorDigialAdemco(const TStationSettings& settings, const TStopSignal* serverStop,
                                             QObject* parent)
    : TDialEmulator(settings, serverStop, parent) {
  // Edit1 to Edit4 are read trimmed. An empty field stays in the list and goes out as just "<<<".
  for (int i = 1; i <= 4; ++i) m_messages << settings.values.text(QStringLiteral("Edit%1").arg(i)).trimmed();
}

void TemulatorDigialAdemco::connected() {
  log().WriteLine(QStringLiteral("{ BEGIN: Цикл после ATD... } Установлено модемное соединение"));
  bool acknowledged = true;
  // The first message left without acknowledgement ends the loop, so the messages after it are not
  // sent on this call.
  for (int i = 0; i < m_messages.size() && acknowledged && !Terminated(); ++i) {
    log().WriteLine(QStringLiteral("--- 1 --->"));
    QByteArray reply;
    // Each message goes out with "<<<" appended, and the wait is for the station's ">>>".
    acknowledged = wait_CommandResult_New(stopSignal(), m_messages[i].toLatin1() + "<<<", QByteArrayLiteral(">>>"),
                                          {}, log(), m_port.get(), true, reply, m_ackMs,
                                          QByteArrayLiteral("EEERROR"), QByteArrayLiteral("EERROR"),
                                          QByteArrayLiteral("ERROR"), QByteArrayLiteral("NO CARRIER"));
    log().WriteLine(VisibleText(reply));
    log().WriteLine(QStringLiteral("--- 2 --->"));
  }
  log().WriteLine(QStringLiteral("{ END: Цикл после ATD... }"));
}

TemulatorNAVIgard::TemulatorNAVIgard(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TDialEmulator(settings, serverStop, parent) {}

void TemulatorNAVIgard::beforeDial() {
  QByteArray reply;
  // The result is not checked, and the dial goes ahead even if the modem rejected the bearer
  // setting.
  wait_CommandResult_New(stopSignal(), QByteArrayLiteral("AT+CBST=71,0,1"), QByteArrayLiteral("OK"), {}, log(),
                         m_port.get(), true, reply, m_timings.setupMs, QByteArrayLiteral("EEERROR"),
                         QByteArrayLiteral("EERROR"), QByteArrayLiteral("ERROR"), QByteArrayLiteral("NO CARRIER"));
  if (!reply.isEmpty()) log().WriteLine(VisibleText(reply));
}

void TemulatorNAVIgard::connected() {
  QByteArray rest;
  // This collects what remains of the connect line, up to "9600", and logs it before the test
  // message goes out.
  Wait_Data_New(stopSignal(), QByteArrayLiteral("9600"), {}, QByteArrayLiteral("ERROR"), log(), m_port.get(), rest, 3);
  log().WriteLine(VisibleText(rest));
  log().WriteLine(QStringLiteral("{ BEGIN: Цикл после ATD... } Установлено модемное соединение"));
  // The counter rises only on connected calls, so the first connected call sends 001.
  ++m_counter;
  log().WriteLine(QStringLiteral(">>>") + QString::number(m_counter).rightJustified(3, QLatin1Char('0')));
  QByteArray reply;
  // The wait is up to 10000 ms for "000" in the answer, and its result is only logged.
  wait_CommandResult_New(stopSignal(), NgTestMessage(m_counter), QByteArrayLiteral("000"), {}, log(), m_port.get(),
                         true, reply, 10000, QByteArrayLiteral("EEERROR"));
  log().WriteLine(VisibleText(reply));
  log().WriteLine(QStringLiteral("{ END: Цикл после ATD... }"));
}
