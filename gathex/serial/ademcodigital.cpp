/*
 * Relays lines from a Sur-Gard receiver on one serial port to a monitoring program on a second
 * port in the Ademco 685 or MCDI format. The thread opens both ports, retrying once a second, then
 * repeats pass. Each pass waits for a DC4-terminated line, translates it with AdemcoOutputLine,
 * sends it and waits for the program's answer. Only after the program accepts does the receiver
 * get its ACK. Receiver-side traffic goes to m_log1 and program-side traffic to m_log2; markers
 * written by both appear in each.
 */
#include "gathex/serial/ademcodigital.h"

#include <exception>

#include "gathex/core/serverstate.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/log/logsettings.h"

namespace {

constexpr int kOpenRetryMs = 1000;
constexpr int kSurgardShortLine = 20;
constexpr int kSurgardStampedLine = 34;  // with the receiver's time stamp, which is not passed on
constexpr int kAfterAckMs = 300;
constexpr int kReceiverAnswerMs = 50;
const QString kHashes = QString(56, QLatin1Char('#'));

// Turns a device path into part of a file name: "/dev/ttyUSB0" becomes "_dev_ttyUSB0" and then,
// after the leading underscores are dropped, "dev_ttyUSB0".
QString portFileName(const QString& port) {
  QString name = port;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  while (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
  return name;
}

}  // namespace

// Fields sit at fixed positions of the 20-character line: rr at 1-2, account at 7-10, qualifier at
// 11, event at 12-14, group at 15-16 and zone at 17-19. For example, rr "01", account "1234", q
// "1", event "130", group "01" and zone "003" give "\n01 1234 18 1130 01 C003 \r" in the 685
// format.
QByteArray AdemcoOutputLine(const QString& surgardLine, int protocol, const QDateTime& now) {
  const QString line = surgardLine.left(kSurgardShortLine);
  if (line == kSurgardHeartbeat) return protocol == kAdemcoMCDI ? QByteArray("@\r") : QByteArray("\n00 OKAY @\r");
  // A line that is not exactly 20 characters or does not start with '5' yields an empty result,
  // which pass reports as an unsupported protocol.
  if (line.size() != kSurgardShortLine || !line.startsWith(QLatin1Char('5'))) return {};
  const QString rr = line.mid(1, 2);
  const QString account = line.mid(7, 4);
  const QString q = line.mid(11, 1);
  const QString event = line.mid(12, 3);
  const QString group = line.mid(15, 2);
  const QString zone = line.mid(17, 3);
  QString out;
  // MCDI puts the current time (hh:mm) and date (MM/dd) in front of the fields; 685 has no stamp
  // and prefixes the zone with 'C'.
  if (protocol == kAdemcoMCDI) {
    out = now.toString(QStringLiteral("hh:mm")) + QStringLiteral("  ") + now.toString(QStringLiteral("MM/dd")) +
          QStringLiteral("  ") + rr + QLatin1Char(' ') + account + QStringLiteral(" 18 ") + q + event + QLatin1Char(' ') +
          group + QLatin1Char(' ') + zone + QLatin1Char('\r');
  } else {
    out = QLatin1Char('\n') + rr + QLatin1Char(' ') + account + QStringLiteral(" 18 ") + q + event + QLatin1Char(' ') +
          group + QStringLiteral(" C") + zone + QStringLiteral(" \r");
  }
  return out.toLatin1();
}

TCommParams ConverterOutgoingPort(const TStationSettings& settings) {
  TCommParams p;
  const TPanelValues& v = settings.values;
  p.port = v.text(QStringLiteral("nCOM")).trimmed();
  p.speed = v.text(QStringLiteral("nSPEED"));
  p.dataBits = v.text(QStringLiteral("nBITS"));
  p.parity = v.text(QStringLiteral("nCHET"));
  p.stopBits = v.text(QStringLiteral("nSTOP"));
  return p;
}

int ConverterProtocol(const TStationSettings& settings) {
  return settings.values.checked(QStringLiteral("mMCDI")) ? kAdemcoMCDI : kAdemco685;
}

// For example, ports "/dev/ttyS0" and "/dev/ttyS1" with side 1 give RunLogDir() +
// "COM/dev_ttyS0-dev_ttyS1 - 1.txt".
QString TAdemcoDIGITAL::ConverterLogPath(const QString& in, const QString& out, int side) {
  return RunLogDir() + QStringLiteral("COM/") + portFileName(in) + QLatin1Char('-') + portFileName(out) +
         QStringLiteral(" - ") + QString::number(side) + QStringLiteral(".txt");
}

TAdemcoDIGITAL::TAdemcoDIGITAL(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TStationThread(serverStop, parent), m_settings(settings) {
  m_out = ConverterOutgoingPort(settings);
  m_protocol = ConverterProtocol(settings);
  // Both logs are opened in the constructor, so their file names are available through the
  // accessors before the thread runs.
  m_log1 = std::make_unique<TLogger>(ConverterLogPath(settings.comm.port, m_out.port, 1), LogNow());
  m_log2 = std::make_unique<TLogger>(ConverterLogPath(settings.comm.port, m_out.port, 2), LogNow());
}

TAdemcoDIGITAL::~TAdemcoDIGITAL() { endThread(); }

void TAdemcoDIGITAL::both(const QString& line) {
  m_log1->WriteLine(line);
  m_log2->WriteLine(line);
}

// The receiver port is opened first, then the program port. Each loop retries once a second until
// its port opens or the thread is terminated.
void TAdemcoDIGITAL::run() {
  try {
    while (!Terminated() && !OpenComport(m_in, m_settings.comm, *m_log1)) pause(kOpenRetryMs);
    while (!Terminated() && !OpenComport(m_outPort, m_out, *m_log2)) pause(kOpenRetryMs);
    while (!Terminated()) {
      // A port whose device went away is opened again; nothing is lost, the receiver repeats.
      if (PortLost(*m_in) || PortLost(*m_outPort)) {
        pause(kOpenRetryMs);
        if (PortLost(*m_in)) OpenComport(m_in, m_settings.comm, *m_log1);
        if (PortLost(*m_outPort)) OpenComport(m_outPort, m_out, *m_log2);
        continue;
      }
      pass();
    }
  } catch (const std::exception& e) {
    // An exception ends the loop. It is written to both logs between rows of hashes, and the code
    // below still frees both ports.
    for (TLogger* log : {m_log1.get(), m_log2.get()}) {
      log->WriteLine(kHashes);
      log->WriteLine(QStringLiteral("!!! Ошибка (AdemcoDIGITAL): ") + OneLine(QString::fromUtf8(e.what())));
      log->WriteLine(kHashes);
    }
  }
  FreeComport(m_in);
  FreeComport(m_outPort);
  both(QStringLiteral("Поток завершил работу"));
}

void TAdemcoDIGITAL::pass() {
  both(QStringLiteral("BEGIN: Ждем 32 секунды посылку от Surgard"));
  QByteArray received;
  QByteArray fromProgram;
  // Waits up to m_lineMs (32000 ms unless setWaits changed it) for a DC4-terminated line,
  // collecting into received and fromProgram. Whatever ends up in fromProgram is only logged.
  WaitOnTwoPorts(stopSignal(), QByteArray(1, kSurgardDC4), m_lineMs, received, m_outPort.get(), fromProgram,
                 m_in.get());
  if (!received.isEmpty()) m_log1->WriteLine(VisibleText(received));
  if (!fromProgram.isEmpty()) m_log2->WriteLine(VisibleText(fromProgram));
  both(QStringLiteral("END: Ждем 32 секунды посылку от Surgard"));
  if (Terminated()) return;

  const int dc4 = received.indexOf(kSurgardDC4);
  const QString line = QString::fromLatin1(dc4 >= 0 ? received.left(dc4) : received);
  // Only a line of 20 or 34 characters before DC4 goes on. A timeout, a missing DC4 or any other
  // length ends the pass without an acknowledgement, so the receiver sends the line again.
  if (dc4 < 0 || (line.size() != kSurgardShortLine && line.size() != kSurgardStampedLine)) {
    m_log1->WriteLine(QStringLiteral("Время ожидания строки от Surgard истекло"));
    return;
  }
  m_log1->WriteLine(QStringLiteral("Получили строку корректной длинны"));
  const QByteArray output = AdemcoOutputLine(line, m_protocol, QDateTime::currentDateTime());
  if (output.isEmpty()) {
    m_log1->WriteLine(QStringLiteral("Данный протокол не поддерживается, обратитесь к разработчику!"));
    // A line in another protocol is still acknowledged, so the receiver stops repeating a line
    // that can never be passed on.
    acknowledgeReceiver();
    return;
  }
  m_log1->WriteLine(QStringLiteral("Протокол Ademco ContacID"));
  m_log2->WriteLine(QStringLiteral("Отсылаем сообщение: ") + VisibleText(output));
  QByteArray reply;
  // Sends the line and waits up to m_programAckMs (2000 ms by default) for the program's answer.
  // accepted alone decides whether the receiver is acknowledged below.
  const bool accepted = wait_CommandResult_New(stopSignal(), output, QByteArray(1, kSurgardACK),
                                               QByteArrayLiteral("OKOK"), *m_log2, m_outPort.get(), false, reply,
                                               m_programAckMs, QByteArrayLiteral("EEERROR"));
  m_log2->WriteLine(VisibleText(reply));
  QByteArray after;
  // A further 300 ms collects anything the program sends after its answer, so it is logged in this
  // pass rather than turning up in the next wait.
  Wait_Data_New(stopSignal(), QByteArrayLiteral("S"), {}, {}, *m_log2, m_outPort.get(), after, kAfterAckMs);
  if (!after.isEmpty()) m_log2->WriteLine(VisibleText(after));
  if (accepted) {
    both(QStringLiteral("---> Программа приняла посылку"));
    acknowledgeReceiver();
  } else {
    // No acknowledgement upstream: the receiver repeats the line.
    both(QStringLiteral("---> Программа не приняла посылку"));
  }
}

void TAdemcoDIGITAL::acknowledgeReceiver() {
  m_log1->WriteLine(QStringLiteral("Даем пульту подтверждение, что посылка принята"));
  // The write waits up to one second to go out. The following 50 ms read only checks whether the
  // receiver echoes ACK, and the result is only logged.
  m_in->write(QByteArray(1, kSurgardACK));
  m_in->waitForBytesWritten(1000);
  QByteArray answer;
  Wait_Data_New(stopSignal(), QByteArrayLiteral("WAIT_MSEC"), {}, {}, *m_log1, m_in.get(), answer, kReceiverAnswerMs);
  if (answer.startsWith(kSurgardACK)) m_log1->WriteLine(QStringLiteral("Пульт вернул ответ на <$06>"));
}
