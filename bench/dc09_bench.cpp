// SIA DC-09 panels against the DC-09 receiver on loopback, beside Vistrel-5 terminals against the
// terminal server in the same run. 2 000 panels on TCP connections of their own send encrypted
// ADM-CID events (AES-128): first at a steady rate below what the server stores (the p99 then is
// the cost of one message, not the wait in a queue), then saturating (one in flight per panel).
// 2 000 Vistrel-5 terminals then send plain events at the same steady rate, and as many events
// saturating as the panels had stored. Both servers run in one child process of this program over
// one database of their own on the private server (GX_DB_HOST, GX_DB_PORT, GX_DB_USER,
// GX_DB_PASSWORD) and store through one shared event writer, as in gathex.
//   dc09_bench [panels=2000] [seconds=20] [steady events/s=200] [panels per db connection=10]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/core/serverstate.h"
#include "gathex/dc09/dc09receiver.h"
#include "gathex/net/vistrel5server.h"
#include "shared/db/dbmanager.h"
#include "shared/log/localzone.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"
#include "tools/dc09-sim/dc09swarm.h"
#include "tools/terminal-sim/terminalswarm.h"

namespace {

const QString kKey = "2B7E151628AED2A6ABF7158809CF4F3C";
constexpr int kFirstTerminal = 5001;  // Vistrel-5 objects lie apart from the panels' objects (and below 9999)

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// The child: both servers on 127.0.0.1 until "quit" on its input.
int runServers(const QString& database, int usersPerConnection, int peers) {
  PinLocalTimeZone();
  TDBParams params = TestServerParams();
  params.database = database;
  SetProcessDBParams(params);
  ServerRunning = true;
  SetIntakeRunningFlag(&ServerStopSignal().runningFlag());
  const QString logDir = QDir::tempPath() + QString("/dc09_bench_logs_%1/").arg(QCoreApplication::applicationPid());
  TDBManager manager(usersPerConnection, DummyLogger(), params);
  // Both channels store through one shared writer, as in gathex (with GX_WITHOUT_EVENT_WRITER set:
  // each connection on its own slot, for comparison).
  TEventBatchWriter writer(params, TEventBatchWriter::defaultWriters(), DummyLogger(), &ServerStopSignal());
  TEventBatchWriter* shared = qEnvironmentVariableIsSet("GX_WITHOUT_EVENT_WRITER") ? nullptr : &writer;
  TDc09Receiver dc09(DummyLogger());
  TDc09Settings d;
  d.tcpPort = 0;
  d.udp = false;
  d.maxConnections = peers;
  d.maxPerAddress = peers;  // every panel comes from 127.0.0.1
  d.keepAliveSec = 0;
  d.logDir = logDir;
  d.db = &manager;
  d.writer = shared;
  TVistrel5Server v5(DummyLogger());
  TVistrel5Settings v;
  v.port = 0;
  v.socketsCount = peers;
  v.keepAliveSec = 0;
  v.logDir = logDir;
  v.db = &manager;
  v.writer = shared;
  QString error;
  if (!dc09.start(d, "127.0.0.1", &error) || !v5.start(v, "127.0.0.1", &error)) {
    std::printf("ERROR %s\n", qPrintable(error));
    return 1;
  }
  std::printf("PORTS %d %d\n", dc09.tcpPort(), v5.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line))
    if (line == "quit") break;
  ServerRunning = false;
  dc09.stop();
  v5.stop();
  writer.stop();
  QDir(logDir).removeRecursively();
  return 0;
}

struct Figures {
  qint64 sent = 0, acked = 0, refused = 0, stored = 0;
  double seconds = 0;
  std::vector<double> latencies;
};

void print(QTextStream& out, const char* title, const Figures& f) {
  out << "-- " << title << " --\n";
  out << "sent " << f.sent << ", acknowledged " << f.acked << ", refused " << f.refused << ", stored " << f.stored
      << " in " << QString::number(f.seconds, 'f', 1) << " s: "
      << QString::number(f.seconds > 0 ? f.stored / f.seconds : 0, 'f', 0) << " events/s stored\n";
  out << "message-to-ACK (ACK after commit) p50 " << QString::number(percentile(f.latencies, 0.5), 'f', 1)
      << " ms, p99 " << QString::number(percentile(f.latencies, 0.99), 'f', 1) << " ms\n";
  out.flush();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.value(1) == "--server") return runServers(args.value(2), args.value(3).toInt(), args.value(4).toInt());
  const int panels = args.value(1, "2000").toInt();
  const int seconds = args.value(2, "20").toInt();
  const int rate = args.value(3, "200").toInt();
  const int perConnection = args.value(4, "10").toInt();
  QTextStream out(stdout);
  if (panels <= 0 || panels > 4000 || seconds <= 0 || rate <= 0 || perConnection <= 0) {
    std::fprintf(stderr, "usage: dc09_bench [panels 1..4000] [seconds] [steady events/s] [panels per db connection]\n");
    return 2;
  }
  TestDatabase db("bench_dc09");
  if (!db.ok()) {
    out << "no database: " << db.error() << "\n";
    return 1;
  }
  QList<int> objects;
  for (int id = 1; objects.size() < panels; ++id)
    if (id != 9999) objects << id;
  for (int i = 0; i < panels; ++i) {
    addObjToDB(db.conn(), DummyLogger(), objects[i], true, "pass");
    addObjToDB(db.conn(), DummyLogger(), kFirstTerminal + i, true, "pass");
    db.conn().exec("insert into dc09_accounts (account, id_obj, aes_key, encrypted) values (:a, :o, :k, 1)",
                   {{"a", QString::number(0x10000 + i, 16).toUpper()}, {"o", objects[i]}, {"k", kKey}});
  }

  QProcess child;
  child.start(app.applicationFilePath(),
              {"--server", db.name(), QString::number(perConnection), QString::number(panels + 100)});
  if (!child.waitForStarted() || !child.waitForReadyRead(120000)) {
    out << "servers did not start\n";
    return 1;
  }
  const QList<QByteArray> first = child.readLine().trimmed().split(' ');
  if (first.value(0) != "PORTS") {
    out << "servers: " << first.join(' ') << "\n";
    return 1;
  }
  out << "== SIA DC-09 panels (encrypted ADM-CID, AES-128) and Vistrel-5 terminals on loopback ==\n";

  // DC-09: every panel on its own connection, one message in flight each.
  TDc09Swarm panelsSwarm("127.0.0.1", first.value(1).toInt());
  for (int i = 0; i < panels; ++i) {
    TDc09PanelSpec s;
    s.account = QByteArray::number(0x10000 + i, 16).toUpper();
    s.keyHex = kKey;
    panelsSwarm.add(s);
  }
  QElapsedTimer clock;
  clock.start();
  while (panelsSwarm.connectedCount() < panels && clock.elapsed() < 120000) {
    panelsSwarm.connectSome(50);
    panelsSwarm.pump(10);
  }
  out << "panels connected: " << panelsSwarm.connectedCount() << " of " << panels << "\n";
  // Each panel's connection takes its database slot with its first message (as a terminal does at
  // log-in): one supervision message from every panel first, so that no phase pays for it.
  {
    QElapsedTimer warm;
    warm.start();
    int next = 0;
    while ((next < panels || panelsSwarm.acked() + panelsSwarm.refused() < panelsSwarm.sent()) &&
           warm.elapsed() < 120000) {
      while (next < panels && (!panelsSwarm.connected(next) || panelsSwarm.sendSupervision(next))) ++next;
      panelsSwarm.pump(10);
    }
    panelsSwarm.takeLatencies();
    out << "panels heard once (supervision): " << panelsSwarm.acked() << " in " << warm.elapsed() / 1000.0 << " s\n";
  }
  const QString dcStored = "select count(*) from sgn where comn like 'DC-09%' and id_mes=1301";
  int dcZone = 0;
  // One phase of panel load: `eventsPerSecond` round robin, or saturating when 0.
  auto panelLoad = [&](int eventsPerSecond) {
    Figures f;
    const qint64 stored0 = db.scalar(dcStored), sent0 = panelsSwarm.sent(), acked0 = panelsSwarm.acked(),
                 refused0 = panelsSwarm.refused();
    panelsSwarm.takeLatencies();
    QElapsedTimer t;
    t.start();
    qint64 due = 0;
    int next = 0;
    while (t.elapsed() < qint64(seconds) * 1000) {
      if (eventsPerSecond > 0) {
        const qint64 target = t.elapsed() * eventsPerSecond / 1000;
        for (int tries = 0; due < target && tries < panels; ++tries) {
          const int i = next++ % panels;
          if (panelsSwarm.sendContactId(i, 1, 130, 1, 1 + dcZone++ % 99)) ++due;
        }
      } else {
        for (int i = 0; i < panels; ++i)
          if (panelsSwarm.connected(i) && !panelsSwarm.busy(i)) panelsSwarm.sendContactId(i, 1, 130, 1, 1 + dcZone++ % 99);
      }
      panelsSwarm.pump(1);
    }
    // Steady: the sending time; saturating: up to the last answer, as everything sent is counted.
    f.seconds = t.elapsed() / 1000.0;
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 30000 && panelsSwarm.acked() + panelsSwarm.refused() < panelsSwarm.sent())
      panelsSwarm.pump(10);
    if (eventsPerSecond == 0) f.seconds = t.elapsed() / 1000.0;
    f.sent = panelsSwarm.sent() - sent0;
    f.acked = panelsSwarm.acked() - acked0;
    f.refused = panelsSwarm.refused() - refused0;
    f.stored = db.scalar(dcStored) - stored0;
    f.latencies = panelsSwarm.takeLatencies();
    return f;
  };
  print(out, QString("SIA DC-09, encrypted ADM-CID, steady %1 events/s").arg(rate).toLatin1().constData(),
        panelLoad(rate));
  const Figures dc = panelLoad(0);
  print(out, "SIA DC-09, encrypted ADM-CID, saturating load", dc);

  // Vistrel-5: as many events through as many terminals.
  TV5Swarm terminals("127.0.0.1", first.value(2).toInt());
  for (int i = 0; i < panels; ++i) {
    TV5TerminalSpec spec;
    spec.objectCode = QString::asprintf("%04d", kFirstTerminal + i).toLatin1();
    terminals.add(spec);
  }
  clock.restart();
  while (terminals.inGprs() < panels && clock.elapsed() < 300000) {
    terminals.connectSome(25);
    for (int i = 0; i < 5; ++i) terminals.pump(10);
  }
  out << "terminals logged in: " << terminals.inGprs() << " of " << panels << "\n";
  const QString v5Stored = "select count(*) from sgn where comn like 'TCP%' and id_mes=1301";
  int v5Zone = 0;
  // One phase of terminal load: `eventsPerSecond` for the given seconds, or saturating until
  // `total` events are sent when 0.
  auto terminalLoad = [&](int eventsPerSecond, qint64 total) {
    Figures f;
    const qint64 stored0 = db.scalar(v5Stored), sent0 = terminals.sent(), acked0 = terminals.acked(),
                 nacked0 = terminals.nacked();
    terminals.takeLatencies();
    QElapsedTimer t;
    t.start();
    qint64 due = 0;
    int next = 0;
    auto send = [&](int i) {
      return terminals.sendEvent(i, BuildContactIdText(kFirstTerminal + i, 130, 1, 1, 1 + v5Zone++ % 99));
    };
    if (eventsPerSecond > 0) {
      while (t.elapsed() < qint64(seconds) * 1000) {
        const qint64 target = t.elapsed() * eventsPerSecond / 1000;
        for (int tries = 0; due < target && tries < panels; ++tries)
          if (send(next++ % panels)) ++due;
        terminals.pump(1);
      }
    } else {
      while (terminals.sent() - sent0 < total && t.elapsed() < 600000) {
        for (int i = 0; i < terminals.size() && terminals.sent() - sent0 < total; ++i)
          if (terminals.outstanding(i) == 0) send(i);
        terminals.pump(1);
      }
    }
    f.seconds = t.elapsed() / 1000.0;
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 30000 && terminals.acked() + terminals.nacked() < terminals.sent()) terminals.pump(10);
    if (eventsPerSecond == 0) f.seconds = t.elapsed() / 1000.0;
    f.sent = terminals.sent() - sent0;
    f.acked = terminals.acked() - acked0;
    f.refused = terminals.nacked() - nacked0;
    f.stored = db.scalar(v5Stored) - stored0;
    f.latencies = terminals.takeLatencies();
    return f;
  };
  print(out, QString("Vistrel-5, plain single events, steady %1 events/s").arg(rate).toLatin1().constData(),
        terminalLoad(rate, 0));
  const Figures v5 = terminalLoad(0, std::max<qint64>(dc.stored, 1));
  print(out, "Vistrel-5, plain single events, saturating, as many as the panels stored", v5);
  out << "saturating, DC-09 / Vistrel-5 events per second: "
      << QString::number(v5.seconds > 0 && v5.stored > 0 ? 100.0 * (dc.stored / dc.seconds) / (v5.stored / v5.seconds) : 0,
                         'f', 0)
      << " %\n";
  child.write("quit\n");
  child.waitForFinished(120000);
  return 0;
}
