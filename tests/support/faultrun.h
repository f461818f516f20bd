#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TestDatabase;

// A fault run of the receiving server: the real gathex program, headless, on a database of its
// own, with many simulated Vistrel-5 terminals sending events under load, killed with SIGKILL at
// random moments and started again each time. The terminals keep sending through it all (they
// reconnect and repeat what was not acknowledged) and write every event they were told is stored
// to a journal file. At the end every journaled event must be in sgn or arc.
struct FaultRunOptions {
  QString program;              // the gathex binary
  int terminals = 100;          // one object each, ids from firstObject on
  int firstObject = 101;
  int delayObjects = 10;        // the first ones have an entry delay (obj.i12)
  int entryDelaySec = 5;
  int historyEvery = 3;         // every n-th terminal keeps events in its history memory while
                                // it has no connection (0: none)
  int kills = 4;
  double messagesPerSecond = 60;  // all terminals together
  int runMinMs = 4000;          // load from a start to the next kill: a random time in
  int runMaxMs = 12000;         // [runMinMs, runMaxMs] (log-ins take about 3 s)
  int downMaxMs = 1500;         // the server stays away a random time up to this after a kill
  int tailMs = 8000;            // load after the last start
  int drainMs = 45000;          // longest wait at the end for the terminals' unacknowledged events
  int settleMs = 20000;         // longest wait, after the entry delay, for stored events to show
  quint32 seed = 0;             // 0: from the clock
  std::function<void(const QString&)> progress;  // progress lines (may be empty)
};

struct FaultRunKill {
  double atSec = 0;          // since the load began
  int downMs = 0;            // from the kill to the next start
  qint64 waitingAtKill = 0;  // events the terminals had not yet seen acknowledged
  int onlineAtKill = 0;      // terminals in GPRS mode
  qint64 listeningMs = -1;   // from the start to the listener taking a connection
  qint64 firstOnlineMs = -1; // from the start to the first terminal in GPRS mode again
  qint64 allOnlineMs = -1;   // from the start to every terminal in GPRS mode again
};

struct FaultRunResult {
  bool ok = false;  // the run itself worked (the server started, the journal was written)
  QString error;
  quint32 seed = 0;
  QString folder;   // the server's folder (Server.ini, logs, the journal); kept when events are missing
  qint64 acknowledged = 0;      // journal lines
  qint64 acknowledgedHeld = 0;  // of them burglaries of objects with an entry delay
  QMap<QString, qint64> acknowledgedVia;  // "single", "packed", "history"
  qint64 distinctAcknowledged = 0;
  QStringList missing;      // acknowledged, in neither sgn nor arc (not held kinds)
  QStringList missingHeld;  // the same for burglaries of objects with an entry delay
  qint64 unacknowledgedAtEnd = 0;
  qint64 reconnects = 0;
  std::vector<FaultRunKill> kills;
  double seconds = 0;
};

FaultRunResult RunGathexFaults(TestDatabase& db, const FaultRunOptions& options);
// A short account of a result, for a log or a failure message.
QString DescribeFaultRun(const FaultRunResult& r);
