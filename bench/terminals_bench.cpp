// Vistrel-5 terminals against the terminal server on loopback: thousands of connections held at
// once, then an alarm storm (every terminal sends one event at the same moment), a steady event
// load and a saturating one. The server runs in a child process of this program (so that its
// memory can be read on its own) over a database of its own on the private server (GX_DB_HOST,
// GX_DB_PORT, GX_DB_USER, GX_DB_PASSWORD).
//   terminals_bench [terminals=5500] [events/s=1000] [seconds=20]
//                   [terminals per db connection=10, as gathex's DBConnections]
//                   [event writers=0: one per core, as gathex's EventWriters; -1: none, each
//                    connection writes its events on its own slot, as before the shared writer]
//                   [look-up connection ceiling=100, as gathex's MaxDBConnections; 0: none]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "bench/raw_insert_baseline.h"
#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/core/serverstate.h"
#include "gathex/net/vistrel5server.h"
#include "shared/db/dbmanager.h"
#include "shared/log/localzone.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"
#include "tests/support/testdb.h"
#include "tools/terminal-sim/terminalswarm.h"

namespace {

// Gives resident memory in kB of process pid, taken as the first number after the VmRSS label in
// its /proc status file. It returns -1 when the file cannot be opened or holds no such line.
qint64 rssKiB(qint64 pid) {
  QFile f(QString("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// Computes a nearest-rank percentile on a sorted copy: index p·(size−1) rounded, clamped to the
// last element. For 5 values, p 0.5 picks index 2, and p 0.99 gives 4.46, so index 4. An empty
// list gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// The child: a terminal server on 127.0.0.1 until "quit" on its input.
int runServer(const QString& database, int usersPerConnection, int sockets, int writers,
              int ceiling) {
  PinLocalTimeZone();  // as gathex does at start
  TDBParams params = TestServerParams();
  params.database = database;
  SetProcessDBParams(params);
  ServerRunning = true;
  SetIntakeRunningFlag(&ServerStopSignal().runningFlag());
  const QString logDir =
      QDir::tempPath() + QString("/terminals_bench_logs_%1/").arg(QCoreApplication::applicationPid());
  TDBManager manager(usersPerConnection, DummyLogger(), params);
  manager.setMaxConnections(ceiling);
  if (writers >= 0) manager.setIdleKeepMs(10000);  // as gathex with its writer
  std::unique_ptr<TEventBatchWriter> writer;
  // With writers below 0, no batch writer is made and s.writer stays null; 0 picks
  // defaultWriters().
  if (writers >= 0)
    writer = std::make_unique<TEventBatchWriter>(
        params, writers > 0 ? writers : TEventBatchWriter::defaultWriters(), DummyLogger(),
        &ServerStopSignal());
  TVistrel5Server server(DummyLogger());
  TVistrel5Settings s;
  // Port 0 leaves the choice to the system, and the port actually bound goes to the parent on the
  // PORT line.
  s.port = 0;
  s.socketsCount = sockets;
  s.keepAliveSec = 0;
  s.logDir = logDir;
  s.db = &manager;
  s.writer = writer.get();
  QString error;
  if (!server.start(s, "127.0.0.1", &error)) {
    std::printf("ERROR %s\n", qPrintable(error));
    return 1;
  }
  std::printf("PORT %d\n", server.port());
  // stdout is a pipe to the parent, so it is flushed by hand. The parent waits for this line
  // before it connects any terminal.
  std::fflush(stdout);
  std::string line;
  // Line protocol: stats answers STATS followed by held terminal connections, own RSS in kB, the
  // manager's size and the writer's connections (0 without a writer). quit, or end of input, stops
  // the server.
  while (std::getline(std::cin, line)) {
    if (line == "stats") {
      std::printf("STATS %d %lld %d %d\n", server.connectionCount(),
                  rssKiB(QCoreApplication::applicationPid()), manager.size(),
                  writer ? writer->connections() : 0);
      std::fflush(stdout);
    } else if (line == "quit") {
      break;
    }
  }
  // The server stops before the writer is destroyed, because its settings hold a pointer to the
  // writer.
  ServerRunning = false;
  server.stop();
  writer.reset();
  QDir(logDir).removeRecursively();
  return 0;
}

// Sends one command and returns the words of the first reply line, waiting up to 100 rounds of 100
// ms. With no reply the result is one empty word, so every value read from it becomes 0.
QList<QByteArray> ask(QProcess& child, const QByteArray& command) {
  child.write(command + "\n");
  child.waitForBytesWritten(1000);
  for (int i = 0; i < 100 && !child.canReadLine(); ++i) child.waitForReadyRead(100);
  return child.readLine().trimmed().split(' ');
}

// Reads the database server's memory through the pid file it reports. This gives -1 unless that
// file is readable on this host.
qint64 mariadbRssKiB(TDBConnection& conn) {
  TIterator it = conn.select("select @@pid_file as f");
  if (!it.next()) return -1;
  QFile f(it.getString("f"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return rssKiB(f.readAll().trimmed().toLongLong());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // The same program is also the server child. Its arguments are, in order: database name,
  // terminals per connection, socket count, writers and ceiling.
  if (args.value(1) == "--server")
    return runServer(args.value(2), args.value(3).toInt(), args.value(4).toInt(),
                     args.value(5).toInt(), args.value(6).toInt());

  const int terminals = args.value(1, "5500").toInt();
  const int rate = args.value(2, "1000").toInt();
  const int seconds = args.value(3, "20").toInt();
  const int perConnection = args.value(4, "10").toInt();
  const int writers = args.value(5, "0").toInt();
  const int ceiling = args.value(6, "100").toInt();
  QTextStream out(stdout);
  // At most 9000 terminals keeps every object code within the four digits of %04d.
  if (terminals <= 0 || terminals > 9000 || rate <= 0 || seconds <= 0 || perConnection <= 0 ||
      writers < -1 || ceiling < 0) {
    std::fprintf(stderr, "usage: terminals_bench [terminals 1..9000] [events/s] [seconds] "
                         "[terminals per db connection] [event writers, -1: none] [look-up connection ceiling]\n");
    return 2;
  }

  TestDatabase db("bench_terminals");
  if (!db.ok()) {
    out << "no database: " << db.error() << "\n";
    return 1;
  }
  QList<int> ids;
  for (int id = 1; ids.size() < terminals; ++id)
    if (id != 9999) ids << id;
  for (int id : ids) addObjToDB(db.conn(), DummyLogger(), id, true, "pass");
  // Read before the server child opens its connections, to compare with the reading after the
  // loads.
  const qint64 dbRssBefore = mariadbRssKiB(db.conn());

  QProcess child;
  child.start(app.applicationFilePath(),
              {"--server", db.name(), QString::number(perConnection), QString::number(terminals + 100),
               QString::number(writers), QString::number(ceiling)});
  if (!child.waitForStarted() || !child.waitForReadyRead(120000)) {
    out << "server did not start\n";
    return 1;
  }
  const QList<QByteArray> first = child.readLine().trimmed().split(' ');
  if (first.value(0) != "PORT") {
    out << "server: " << first.join(' ') << "\n";
    return 1;
  }
  const int port = first.value(1).toInt();

  TV5Swarm swarm("127.0.0.1", port);
  for (int id : ids) {
    TV5TerminalSpec spec;
    spec.objectCode = QString::asprintf("%04d", id).toLatin1();
    spec.password = "pass";
    spec.version = "VST 09.000.016";
    swarm.add(spec);
  }
  QElapsedTimer clock;
  clock.start();
  int lastCount = -1;
  qint64 lastProgress = 0;
  // Logging in: each round starts at most 25 connections and pumps five times. It stops when all
  // terminals are in GPRS mode, after 600 s, or when the logged-in count stays the same for 180 s.
  while (clock.elapsed() < 600000) {
    swarm.connectSome(25);
    for (int i = 0; i < 5; ++i) swarm.pump(10);
    const int in = swarm.inGprs();
    if (in >= terminals) break;
    if (in != lastCount) {
      lastCount = in;
      lastProgress = clock.elapsed();
    } else if (clock.elapsed() - lastProgress > 180000) {
      break;  // no progress for three minutes (a dropped connect is retried by the kernel)
    }
  }
  const double loginSeconds = clock.elapsed() / 1000.0;
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 5000) swarm.pump(20);
  QList<QByteArray> stats = ask(child, "stats");
  out << "== Vistrel-5 terminals on loopback ==\n";
  out << "terminals: " << terminals << ", logged in (GPRS mode): " << swarm.inGprs() << " after "
      << QString::number(loginSeconds, 'f', 1) << " s\n";
  out << "connections held by the server after 5 s idle: " << stats.value(1).toInt()
      << ", closed by the server: " << swarm.closedByServer() << "\n";
  // Maps the STATS words: index 3 is the look-up manager's size, 4 is the writer's connections,
  // and their sum is the total.
  auto connectionsText = [](const QList<QByteArray>& st) {
    return QString("%1 database connections (%2 for look-ups, %3 event writers)")
        .arg(st.value(3).toInt() + st.value(4).toInt())
        .arg(st.value(3).toInt())
        .arg(st.value(4).toInt());
  };
  out << "event writers: " << (writers < 0 ? QString("none (each connection writes on its own slot)")
                                           : QString::number(writers > 0 ? writers : TEventBatchWriter::defaultWriters()))
      << ", look-up connection ceiling: " << (ceiling > 0 ? QString::number(ceiling) : QString("none")) << "\n";
  out << "server memory (RSS) idle: " << stats.value(2).toLongLong() / 1024 << " MiB with "
      << connectionsText(stats) << "\n";
  out.flush();

  // Storm: every terminal sends one event at the same moment.
  {
    // Counters are read before and subtracted after, and takeLatencies empties earlier latencies,
    // so each figure covers only this phase.
    const qint64 stored0 = db.scalar("select count(*) from sgn where id_mes=1401");
    swarm.takeLatencies();
    const qint64 acked0 = swarm.acked(), nacked0 = swarm.nacked(), sent0 = swarm.sent();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < swarm.size(); ++i) swarm.sendEvent(i, BuildContactIdText(ids[i], 140, 1, 1, 1));
    const double sendSeconds = t.elapsed() / 1000.0;
    qint64 lastAckMs = -1;
    // Pumps until every sent event has an acknowledgement or refusal, for at most 60 s. lastAckMs
    // stays -1 when time runs out.
    while (t.elapsed() < 60000) {
      swarm.pump(1);
      if (swarm.acked() + swarm.nacked() >= swarm.sent()) {
        lastAckMs = t.elapsed();
        break;
      }
    }
    const std::vector<double> lat = swarm.takeLatencies();
    // An acknowledged event missing from sgn makes stored differ from acked.
    const qint64 stored = db.scalar("select count(*) from sgn where id_mes=1401") - stored0;
    const qint64 acked = swarm.acked() - acked0;
    out << "-- storm: " << swarm.size() << " terminals, one event each at the same moment --\n";
    out << "sent " << swarm.sent() - sent0 << " (the last after " << QString::number(sendSeconds, 'f', 2)
        << " s), acknowledged " << acked << ", refused " << swarm.nacked() - nacked0 << ", stored " << stored
        << (stored == acked ? " (= acknowledged)" : " (NOT equal to acknowledged)") << "\n";
    out << "last acknowledgement after "
        << (lastAckMs >= 0 ? QString::number(lastAckMs / 1000.0, 'f', 2) + " s" : QString("(not all within 60 s)"))
        << " (target: 2 s); send-to-acknowledge p50 " << QString::number(percentile(lat, 0.5), 'f', 1)
        << " ms, p99 " << QString::number(percentile(lat, 0.99), 'f', 1) << " ms\n";
    stats = ask(child, "stats");
    out << "after the storm: " << connectionsText(stats) << "\n";
    out.flush();
  }

  // Steady load: `rate` events per second, round robin.
  auto runLoad = [&](int eventsPerSecond, bool saturate, const char* title) {
    const qint64 stored0 = db.scalar("select count(*) from sgn where id_mes=1301");
    swarm.takeLatencies();
    const qint64 acked0 = swarm.acked(), sent0 = swarm.sent();
    QElapsedTimer t;
    t.start();
    qint64 due = 0;
    int next = 0;
    while (t.elapsed() < seconds * 1000) {
      // Refills happen only on milliseconds divisible by 5. The loop may pass the same millisecond
      // many times, but outstanding(i) == 0 keeps it to one event in flight per terminal.
      if (saturate && t.elapsed() % 5 == 0) {
        for (int i = 0; i < swarm.size(); ++i)
          if (swarm.outstanding(i) == 0)
            swarm.sendEvent(i, BuildContactIdText(ids[i], 130, 1, 1, 1 + (swarm.sent() % 99)));
      } else if (!saturate) {
        // Sends catch up to elapsed·rate/1000 in a burst after each pump, round robin over
        // terminals: at 1000 events/s and 2500 ms, due reaches 2500.
        const qint64 target = t.elapsed() * eventsPerSecond / 1000;
        while (due < target) {
          const int i = next++ % swarm.size();
          swarm.sendEvent(i, BuildContactIdText(ids[i], 130, 1, 1, 1 + (due % 99)));
          ++due;
        }
      }
      swarm.pump(1);
    }
    const double elapsed = t.elapsed() / 1000.0;
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 15000 && swarm.acked() + swarm.nacked() < swarm.sent()) swarm.pump(10);
    const std::vector<double> lat = swarm.takeLatencies();
    const qint64 stored = db.scalar("select count(*) from sgn where id_mes=1301") - stored0;
    out << "-- " << title << " --\n";
    out << "sent " << swarm.sent() - sent0 << ", acknowledged " << swarm.acked() - acked0 << ", stored " << stored
        << " in " << QString::number(elapsed, 'f', 1) << " s: " << QString::number(stored / elapsed, 'f', 0)
        << " events/s stored\n";
    out << "send-to-acknowledge (acknowledged after commit) p50 " << QString::number(percentile(lat, 0.5), 'f', 1)
        << " ms, p99 " << QString::number(percentile(lat, 0.99), 'f', 1) << " ms\n";
    out.flush();
    // Returned so the saturating run can be set against the raw insert baseline.
    return stored / elapsed;
  };
  // The temporary from toLatin1() lives until runLoad returns, so the title pointer stays valid
  // while it prints.
  runLoad(rate, false, QString("steady load, %1 events/s").arg(rate).toLatin1().constData());
  const double saturated = runLoad(0, true, "saturating load, one event in flight per terminal");
  stats = ask(child, "stats");
  out << "server memory (RSS) under load: " << stats.value(2).toLongLong() / 1024 << " MiB with "
      << connectionsText(stats) << "; terminal connections held: " << stats.value(1).toInt() << "\n";
  const qint64 dbRssAfter = mariadbRssKiB(db.conn());
  out << "MariaDB memory (RSS): " << dbRssBefore / 1024 << " MiB before, " << dbRssAfter / 1024 << " MiB with the server's connections\n";
  out.flush();

  // The server child quits before the baseline runs. The baseline empties sgn, which is why every
  // count above is read first.
  child.write("quit\n");
  child.waitForFinished(120000);

  RawInsertOptions options;
  options.threadCounts = {16};
  std::vector<RawInsertFigure> figures;
  QString error;
  // Makes one 16-thread run on the same database. The ratio is the saturated stored rate as a
  // percent of the raw rate: 900 against 1500 rows/s gives 60 %.
  if (MeasureRawInsert(db.params(), options, &figures, &error) && !figures.empty()) {
    out << "raw single-row inserts, 16 threads, same run:\n";
    PrintRawInsertFigures(out, figures);
    const double raw = figures.front().rowsPerSecond();
    out << "terminal events stored (saturating load) / raw inserts: "
        << QString::number(raw > 0 ? 100.0 * saturated / raw : 0, 'f', 0) << " % (target: at least 50 %)\n";
  } else {
    out << "raw insert baseline failed: " << error << "\n";
  }
  return 0;
}
