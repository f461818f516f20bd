/*
 * Runs a crash test of the gathex server and checks that no acknowledged event is lost. It adds
 * the run's objects to the test database, starts the server on a free loopback port, connects a
 * swarm of simulated terminals and feeds them random events through LoadMaker at a fixed rate. A
 * three-phase loop kills the server at random moments, restarts it after a random pause while
 * timing how fast the terminals return, then stops the load and drains. Each event acknowledged in
 * the swarm's journal is then sought in sgn and arc until it is found or a time limit passes.
 */
#include "tests/support/faultrun.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "shared/log/logger.h"
#include "tests/support/gathexprocess.h"
#include "tests/support/testdb.h"
#include "tools/terminal-sim/ackjournal.h"
#include "tools/terminal-sim/terminalswarm.h"

namespace {

struct EventKind {
  int code;
  int qualifier;
};
const EventKind kBurglary{130, 1};  // held by the entry delay
const EventKind kRestore{130, 3};
const EventKind kTest{602, 1};
const EventKind kFire{110, 1};
const EventKind kClosing{402, 3};   // arms the entry delay of a packed message
// These are the kinds chosen at random for objects without an entry delay, and as the plain events
// of delay objects.
const EventKind kPlainKinds[] = {kBurglary, kRestore, kTest, kFire};
// Their message ids: every one must be stored by the dictionary (ID_GEN 1), or an acknowledged
// event would rightly be missing.
const char* const kMessageIds = "1301, 1303, 6021, 1101, 4023";
// A terminal with more events than this waiting gets no new ones (the run's memory stays bounded).
const int kMaxWaiting = 400;

// The events of the run. Each Contact ID is unique: the terminal's account with its own running
// number written into the partition (01-99) and zone (001-999) fields.
class LoadMaker {
 public:
  // m_serial holds one running number per terminal, starting at zero; the swarm, options and
  // generator are held by reference and must outlive the maker.
  LoadMaker(TV5Swarm& swarm, const FaultRunOptions& o, QRandomGenerator& rng)
      : m_swarm(swarm), m_o(o), m_rng(rng), m_serial(o.terminals, 0) {}

  // Terminals below delayObjects get one burglary for rolls 0-54, a packed closing with two
  // burglaries for 55-74, a test for 75-87 and a restore for 88-99. The other terminals get one
  // random plain kind for rolls below 60, else one packed message of 2 to 6 random plain kinds.
  void queueOne() {
    const int index = static_cast<int>(m_rng.bounded(m_o.terminals));
    // A skipped terminal still counts as one call in the run's queued total, so the load is
    // lowered rather than postponed.
    if (m_swarm.unacknowledgedEvents(index) > kMaxWaiting) return;
    const QDateTime now = QDateTime::currentDateTime();
    const int roll = static_cast<int>(m_rng.bounded(100));
    if (index < m_o.delayObjects) {
      if (roll < 55) {
        m_swarm.queueEvent(index, now, next(index, kBurglary));
      } else if (roll < 75) {
        // Closing first: the burglaries after it in the same message are held while armed.
        m_swarm.queuePacked(index, {{now, next(index, kClosing)},
                                    {now, next(index, kBurglary)},
                                    {now, next(index, kBurglary)}});
      } else {
        m_swarm.queueEvent(index, now, next(index, roll < 88 ? kTest : kRestore));
      }
      return;
    }
    if (roll < 60) {
      m_swarm.queueEvent(index, now, next(index, kPlainKinds[m_rng.bounded(4)]));
      return;
    }
    QList<TV5PackedEvent> events;
    const int n = 2 + static_cast<int>(m_rng.bounded(5));
    for (int k = 0; k < n; ++k) events.append({now, next(index, kPlainKinds[m_rng.bounded(4)])});
    m_swarm.queuePacked(index, events);
  }

 private:
  // Takes the terminal's next running number. n = 0 gives partition 1, zone 1; n = 998 gives zone
  // 999; n = 999 moves on to partition 2, zone 1. After 999 × 99 = 98901 events the pair repeats.
  QString next(int index, EventKind kind) {
    const int n = m_serial[index]++;
    return BuildContactIdText(m_o.firstObject + index, kind.code, kind.qualifier, 1 + (n / 999) % 99,
                              1 + n % 999);
  }

  TV5Swarm& m_swarm;
  const FaultRunOptions& m_o;
  QRandomGenerator& m_rng;
  std::vector<int> m_serial;
};

// Adds one object per terminal with the password "p<id>" that the terminal specs use, and gives
// the first delayObjects of them the entry delay in i12. It refuses to run unless the dictionary
// has an ID_GEN=1 row for each of the message ids.
bool prepareObjects(TestDatabase& db, const FaultRunOptions& o, QString* error) {
  for (int i = 0; i < o.terminals; ++i) {
    const int id = o.firstObject + i;
    if (!addObjToDB(db.conn(), DummyLogger(), id, true, QString("p%1").arg(id))) {
      *error = "cannot add object " + QString::number(id) + ": " + db.conn().lastError();
      return false;
    }
  }
  if (!db.conn().exec("update obj set i12=:delay where id between :a and :b",
                      {{"delay", o.entryDelaySec},
                       {"a", o.firstObject},
                       {"b", o.firstObject + o.delayObjects - 1}})) {
    *error = db.conn().lastError();
    return false;
  }
  // kMessageIds is spliced into the text as a fixed list, and splitting it on commas gives the
  // five ids the count must equal.
  const qint64 generated = db.scalar(QString("select count(*) from mes where ID_GEN=1 and id in (%1)").arg(kMessageIds));
  if (generated != QString(kMessageIds).split(',').size()) {
    *error = QString("the message dictionary does not store every message of the run (%1)").arg(kMessageIds);
    return false;
  }
  return true;
}

// Contact ID texts of the run's objects in sgn and arc.
bool storedEvents(TestDatabase& db, const FaultRunOptions& o, QSet<QString>* out) {
  TIterator it;
  const TSqlParams p{{"a", o.firstObject}, {"b", o.firstObject + o.terminals - 1}};
  if (!db.conn().open("select str1 from sgn where id_obj between :a and :b "
                      "union select str1 from arc where id_obj between :a and :b",
                      p, &it))
    return false;
  out->clear();
  while (it.next()) out->insert(it.getString(0).trimmed().toUpper());
  return true;
}

// A burglary of an object with an entry delay: the kind the delay holds back.
bool heldKind(const QString& cid, const FaultRunOptions& o) {
  // 1301 joins kBurglary's code 130 and qualifier 1, the same way the ids in kMessageIds are
  // formed.
  const TContactIdFields f = ParseContactId(cid);
  return f.messageId == 1301 && f.objectId >= o.firstObject && f.objectId < o.firstObject + o.delayObjects;
}

}  // namespace

FaultRunResult RunGathexFaults(TestDatabase& db, const FaultRunOptions& o) {
  FaultRunResult r;
  // A zero seed takes the clock instead; the seed used is kept in the result and logged with the
  // folder.
  r.seed = o.seed ? o.seed : static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());
  QRandomGenerator rng(r.seed);
  auto say = [&](const QString& text) {
    if (o.progress) o.progress(text);
  };
  QElapsedTimer total;
  total.start();

  QTemporaryDir dir(QDir::tempPath() + "/gathex-faults-XXXXXX");
  // The folder is kept by default, so an early failure leaves its files; it is removed at the end
  // only when nothing is missing.
  dir.setAutoRemove(false);
  r.folder = dir.path();
  auto fail = [&](const QString& why) {
    r.error = why;
    return r;
  };
  if (!dir.isValid()) return fail("no temporary folder");
  QString error;
  if (!prepareObjects(db, o, &error)) return fail(error);

  const int port = FreeLoopbackPort();
  GathexProcess server(o.program, dir.path());
  if (!server.writeIni(db.params(), port)) return fail("cannot write " + server.iniPath());
  if (!server.start()) return fail("cannot start " + o.program);
  QElapsedTimer wait;
  wait.start();
  // Waits up to 30 s for the port to accept a connection, and fails at once if the process ends
  // first.
  while (!LoopbackPortAccepts(port)) {
    if (wait.elapsed() > 30000 || !server.running())
      return fail("the server did not start listening on port " + QString::number(port) + ": " +
                  server.errorOutput());
    QThread::msleep(20);
  }
  say(QString("gathex listens on 127.0.0.1:%1 after %2 ms; seed %3; folder %4")
          .arg(port).arg(wait.elapsed()).arg(r.seed).arg(r.folder));

  const QString journalPath = dir.filePath("acknowledged.txt");
  TAckJournal journal;
  if (!journal.open(journalPath)) return fail(journal.error());
  TV5Swarm swarm("127.0.0.1", port);
  // Terminals knock again within a second, so that a start is seen soon after it happens.
  swarm.setReconnect(200, 1000);
  swarm.setResend(10000);
  swarm.setJournal(&journal);
  for (int i = 0; i < o.terminals; ++i) {
    TV5TerminalSpec spec;
    const int id = o.firstObject + i;
    // The code and password must match what prepareObjects stored: object 7 gets "0007" and "p7".
    spec.objectCode = QString::asprintf("%04d", id).toLatin1();
    spec.password = QString("p%1").arg(id).toLatin1();
    spec.version = "VST 09.000.016";  // type 9, major 0, build > 0: the entry delay applies
    // With historyEvery = 5, terminals 4, 9, 14 and so on send their offline events as history; a
    // value of zero or less sets none.
    spec.offlineToHistory = o.historyEvery > 0 && i % o.historyEvery == o.historyEvery - 1;
    swarm.add(spec);
  }
  swarm.connectSome(o.terminals);

  LoadMaker load(swarm, o, rng);
  // Gives a random value in [lo, hi], both ends included; when hi < lo it returns lo.
  auto between = [&](int lo, int hi) { return lo + static_cast<int>(rng.bounded(std::max(1, hi - lo + 1))); };
  enum class Phase { Up, Down, Drain };
  Phase phase = Phase::Up;
  QElapsedTimer clock;
  clock.start();
  qint64 startAt = 0;
  qint64 killAt = between(o.runMinMs, o.runMaxMs);
  qint64 restartAt = 0;
  // With no kills asked for, the tail starts at once and lasts tailMs; otherwise tailEnd stays -1
  // until the last restart sets it.
  qint64 tailEnd = o.kills == 0 ? o.tailMs : -1;
  qint64 drainEnd = 0;
  qint64 queued = 0;
  qint64 lastCheck = 0;
  bool sending = true;
  // Points at the kill whose restart is being timed; it is cleared once all terminals are back, or
  // when the next kill comes first.
  FaultRunKill* measuring = nullptr;
  r.kills.reserve(o.kills);

  for (;;) {
    swarm.pump(5);
    const qint64 now = clock.elapsed();
    // Keeps the number of queueOne calls at rate × elapsed time: at 50 per second and 2000 ms the
    // target is 100, and calls are made until queued reaches it.
    if (sending)
      for (const qint64 target = qint64(now * o.messagesPerSecond / 1000.0); queued < target; ++queued)
        load.queueOne();
    if (measuring) {
      FaultRunKill& k = *measuring;
      // Each time is measured from the restart at startAt and is set only once, while it is still
      // negative.
      if (k.listeningMs < 0 && LoopbackPortAccepts(port)) k.listeningMs = now - startAt;
      if (k.firstOnlineMs < 0 && swarm.inGprs() > 0) k.firstOnlineMs = now - startAt;
      if (swarm.inGprs() == o.terminals) {
        k.allOnlineMs = now - startAt;
        say(QString("  back: listening after %1 ms, first terminal online after %2 ms, all after %3 ms")
                .arg(k.listeningMs).arg(k.firstOnlineMs).arg(k.allOnlineMs));
        measuring = nullptr;
      }
    }
    if (phase == Phase::Up) {
      if (now - lastCheck > 500) {
        // The process is checked every 500 ms; if it ends without a kill, the run fails with the
        // last 2000 characters of its error output.
        lastCheck = now;
        if (!server.running()) return fail("the server ended by itself: " + server.errorOutput().right(2000));
      }
      // The kill waits (up to two seconds) for a moment with events on their way: between two
      // of the load's events the terminals are all answered, and such a kill proves little.
      if (static_cast<int>(r.kills.size()) < o.kills && now >= killAt &&
          (swarm.unacknowledgedEvents() > 0 || now >= killAt + 2000)) {
        // The terminals were not all back before this kill, so this logs how far the previous
        // restart got.
        if (measuring)
          say(QString("  back: listening after %1 ms, first terminal online after %2 ms, %3 of %4 online")
                  .arg(measuring->listeningMs).arg(measuring->firstOnlineMs).arg(swarm.inGprs())
                  .arg(o.terminals));
        FaultRunKill k;
        k.atSec = now / 1000.0;
        k.waitingAtKill = swarm.unacknowledgedEvents();
        k.onlineAtKill = swarm.inGprs();
        server.kill();
        // The pause lies in [0, downMaxMs], and the restart is due that long after the kill.
        k.downMs = between(0, o.downMaxMs);
        r.kills.push_back(k);
        measuring = nullptr;
        restartAt = clock.elapsed() + k.downMs;
        phase = Phase::Down;
        say(QString("kill %1 at %2 s (SIGKILL): %3 terminals online, %4 events waiting, %5 acknowledged "
                    "so far; down for %6 ms")
                .arg(r.kills.size()).arg(k.atSec, 0, 'f', 1).arg(k.onlineAtKill).arg(k.waitingAtKill)
                .arg(swarm.acknowledgedEvents()).arg(k.downMs));
      } else if (tailEnd >= 0 && now >= tailEnd) {
        // The load stops here, and the drain waits at most drainMs for the remaining events to be
        // acknowledged.
        sending = false;
        phase = Phase::Drain;
        drainEnd = now + o.drainMs;
        say(QString("load stopped at %1 s: %2 events waiting").arg(now / 1000.0, 0, 'f', 1)
                .arg(swarm.unacknowledgedEvents()));
      }
    } else if (phase == Phase::Down) {
      // Once the terminals saw their connections end, a start is measured from a clean slate.
      if (now >= restartAt && (swarm.inGprs() == 0 || now > restartAt + 2000)) {
        startAt = clock.elapsed();
        if (!server.start()) return fail("cannot start " + o.program + " again");
        // This restart is timed into the kill just recorded; after the last kill the restart also
        // starts the tail of tailMs.
        measuring = &r.kills.back();
        killAt = startAt + between(o.runMinMs, o.runMaxMs);
        if (static_cast<int>(r.kills.size()) == o.kills) tailEnd = startAt + o.tailMs;
        phase = Phase::Up;
        lastCheck = startAt;
      }
    } else if (now - lastCheck > 200) {
      lastCheck = now;
      // The drain checks every 200 ms and ends when nothing is waiting or drainEnd has passed.
      if (swarm.unacknowledgedEvents() == 0 || now >= drainEnd) break;
      if (!server.running()) return fail("the server ended by itself: " + server.errorOutput().right(2000));
    }
  }
  r.unacknowledgedAtEnd = swarm.unacknowledgedEvents();
  r.reconnects = swarm.reconnects();
  swarm.closeAll();
  journal.close();
  say(QString("terminals stopped at %1 s: %2 events acknowledged, %3 never acknowledged")
          .arg(clock.elapsed() / 1000.0, 0, 'f', 1).arg(swarm.acknowledgedEvents()).arg(r.unacknowledgedAtEnd));

  // What the terminals were told is stored, from their own record.
  int bad = 0;
  const QList<TAckedEvent> acked = ReadAckJournal(journalPath, &bad);
  // bad counts the lines the journal reader could not read, and any such line fails the run.
  if (bad > 0) return fail(QString("%1 unreadable lines in %2").arg(bad).arg(journalPath));
  // Keyed by upper-cased text, so an event acknowledged twice counts twice in acknowledged but
  // once in distinctAcknowledged.
  QMap<QString, bool> wanted;  // Contact ID -> held kind
  for (const TAckedEvent& e : acked) {
    const QString cid = e.contactId.toUpper();
    const bool held = heldKind(cid, o);
    ++r.acknowledged;
    r.acknowledgedHeld += held ? 1 : 0;
    ++r.acknowledgedVia[e.via];
    wanted.insert(cid, held);
  }
  r.distinctAcknowledged = wanted.size();

  // Held events come out once their delay has passed; then give the server time to show them.
  QElapsedTimer settle;
  settle.start();
  // The limit is the entry delay plus settleMs: 30 s and 10000 ms allow 40000 ms, with the tables
  // polled once a second.
  const qint64 settleLimit = qint64(o.entryDelaySec) * 1000 + o.settleMs;
  for (;;) {
    QSet<QString> stored;
    if (!storedEvents(db, o, &stored)) return fail("cannot read the events: " + db.conn().lastError());
    r.missing.clear();
    r.missingHeld.clear();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
      if (!stored.contains(it.key())) (it.value() ? r.missingHeld : r.missing).append(it.key());
    if ((r.missing.isEmpty() && r.missingHeld.isEmpty()) || settle.elapsed() > settleLimit) break;
    QThread::msleep(1000);
  }
  // The wait for SIGTERM lasts up to 60 s; a disorderly end is only logged and does not fail the
  // run.
  if (!server.terminate(60000)) say("the server did not end in order on SIGTERM");
  dir.setAutoRemove(r.missing.isEmpty() && r.missingHeld.isEmpty());
  r.seconds = total.elapsed() / 1000.0;
  // ok only means the run completed; lost events show in missing and missingHeld instead.
  r.ok = true;
  return r;
}

QString DescribeFaultRun(const FaultRunResult& r) {
  QString t;
  if (!r.ok) t += "run failed: " + r.error + "\n";
  t += QString("seed %1, %2 s, folder %3\n").arg(r.seed).arg(r.seconds, 0, 'f', 1).arg(r.folder);
  t += QString("acknowledged: %1 events (%2 distinct; single %3, packed %4, history %5), of them %6 "
               "burglaries of objects with an entry delay\n")
           .arg(r.acknowledged).arg(r.distinctAcknowledged).arg(r.acknowledgedVia.value("single"))
           .arg(r.acknowledgedVia.value("packed")).arg(r.acknowledgedVia.value("history"))
           .arg(r.acknowledgedHeld);
  t += QString("missing: %1 events, %2 held burglaries; never acknowledged at the end: %3; reconnects: %4\n")
           .arg(r.missing.size()).arg(r.missingHeld.size()).arg(r.unacknowledgedAtEnd).arg(r.reconnects);
  // At most the first ten missing texts of each kind are listed.
  if (!r.missing.isEmpty()) t += "first missing: " + r.missing.mid(0, 10).join(' ') + "\n";
  if (!r.missingHeld.isEmpty()) t += "first missing held: " + r.missingHeld.mid(0, 10).join(' ') + "\n";
  return t;
}
