// Fault run of the receiving server: the real gathex, headless, on a database of its own on the
// private server, under simulated Vistrel-5 terminals; killed with SIGKILL N times at random
// moments under load and started again each time. Prints the events the terminals were told are
// stored, those missing afterwards (must be 0), and how long the server needs from a start to
// taking terminals again, with the figures of each kill. Exit status 1 when any event is missing.
//   fault_bench [kills=10] [terminals=100] [messages/s=60] [seed=0: from the clock]
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "tests/support/faultrun.h"
#include "tests/support/testdb.h"

namespace {

int argument(int argc, char** argv, int i, int fallback) {
  return argc > i ? std::max(0, QByteArray(argv[i]).toInt()) : fallback;
}

void figures(const char* what, const std::vector<qint64>& all) {
  std::vector<qint64> v;
  for (qint64 x : all)
    if (x >= 0) v.push_back(x);
  if (v.empty()) {
    std::printf("%-40s no figures\n", what);
    return;
  }
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  std::printf("%-40s mean %7.0f ms   max %6lld ms   (%zu of %zu)\n", what, mean,
              static_cast<long long>(*std::max_element(v.begin(), v.end())), v.size(), all.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FaultRunOptions o;
  o.program = QStringLiteral(GX_GATHEX_PROGRAM);
  o.kills = argument(argc, argv, 1, 10);
  o.terminals = std::max(1, argument(argc, argv, 2, 100));
  o.delayObjects = std::max(1, o.terminals / 10);
  o.messagesPerSecond = argument(argc, argv, 3, 60);
  o.seed = static_cast<quint32>(argument(argc, argv, 4, 0));
  o.progress = [](const QString& line) {
    std::printf("  %s\n", qPrintable(line));
    std::fflush(stdout);
  };
  std::printf("fault run: %d kills, %d terminals (%d with an entry delay of %d s), %.0f messages/s\n",
              o.kills, o.terminals, o.delayObjects, o.entryDelaySec, o.messagesPerSecond);
  std::fflush(stdout);

  TestDatabase db("fault_bench");
  if (!db.ok()) {
    std::printf("ERROR %s\n", qPrintable(db.error()));
    return 2;
  }
  const FaultRunResult r = RunGathexFaults(db, o);
  if (!r.ok) {
    std::printf("ERROR %s\n", qPrintable(DescribeFaultRun(r)));
    return 2;
  }

  std::printf("\n kill      at s   down ms  waiting  listening ms  first online ms  all online ms\n");
  std::vector<qint64> listening, first, all;
  for (size_t i = 0; i < r.kills.size(); ++i) {
    const FaultRunKill& k = r.kills[i];
    std::printf("%5zu  %8.1f  %8d  %7lld  %12lld  %15lld  %13lld\n", i + 1, k.atSec, k.downMs,
                static_cast<long long>(k.waitingAtKill), static_cast<long long>(k.listeningMs),
                static_cast<long long>(k.firstOnlineMs), static_cast<long long>(k.allOnlineMs));
    listening.push_back(k.listeningMs);
    first.push_back(k.firstOnlineMs);
    all.push_back(k.allOnlineMs);
  }
  std::printf("\n");
  figures("start to listener taking connections", listening);
  figures("start to first terminal online again", first);
  figures("start to every terminal online again", all);
  std::printf("(a terminal is online after its log-in dialogue, which the server opens with about\n"
              " 2.5 s of \"READY\" lines; -1 above: the next kill came first)\n\n");
  std::printf("events acknowledged        %lld (%lld distinct; single %lld, packed %lld, history %lld)\n",
              static_cast<long long>(r.acknowledged), static_cast<long long>(r.distinctAcknowledged),
              static_cast<long long>(r.acknowledgedVia.value("single")),
              static_cast<long long>(r.acknowledgedVia.value("packed")),
              static_cast<long long>(r.acknowledgedVia.value("history")));
  std::printf("  of them held by the entry delay  %lld\n", static_cast<long long>(r.acknowledgedHeld));
  std::printf("events missing afterwards  %lld (must be 0): %lld written at once, %lld held by the entry delay\n",
              static_cast<long long>(r.missing.size() + r.missingHeld.size()),
              static_cast<long long>(r.missing.size()), static_cast<long long>(r.missingHeld.size()));
  if (!r.missing.isEmpty()) std::printf("  first missing: %s\n", qPrintable(r.missing.mid(0, 10).join(' ')));
  if (!r.missingHeld.isEmpty())
    std::printf("  first missing held: %s\n", qPrintable(r.missingHeld.mid(0, 10).join(' ')));
  std::printf("never acknowledged at the end  %lld;  reconnects %lld;  seed %u;  %.1f s\n",
              static_cast<long long>(r.unacknowledgedAtEnd), static_cast<long long>(r.reconnects), r.seed,
              r.seconds);
  if (!r.missing.isEmpty() || !r.missingHeld.isEmpty())
    std::printf("FAIL: acknowledged events are missing; the server's folder is kept: %s\n", qPrintable(r.folder));
  return r.missing.isEmpty() && r.missingHeld.isEmpty() ? 0 : 1;
}
