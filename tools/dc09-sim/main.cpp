// Plays SIA DC-09 panels against a receiver, over TCP or UDP, in clear or encrypted, and spoils
// messages on request to see how the receiver answers.
//   dc09-sim [--host 127.0.0.1] [--port 3061] [--udp] [--count 1] [--account 1234] [--receiver N]
//            [--line 0] [--key HEX] [--token ADM-CID|SIA-DCS|NULL] [--data "1131 01 015"]
//            [--messages 1] [--rate 1] [--fault bad-crc|bad-length|wrong-key|old|no-timestamp|clear|replay]
// Accounts of several panels count up from --account (as hexadecimal numbers).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "tools/dc09-sim/dc09client.h"
#include "tools/dc09-sim/dc09panel.h"

namespace {

// CR and LF become visible markers so a frame prints on one line.
QString visible(QByteArray b) {
  b.replace("\n", "<LF>").replace("\r", "<CR>");
  return QString::fromLatin1(b);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.addHelpOption();
  p.addOptions({{"host", "receiver address", "host", "127.0.0.1"},
                {"port", "receiver port", "port", "3061"},
                {"udp", "send datagrams instead of TCP"},
                {"count", "panels", "n", "1"},
                {"account", "account of the first panel (hexadecimal digits)", "hex", "1234"},
                {"receiver", "receiver number (none when absent)", "n"},
                {"line", "line prefix", "n", "0"},
                {"key", "AES key, 32, 48 or 64 hexadecimal digits (none: in clear)", "hex"},
                {"token", "ADM-CID, SIA-DCS or NULL", "token", "ADM-CID"},
                {"data", "message data", "text", "1131 01 015"},
                {"ext", "extended data block without brackets, e.g. X030E12.34 (repeatable)", "text"},
                {"messages", "messages per panel", "n", "1"},
                {"rate", "messages per second, all panels together (0: as fast as answered)", "n", "1"},
                {"fault", "bad-crc, bad-length, wrong-key, old, no-timestamp, clear or replay", "kind"}});
  p.process(app);
  // Panels are capped at 20000, messages per panel are at least 1, and a rate of 0 means no
  // pacing.
  const int count = std::clamp(p.value("count").toInt(), 1, 20000);
  const int messages = std::max(1, p.value("messages").toInt());
  const int rate = std::max(0, p.value("rate").toInt());
  const QString fault = p.value("fault");
  bool ok = false;
  // Read as hexadecimal: --account 1239 with --count 3 gives panels 1239, 123A and 123B.
  const qulonglong first = p.value("account").toULongLong(&ok, 16);
  if (!ok) {
    std::fprintf(stderr, "account is not hexadecimal\n");
    return 2;
  }
  // An unknown or absent fault name leaves every flag off, so messages go out intact.
  TDc09Fault f;
  f.badCrc = fault == "bad-crc";
  f.badLength = fault == "bad-length";
  // The wrong key repeats one hex digit to the length of --key, or 32 digits when none is given,
  // so even a panel without a key then sends encrypted.
  if (fault == "wrong-key") f.wrongKeyHex = QString(p.value("key").size() == 0 ? 32 : p.value("key").size(), '7');
  if (fault == "old") f.clockOffsetSec = -3600;
  f.noTimestamp = fault == "no-timestamp";
  f.clear = fault == "clear";

  std::vector<std::unique_ptr<TDc09Panel>> panels;
  for (int i = 0; i < count; ++i) {
    TDc09PanelSpec s;
    s.account = QByteArray::number(first + qulonglong(i), 16).toUpper();
    s.hasReceiver = p.isSet("receiver");
    s.receiver = p.value("receiver").toInt();
    s.line = p.value("line").toInt();
    s.keyHex = p.value("key");
    panels.push_back(std::make_unique<TDc09Panel>(s));
  }
  const bool udp = p.isSet("udp");
  int acked = 0, refused = 0, silent = 0;
  QElapsedTimer clock;
  clock.start();
  for (int m = 0; m < messages; ++m) {
    for (auto& panel : panels) {
      // The extended blocks are rebuilt from every --ext value for each message.
      QByteArray frame = panel->message(p.value("token").toLatin1(), p.value("data").toLatin1(),
                                        [&] {
                                          QList<QByteArray> ext;
                                          for (const QString& e : p.values("ext")) ext << e.toLatin1();
                                          return ext;
                                        }(),
                                        f);
      QByteArray answer;
      // A replay sends twice, the second time through repeat() with the same sequence number and
      // no fault. Each send opens its own connection or socket.
      for (int send = 0; send < (fault == "replay" ? 2 : 1); ++send) {
        if (send == 1) frame = panel->repeat();
        if (udp) {
          TDc09UdpClient c;
          if (c.open(p.value("host"), p.value("port").toInt())) answer = c.exchange(frame, 5000);
        } else {
          TDc09TcpClient c;
          if (c.connectTo(p.value("host"), p.value("port").toInt())) answer = c.exchange(frame, 10000);
        }
        // An empty answer still goes through ReadDc09Reply and ends up counted as no answer.
        const TDc09Reply r = ReadDc09Reply(answer, panel->key());
        if (count == 1)
          std::printf("-> %s\n<- %s%s\n", qPrintable(visible(frame)), qPrintable(visible(answer)),
                      r.encrypted ? (r.decrypted ? " (decrypted)" : " (not decrypted)") : "");
        // Each send counts once; an answer that is not a valid ACK, including one that does not
        // parse, counts as refused.
        if (answer.isEmpty()) ++silent;
        else if (r.valid && r.token == "ACK") ++acked;
        else ++refused;
      }
      if (rate > 0) {
        // Pacing counts finished sends: with --rate 4, six sends are due by 1500 ms, and the loop
        // sleeps until then when it is ahead.
        const qint64 due = qint64(acked + refused + silent) * 1000 / rate;
        if (due > clock.elapsed()) QThread::msleep(static_cast<unsigned long>(due - clock.elapsed()));
      }
    }
  }
  std::printf("acknowledged %d, refused (NAK/DUH) %d, no answer %d in %.1f s\n", acked, refused, silent,
              clock.elapsed() / 1000.0);
  // The exit status is 1 only when some send got no answer; refusals alone still give 0.
  return silent == 0 ? 0 : 1;
}
