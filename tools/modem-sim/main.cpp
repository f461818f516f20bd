// modem-sim: plays a GSM modem towards a modem station of Gathex.
//   modem-sim --pty [--reg 1] [--siemens] [--no-call-ready]   creates a pseudo-terminal pair
//   modem-sim --port /dev/ttyUSB0 [--speed 19200] ...         a real port (station RTS on our CTS)
// Commands on standard input, one a line:
//   reg N                 registration state (1 home, 5 roaming, 2 searching, 3 denied)
//   sms SENDER TEXT       store a received message
//   ring NUMBER [data]    an incoming call
//   hangup                the far end hangs up
//   fault none|silent|error
//   refuse                refuse the next SMS submission
//   called answers|rejects|none   what the SIM a station dials does (after two AT+CLCC polls)
//   data TEXT             in a data call: send TEXT to the station (e.g. a Contact ID message
//                         "005018112000101F<<<"); what the station sent is printed by "show"
//   show                  commands seen and messages submitted so far
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/modem-sim/modemsim.h"

namespace {

void show(TModemSim& sim) {
  for (const QString& c : sim.commands()) std::printf("  cmd  %s\n", qPrintable(c));
  for (const auto& s : sim.submitted())
    std::printf("  sms  len=%d ref=%d %s\n", s.length, s.reference, s.pdu.constData());
  for (const auto& m : sim.storedMessages())
    std::printf("  kept %d %s %s\n", m.index, qPrintable(m.sender), m.body.constData());
  if (const QByteArray data = sim.takeData(); !data.isEmpty())
    std::printf("  data %s\n", data.toPercentEncoding(" <>+").constData());
  for (const QString& n : sim.dialled()) std::printf("  dial %s\n", qPrintable(n));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("modem-sim"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Plays a GSM modem on a serial line."));
  parser.addHelpOption();
  const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Serial port path."), QStringLiteral("path"));
  const QCommandLineOption ptyOpt(QStringLiteral("pty"), QStringLiteral("Create a pseudo-terminal pair."));
  const QCommandLineOption speedOpt(QStringLiteral("speed"), QStringLiteral("Port speed."), QStringLiteral("bps"), QStringLiteral("19200"));
  const QCommandLineOption regOpt(QStringLiteral("reg"), QStringLiteral("Registration state."), QStringLiteral("n"), QStringLiteral("1"));
  const QCommandLineOption siemensOpt(QStringLiteral("siemens"), QStringLiteral("Play a Siemens phone."));
  const QCommandLineOption noReadyOpt(QStringLiteral("no-call-ready"), QStringLiteral("Never say \"Call Ready\"."));
  parser.addOptions({portOpt, ptyOpt, speedOpt, regOpt, siemensOpt, noReadyOpt});
  parser.process(app);

  TModemSim sim;
  sim.setRegistration(parser.value(regOpt).toInt());
  sim.setSiemens(parser.isSet(siemensOpt));
  sim.setCallReady(!parser.isSet(noReadyOpt));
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

  std::string text;
  while (std::getline(std::cin, text)) {
    const QString line = QString::fromLocal8Bit(text.c_str()).trimmed();
    const QString word = line.section(QLatin1Char(' '), 0, 0).toLower();
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (word == QLatin1String("reg")) {
      sim.setRegistration(rest.toInt());
    } else if (word == QLatin1String("sms")) {
      const QString sender = rest.section(QLatin1Char(' '), 0, 0);
      const QString body = rest.section(QLatin1Char(' '), 1);
      std::printf("stored as %d\n", sim.storeMessage(sender, body.toLocal8Bit()));
    } else if (word == QLatin1String("ring")) {
      const bool data = rest.section(QLatin1Char(' '), 1, 1) == QLatin1String("data");
      sim.ring(rest.section(QLatin1Char(' '), 0, 0), data ? TModemSim::Data : TModemSim::Voice);
    } else if (word == QLatin1String("hangup")) {
      sim.remoteHangUp();
    } else if (word == QLatin1String("fault")) {
      sim.setFault(rest == QLatin1String("silent")  ? TModemSim::Fault::Silent
                   : rest == QLatin1String("error") ? TModemSim::Fault::Error
                                                    : TModemSim::Fault::None);
    } else if (word == QLatin1String("called")) {
      sim.setCalledSim(rest == QLatin1String("rejects") ? TModemSim::CalledSim::Rejects
                       : rest == QLatin1String("none")  ? TModemSim::CalledSim::NoAnswer
                                                        : TModemSim::CalledSim::Answers);
    } else if (word == QLatin1String("data")) {
      sim.sendData(rest.toLatin1());
    } else if (word == QLatin1String("refuse")) {
      sim.refuseNextSubmission();
    } else if (word == QLatin1String("show")) {
      show(sim);
    } else if (!word.isEmpty()) {
      std::printf("unknown command: %s\n", qPrintable(word));
    }
    std::fflush(stdout);
  }
  show(sim);
  return 0;
}
