// Sur-Gard forwarding rate to a receiver that acknowledges at once, against a bare loop that
// writes the same lines over the same kind of socket and reads the byte back. Prints both rates
// (the forwarder's from its first line on) and their ratio (target: at least 0.8).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "gathex/forward/tcpsurgardip.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/surgardtext.h"
#include "shared/db/dbmanager.h"
#include "shared/log/localzone.h"
#include "shared/log/logger.h"
#include "tests/support/surgardtcpreceiver.h"
#include "tests/support/testdb.h"

namespace {

QString cid(int n) { return BuildContactIdText(1234, 130, 1, 1, n % 999 + 1).left(15); }

double bareLoop(int events) {
  TSurgardTcpReceiver r;
  if (!r.listen()) return 0;
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(r.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  QElapsedTimer t;
  t.start();
  for (int n = 1; n <= events; ++n) {
    const QByteArray line = ContactIdToSurgardLine(cid(n)).toLatin1() + kSurgardDC4;
    if (::send(s, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size()) return 0;
    char b = 0;
    if (::recv(s, &b, 1, 0) != 1) return 0;
  }
  const double rate = events * 1000.0 / double(std::max<qint64>(1, t.elapsed()));
  ::close(s);
  return rate;
}

double forwarder(TestDatabase& db, int events, bool detailLines) {
  TSurgardTcpReceiver r;
  if (!r.listen()) return 0;
  QTemporaryDir dir;
  TDBManager manager(2, DummyLogger(), db.params());
  TStopSignal stop;
  TSurgardTarget t;
  t.section = "1";
  t.number = 1;
  t.port = r.port();
  t.reconnectDelay = 0;
  TTCPSurgardIP::Options o;
  o.iniPath = dir.filePath("tcp_surgard.ini");
  o.logDir = dir.path();
  o.detailLines = detailLines;
  TTCPSurgardIP f(t, manager, &stop, o);
  f.start();
  // The rate of forwarding, from the first line on: the start (connect, the reader's first
  // fetch, the counts for the panel) is a constant of each start, not of each event.
  if (!r.waitLines(1, 60000)) return 0;
  QElapsedTimer clock;
  clock.start();
  if (!r.waitLines(events, 600000)) return 0;
  const double rate = (events - 1) * 1000.0 / double(std::max<qint64>(1, clock.elapsed()));
  f.stop();
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  PinLocalTimeZone();  // as gathex does at start
  const int events = argc > 1 ? std::atoi(argv[1]) : 20000;
  TestDatabase db("fwdbench");
  if (!db.ok()) {
    std::fprintf(stderr, "database: %s\n", qPrintable(db.error()));
    return 1;
  }
  for (int from = 1; from <= events; from += 1000) {
    QStringList rows;
    for (int n = from; n < from + 1000 && n <= events; ++n)
      rows << QStringLiteral("(%1, 1234, '%2')").arg(n).arg(cid(n));
    if (!db.conn().exec(QStringLiteral("insert into arc (id_sgn, id_obj, str1) values ") + rows.join(','))) {
      std::fprintf(stderr, "insert: %s\n", qPrintable(db.conn().lastError()));
      return 1;
    }
  }
  // Side by side, three rounds: the machine is shared, so each figure is the best of its three.
  double bare = 0, fwd = 0, detailed = 0;
  for (int round = 0; round < 3; ++round) {
    bare = std::max(bare, bareLoop(events));
    fwd = std::max(fwd, forwarder(db, events, false));
    detailed = std::max(detailed, forwarder(db, events, true));
  }
  std::printf("events: %d\n", events);
  std::printf("bare socket loop:                       %.0f lines/s\n", bare);
  std::printf("forwarder (xDebug off):                 %.0f events/s, ratio %.2f\n", fwd, bare > 0 ? fwd / bare : 0.0);
  std::printf("forwarder (xDebug on, 2 lines/event):   %.0f events/s, ratio %.2f\n", detailed,
              bare > 0 ? detailed / bare : 0.0);
  return 0;
}
