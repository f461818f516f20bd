// receiver-sim: plays a Sur-Gard receiver towards a station of Gathex.
//   receiver-sim --port /dev/ttyUSB0 [--speed 19200] [--file lines.txt] [--timeout 5000] [--repeat 3]
//   receiver-sim --pty [--file lines.txt]      creates a pseudo-terminal pair and prints its path
// Lines come from the file, or from standard input when no file is given (one line each; an
// empty line is skipped). Every acknowledgement (or its absence) is printed.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "gathex/serial/serialtext.h"
#include "tools/receiver-sim/receiversim.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("receiver-sim"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Plays a Sur-Gard receiver on a serial line."));
  parser.addHelpOption();
  const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Serial port path."), QStringLiteral("path"));
  const QCommandLineOption ptyOpt(QStringLiteral("pty"), QStringLiteral("Create a pseudo-terminal pair."));
  const QCommandLineOption speedOpt(QStringLiteral("speed"), QStringLiteral("Port speed."), QStringLiteral("bps"), QStringLiteral("19200"));
  const QCommandLineOption fileOpt(QStringLiteral("file"), QStringLiteral("File of lines to send."), QStringLiteral("file"));
  const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("Wait for ACK, ms."), QStringLiteral("ms"), QStringLiteral("5000"));
  const QCommandLineOption repeatOpt(QStringLiteral("repeat"), QStringLiteral("Sends of an unacknowledged line."), QStringLiteral("n"), QStringLiteral("3"));
  parser.addOptions({portOpt, ptyOpt, speedOpt, fileOpt, timeoutOpt, repeatOpt});
  parser.process(app);

  TReceiverSim sim;
  if (parser.isSet(ptyOpt)) {
    if (!sim.createPty()) {
      std::fprintf(stderr, "cannot create a pseudo-terminal: %s\n", qPrintable(sim.error()));
      return 1;
    }
    std::printf("station port: %s\n", qPrintable(sim.slavePath()));
  } else if (parser.isSet(portOpt)) {
    if (!sim.openPort(parser.value(portOpt), parser.value(speedOpt).toInt())) {
      std::fprintf(stderr, "cannot open the port: %s\n", qPrintable(sim.error()));
      return 1;
    }
  } else {
    std::fprintf(stderr, "give --port PATH or --pty\n");
    return 2;
  }
  std::fflush(stdout);

  // Plain streams: a pipe or FIFO is read as it fills, line by line, until it is closed.
  std::ifstream file;
  if (parser.isSet(fileOpt)) {
    file.open(parser.value(fileOpt).toLocal8Bit().constData());
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(parser.value(fileOpt)));
      return 1;
    }
  }
  std::istream& input = parser.isSet(fileOpt) ? static_cast<std::istream&>(file) : std::cin;
  const int timeout = parser.value(timeoutOpt).toInt() > 0 ? parser.value(timeoutOpt).toInt() : 5000;
  const int repeat = parser.value(repeatOpt).toInt() > 0 ? parser.value(repeatOpt).toInt() : 1;
  int failures = 0;
  std::string text;
  while (std::getline(input, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const QString line = QString::fromLocal8Bit(text.c_str());
    if (line.isEmpty()) continue;
    QByteArray reply;
    const bool acked = sim.deliver(line, timeout, repeat, &reply);
    std::printf("%s  <- %s %s\n", qPrintable(line), acked ? "ACK" : "no ACK",
                qPrintable(VisibleText(reply)));
    std::fflush(stdout);
    if (!acked) ++failures;
  }
  return failures == 0 ? 0 : 3;
}
