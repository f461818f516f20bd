// Plays Vistrel-5 terminals against a terminal server: log-in, history, then single or packed
// events at a given rate, keep-alives, time requests, silence or abrupt disconnects.
//   terminal-sim [--host 127.0.0.1] [--port 3057] [--count 1] [--first 1] [--password pass]
//                [--version "VST 09.000.016"] [--rate 1] [--seconds 60] [--packed 0]
//                [--history 0] [--time] [--silent] [--abort-after 0]
//                [--reconnect] [--journal <file>]
// With --reconnect the terminals behave as in the field: each sends its events one message at a
// time, repeats what is not answered, and connects again when the server goes away. --journal
// writes every event a terminal was told is stored, one line each, as it happens.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "gathex/intake/contactid.h"
#include "tools/terminal-sim/ackjournal.h"
#include "tools/terminal-sim/terminalswarm.h"

namespace {

// Account, "18", qualifier 1, event 130 (burglary), partition 01, zone.
QString contactId(int account, int zone) { return BuildContactIdText(account % 10000, 130, 1, 1, zone % 1000); }

}  // namespace

// Builds the terminals, then loops until the run time is up. Each pass starts at most 50 more
// connections, sends the events the rate has made due and pumps the sockets for up to 5 ms. Once a
// second it prints the counters and latency percentiles.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.addHelpOption();
  p.addOptions({{"host", "server address", "host", "127.0.0.1"},
                {"port", "server port", "port", "3057"},
                {"count", "terminals", "n", "1"},
                {"first", "first object code", "n", "1"},
                {"password", "password of every terminal", "text", "pass"},
                {"version", "version text", "text", "VST 09.000.016"},
                {"rate", "events per second, all terminals together", "n", "1"},
                {"seconds", "how long to send", "n", "60"},
                {"packed", "events per packed message (0: single messages)", "n", "0"},
                {"history", "records waiting in each terminal's history", "n", "0"},
                {"time", "ask for the time now and then"},
                {"silent", "send no keep-alive (the server ends the connection after its silence limit)"},
                {"abort-after", "drop every connection without a word after this many seconds", "n", "0"},
                {"reconnect", "send one message at a time, repeat unanswered ones, reconnect when the server goes"},
                {"journal", "write every acknowledged event to this file, one line each", "file"}});
  p.process(app);
  // Options are clamped to these ranges: count 1..20000, packed 0..255 and history 0..1000. A
  // negative rate becomes 0, and a run time below one second becomes 1.
  const int count = std::clamp(p.value("count").toInt(), 1, 20000);
  const int first = p.value("first").toInt();
  const int rate = std::max(0, p.value("rate").toInt());
  const int seconds = std::max(1, p.value("seconds").toInt());
  const int packed = std::clamp(p.value("packed").toInt(), 0, 255);
  const int history = std::clamp(p.value("history").toInt(), 0, 1000);
  const int abortAfter = p.value("abort-after").toInt();

  const bool reliable = p.isSet("reconnect");

  TV5Swarm swarm(p.value("host"), p.value("port").toInt());
  // A keep-alive interval of a day means no "A" goes out during a normal run, so the server's
  // silence limit ends each connection.
  if (p.isSet("silent")) swarm.setKeepAlive(24 * 3600 * 1000);
  // Reconnect pauses start near 500 ms and double with each failed try, up to 8000 ms.
  if (reliable) swarm.setReconnect(500, 8000);
  TAckJournal journal;
  if (p.isSet("journal")) {
    // A journal that cannot be opened ends the program with status 1 before any terminal connects.
    if (!journal.open(p.value("journal"))) {
      std::fprintf(stderr, "%s\n", qPrintable(journal.error()));
      return 1;
    }
    swarm.setJournal(&journal);
  }
  for (int i = 0; i < count; ++i) {
    TV5TerminalSpec spec;
    const int id = first + i;
    // Object codes are first + i modulo 10000, in four decimal digits: first 9999 and i 2 give
    // "0001".
    spec.objectCode = QString::asprintf("%04d", id % 10000).toLatin1();
    spec.password = p.value("password").toLatin1();
    spec.version = p.value("version").toLatin1();
    spec.readPointer = 0;
    // With read pointer 0 and main pointer history, records 0..history-1 are all waiting. Record r
    // is stamped history - r seconds ago, so the oldest comes first, and it carries zone r + 1.
    spec.mainPointer = history;
    for (int r = 0; r < history; ++r)
      spec.records.insert(r, V5HistoryRecord(QDateTime::currentDateTime().addSecs(r - history),
                                             contactId(id, r + 1)));
    swarm.add(spec);
  }
  QElapsedTimer clock;
  clock.start();
  qint64 due = 0, lastReport = 0;
  int next = 0;
  while (clock.elapsed() < qint64(seconds) * 1000) {
    swarm.connectSome(50);
    // target counts the events due since the start: at rate 20 and 2500 ms elapsed it is 50. After
    // a slow pass, due catches up to it in one burst.
    const qint64 target = clock.elapsed() * rate / 1000;
    // In direct mode sending pauses while no terminal is in GPRS mode, and the due events pile up
    // until one is. Queued mode keeps queuing, because each terminal sends when it can.
    while (due < target && (reliable || swarm.inGprs() > 0)) {
      // Events go round-robin over the terminals, and the zone cycles through 1..999 with due.
      const int i = next++ % count;
      const QString cid = contactId(first + i, static_cast<int>(due % 999) + 1);
      const QDateTime now = QDateTime::currentDateTime();
      if (packed > 0) {
        QList<TV5PackedEvent> events;
        for (int k = 0; k < packed; ++k) events.append({now, cid});
        if (reliable) swarm.queuePacked(i, events);
        else swarm.sendPacked(i, events);
      } else if (reliable) {
        swarm.queueEvent(i, now, cid);
      } else {
        swarm.sendEvent(i, cid);
      }
      // Every tenth event is followed by a time request from the same terminal.
      if (p.isSet("time") && due % 10 == 0) swarm.sendRaw(i, "TIME\r");
      ++due;
    }
    if (abortAfter > 0 && clock.elapsed() >= qint64(abortAfter) * 1000) {
      // Connections are dropped only once, because the loop ends right after.
      for (int i = 0; i < count; ++i) swarm.abort(i);
      std::printf("all connections dropped\n");
      break;
    }
    swarm.pump(5);
    if (clock.elapsed() - lastReport >= 1000) {
      lastReport = clock.elapsed();
      std::vector<double> l = swarm.takeLatencies();
      std::sort(l.begin(), l.end());
      // Picks by nearest rank from the sorted latencies: with 101 samples p99 is l[99]. A second
      // with no samples prints 0.
      auto pct = [&](double q) { return l.empty() ? 0.0 : l[std::min(l.size() - 1, size_t(q * (l.size() - 1)))]; };
      std::printf("%5llds open %d gprs %d closed-by-server %d sent %lld ack %lld nack %lld p50 %.1f ms p99 %.1f ms",
                  static_cast<long long>(lastReport / 1000), swarm.open(), swarm.inGprs(),
                  swarm.closedByServer(), static_cast<long long>(swarm.sent()),
                  static_cast<long long>(swarm.acked()), static_cast<long long>(swarm.nacked()), pct(0.5),
                  pct(0.99));
      // The event-level counters of queued sending are added only with --reconnect.
      if (reliable)
        std::printf(" events acknowledged %lld waiting %lld reconnects %lld",
                    static_cast<long long>(swarm.acknowledgedEvents()),
                    static_cast<long long>(swarm.unacknowledgedEvents()),
                    static_cast<long long>(swarm.reconnects()));
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return 0;
}
