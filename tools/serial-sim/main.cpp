// serial-sim: plays serial devices towards the device stations of Gathex.
//   serial-sim (--pty | --port PATH [--speed 2400]) --mode MODE [options]
// Modes:
//   rs201    stdin lines "kind mark level object event group zone"; waits for the poll or ACK
//   rs200pn  stdin lines "kind type system object flags(hex)"; waits for the answer
//   rs202bs  stdin lines "kind type counter object code part zone level"
//   tracker  stdin lines sent as they are, each followed by CR LF
//   bus      --devices FIRST-LAST [--silent A,B] [--other A] [--noconfirm A]; stdin lines
//            "address payload" queue events; serves until stdin closes
//   cnord | pyronix  --answer ack|nak|esc|error|none; prints every message until stdin closes
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <atomic>
#include <chrono>

#include "gathex/serial/serialtext.h"
#include "tools/serial-sim/bussim.h"
#include "tools/serial-sim/consolesim.h"
#include "tools/serial-sim/radiosim.h"

namespace {
// Splits on spaces and skips empty parts. A token that is not a number in the given base becomes
// 0, but it still counts as a field.
QList<int> numbers(const QString& line, int base = 10) {
  QList<int> out;
  for (const QString& part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out << part.toInt(nullptr, base);
  return out;
}
// Comma-separated addresses for --silent, --other and --noconfirm. An unset option gives an empty
// list.
QList<int> addressList(const QString& text) {
  QList<int> out;
  for (const QString& a : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) out << a.toInt();
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("serial-sim"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Plays Altonika receivers, an RS-485 bus, a tracker "
                                                  "receiver or a C-Nord/Pyronix console."));
  parser.addHelpOption();
  const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Serial port path."), QStringLiteral("path"));
  const QCommandLineOption ptyOpt(QStringLiteral("pty"), QStringLiteral("Create a pseudo-terminal pair."));
  const QCommandLineOption speedOpt(QStringLiteral("speed"), QStringLiteral("Port speed."), QStringLiteral("bps"), QStringLiteral("2400"));
  const QCommandLineOption modeOpt(QStringLiteral("mode"), QStringLiteral("Device to play."), QStringLiteral("mode"));
  const QCommandLineOption devicesOpt(QStringLiteral("devices"), QStringLiteral("Bus addresses FIRST-LAST."), QStringLiteral("range"), QStringLiteral("1-10"));
  const QCommandLineOption silentOpt(QStringLiteral("silent"), QStringLiteral("Silent bus devices."), QStringLiteral("list"));
  const QCommandLineOption otherOpt(QStringLiteral("other"), QStringLiteral("Devices answering for another address."), QStringLiteral("list"));
  const QCommandLineOption noConfirmOpt(QStringLiteral("noconfirm"), QStringLiteral("Devices that never confirm deletions."), QStringLiteral("list"));
  const QCommandLineOption answerOpt(QStringLiteral("answer"), QStringLiteral("Console answer."), QStringLiteral("answer"), QStringLiteral("ack"));
  parser.addOptions({portOpt, ptyOpt, speedOpt, modeOpt, devicesOpt, silentOpt, otherOpt, noConfirmOpt, answerOpt});
  parser.process(app);

  // One line serves every mode, and its destructor closes it when main returns.
  TSimLine line;
  if (parser.isSet(ptyOpt)) {
    if (!line.createPty()) {
      std::fprintf(stderr, "cannot create a pseudo-terminal: %s\n", qPrintable(line.error()));
      return 1;
    }
    std::printf("station port: %s\n", qPrintable(line.slavePath()));
  } else if (parser.isSet(portOpt)) {
    if (!line.openPort(parser.value(portOpt), parser.value(speedOpt).toInt())) {
      std::fprintf(stderr, "cannot open the port: %s\n", qPrintable(line.error()));
      return 1;
    }
  } else {
    std::fprintf(stderr, "give --port PATH or --pty\n");
    return 2;
  }
  // Flushed so the station port path reaches a piped reader before the mode starts waiting on
  // stdin.
  std::fflush(stdout);
  const QString mode = parser.value(modeOpt);
  std::string text;
  // Reads one stdin line, trimmed. It returns false at the end of input, which ends the radio,
  // tracker and bus modes.
  auto nextLine = [&](QString* out) {
    if (!std::getline(std::cin, text)) return false;
    *out = QString::fromLocal8Bit(text.c_str()).trimmed();
    return true;
  };
  QString input;
  // Each line becomes one record, which is delivered and reported before the next line is read. A
  // line with too few fields is skipped without output.
  if (mode == QLatin1String("rs201") || mode == QLatin1String("rs200pn") || mode == QLatin1String("rs202bs")) {
    TRadioSim radio(line);
    while (nextLine(&input)) {
      QByteArray reply;
      bool answered = true;
      if (mode == QLatin1String("rs201")) {
        const QStringList f = input.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 7) continue;
        // The mark is the first character of the second field; the other fields are decimal.
        TRS201Record r{f[0].toInt(), f[1].at(0), f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt()};
        // Up to 3 sends, 3000 ms each. Kinds 0 and 1 wait for a poll.
        answered = radio.deliverRS201(r, 3000, 3, &reply);
      } else if (mode == QLatin1String("rs200pn")) {
        const QList<int> n = numbers(input);
        if (n.size() < 5) continue;
        // n only proves that five fields exist. The flags are re-read from the fifth field as hex,
        // so "1A" gives 26 where n[4] would be 0.
        TRS200PNRecord r{n[0], n[1], n[2], n[3], static_cast<quint16>(input.section(QLatin1Char(' '), 4, 4).toInt(nullptr, 16))};
        // Up to 3 sends, each waiting 5000 ms.
        answered = radio.deliverRS200PN(r, 5000, 3, &reply);
      } else {
        const QList<int> n = numbers(input);
        if (n.size() < 8) continue;
        // No reply is expected, so answered only means the write succeeded, and reply stays empty.
        answered = radio.sendRS202BS({n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]});
      }
      std::printf("%s  <- %s %s\n", qPrintable(input), answered ? "answered" : "no answer", qPrintable(VisibleText(reply)));
      std::fflush(stdout);
    }
    return 0;
  }
  if (mode == QLatin1String("tracker")) {
    while (nextLine(&input)) {
      // Empty lines are not sent; the others go as Latin-1 followed by CR LF.
      if (!input.isEmpty()) line.write(input.toLatin1() + "\r\n");
    }
    return 0;
  }
  if (mode == QLatin1String("bus")) {
    TBusSim bus(line);
    // For FIRST-LAST, "3-7" adds addresses 3 to 7. "5" has no second part, so value(1, ...) falls
    // back to the first part and adds only 5.
    const QStringList range = parser.value(devicesOpt).split(QLatin1Char('-'));
    for (int a = range.value(0).toInt(); a <= range.value(1, range.value(0)).toInt(); ++a) bus.addDevice(a);
    // Modes are applied after the range and in this order, so an address in both --silent and
    // --noconfirm ends up NoConfirm. An address outside the range is added.
    for (int a : addressList(parser.value(silentOpt))) bus.setMode(a, TBusSim::Mode::Silent);
    for (int a : addressList(parser.value(otherOpt))) bus.setMode(a, TBusSim::Mode::OtherAddress);
    for (int a : addressList(parser.value(noConfirmOpt))) bus.setMode(a, TBusSim::Mode::NoConfirm);
    // The bus answers on its own thread, while this loop only queues events.
    bus.start();
    while (nextLine(&input))
      if (!input.isEmpty()) bus.pushEvent(input.section(QLatin1Char(' '), 0, 0).toInt(), input.section(QLatin1Char(' '), 1));
    // bus was made after line, so it is destroyed first, and its thread is joined before the line
    // closes.
    return 0;
  }
  if (mode == QLatin1String("cnord") || mode == QLatin1String("pyronix")) {
    TConsoleSim console(line, mode == QLatin1String("cnord") ? TConsoleSim::Kind::CNord : TConsoleSim::Kind::Pyronix);
    const QString a = parser.value(answerOpt);
    // Any other value, including the default, answers ACK.
    console.setAnswer(a == QLatin1String("nak")     ? TConsoleSim::Answer::Nak
                      : a == QLatin1String("esc")   ? TConsoleSim::Answer::Esc
                      : a == QLatin1String("error") ? TConsoleSim::Answer::Error
                      : a == QLatin1String("none")  ? TConsoleSim::Answer::Silent
                                                    : TConsoleSim::Answer::Ack);
    console.start();
    // Messages are printed as they come; the end of stdin stops the console.
    std::atomic<bool> done{false};
    // Stdin is drained on its own thread because getline blocks. Its end sets done, while the main
    // thread keeps printing.
    std::thread reader([&] {
      std::string ignored;
      while (std::getline(std::cin, ignored)) {}
      done = true;
    });
    // received() returns every message so far, and shown counts those already printed, so each
    // message appears once.
    int shown = 0;
    while (!done) {
      const QList<QByteArray> got = console.received();
      for (; shown < got.size(); ++shown) std::printf("%s\n", qPrintable(VisibleText(got[shown])));
      std::fflush(stdout);
      // Polled every 100 ms, so a message may be shown up to that much later.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    reader.join();
    return 0;
  }
  // An unknown mode exits with 2, the same as a missing port.
  std::fprintf(stderr, "unknown --mode %s\n", qPrintable(mode));
  return 2;
}
