// Event intake throughput: Contact ID alarms through MyAddConactIDToDataBase for served objects
// with zones, persons and three SMS phones (two of which get each alarm), with 1, 4 and 16
// threads, each thread on its own connection and object; beside it, in the same run and on the
// same database, the raw single-row insert baseline, and the ratio of the two.
//   bench_intake_throughput [milliseconds per run]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <atomic>
#include <thread>
#include <vector>

#include "bench/raw_insert_baseline.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"

namespace {

// Thread t sends for object kFirstObject + t; prepare makes 16 objects from here, so each thread
// of a run with up to 16 threads has an object of its own.
constexpr int kFirstObject = 5001;

// The counts the threads keep (events, failures) sit beside counts read from the tables after the
// run (stored, alarms, sms), so a mismatch between them shows rows the intake accepted but did not
// write.
struct IntakeFigure {
  int threads = 0;
  qint64 events = 0;
  qint64 failures = 0;
  qint64 stored = 0;
  qint64 alarms = 0;
  qint64 sms = 0;
  double seconds = 0;
  // A default figure has seconds 0 and so rate 0, which main relies on when it picks the better
  // round.
  double perSecond() const { return seconds > 0 ? events / seconds : 0; }
};

// Gives every object 32 zones, 16 persons, three phones with their SMS settings and a fixed d5; it
// stops at the first failed statement and leaves the objects already made in place.
bool prepare(TestDatabase& db, int objects) {
  TDBConnection& c = db.conn();
  if (!c.exec(QStringLiteral("update mes set ID_CONVERT=1 where id=1301"))) return false;
  for (int i = 0; i < objects; ++i) {
    const int id = kFirstObject + i;
    const TSqlParams p{{QStringLiteral("id"), id}};
    if (!c.exec(QStringLiteral("insert into obj (id, obj, id_obs, d5, s10, s11, s12, id_sms1, id_sms2, "
                               "id_sms3) values (:id, concat('Объект ', :id), 1, '2006-01-01', "
                               "'+79000000001', '+79000000002', '+79000000003', 1, 7, 2)"),
                p) ||
        !c.exec(QStringLiteral("insert into zon (id_obj, id_key, zon) select :id, seq, concat('Зона ', seq) "
                               "from seq_1_to_32"),
                p) ||
        !c.exec(QStringLiteral("insert into ppl (id_obj, id_key, ppl) select :id, seq, concat('Ключ ', seq) "
                               "from seq_1_to_16"),
                p))
      return false;
  }
  return true;
}

bool runIntake(TestDatabase& db, int threads, int ms, IntakeFigure* figure) {
  // Emptied before each run, so the counts read afterwards belong to this run alone.
  for (const char* t : {"sgn", "alarms", "smsout"})
    if (!db.conn().exec(QStringLiteral("truncate table ") + QLatin1String(t))) return false;
  std::atomic<bool> go{false}, stop{false};
  std::atomic<qint64> events{0}, failures{0};
  std::vector<std::thread> pool;
  std::atomic<int> ready{0};
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t]() {
      auto conn = db.connect();
      // Counted before the connection check, so a thread whose connection fails still releases the
      // wait in the caller.
      ++ready;
      if (!conn) {
        ++failures;
        return;
      }
      while (!go) std::this_thread::yield();
      for (int n = 0; !stop; ++n) {
        // The zone cycles through the object's 32 zones: n = 0 gives zone 1, n = 31 zone 32, n =
        // 32 zone 1 again.
        const QString text = BuildContactIdText(kFirstObject + t, 130, 1, 1, 1 + n % 32);
        if (MyAddConactIDToDataBase(*conn, DummyLogger(), text, ContactIdToSurgardLine(text), 0,
                                    true, QDateTime::currentDateTime(), QStringLiteral("COM1")))
          ++events;
        else
          ++failures;
      }
    });
  }
  while (ready < threads) std::this_thread::yield();
  // The clock also covers the join, so calls still in flight when stop is set count towards both
  // events and seconds.
  QElapsedTimer timer;
  timer.start();
  go = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  stop = true;
  for (auto& th : pool) th.join();
  figure->threads = threads;
  figure->seconds = timer.nsecsElapsed() / 1e9;
  figure->events = events;
  figure->failures = failures;
  figure->stored = db.scalar(QStringLiteral("select count(*) from sgn"));
  figure->alarms = db.scalar(QStringLiteral("select count(*) from alarms"));
  figure->sms = db.scalar(QStringLiteral("select count(*) from smsout"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RawInsertOptions options;
  if (!ReadRunMilliseconds(argc, argv, "bench_intake_throughput", &options)) return 2;
  QTextStream out(stdout);
  TestDatabase db(QStringLiteral("bench_intake"));
  if (!db.ok() || !prepare(db, 16)) {
    out << "cannot prepare a database: " << db.error() << db.conn().lastError() << "\n";
    return 1;
  }
  // The machine is shared: each thread count measures the baseline and the intake back to back,
  // twice, and keeps the better run of each, so that both see the same load.
  std::vector<IntakeFigure> intake;
  std::vector<RawInsertFigure> raw;
  for (int threads : options.threadCounts) {
    IntakeFigure bestIntake;
    RawInsertFigure bestRaw;
    for (int round = 0; round < 2; ++round) {
      // The baseline is measured for this thread count alone, right before the intake, so the two
      // see the same load.
      RawInsertOptions one = options;
      one.threadCounts = {threads};
      std::vector<RawInsertFigure> r;
      QString error;
      if (!MeasureRawInsert(db.params(), one, &r, &error) || r.empty()) {
        out << "baseline failed: " << error << "\n";
        return 1;
      }
      if (r[0].rowsPerSecond() > bestRaw.rowsPerSecond()) bestRaw = r[0];
      IntakeFigure f;
      if (!runIntake(db, threads, options.millisecondsPerRun, &f)) {
        out << "intake run failed: " << db.conn().lastError() << "\n";
        return 1;
      }
      // The first round is always taken (seconds still 0). After that the faster round wins,
      // except that a round with failures or lost rows replaces the best, so a fault is reported,
      // not hidden behind a clean round.
      if (f.failures > 0 || f.events != f.stored || bestIntake.seconds == 0 ||
          f.perSecond() > bestIntake.perSecond())
        bestIntake = f;
      // A faulty round ends the thread count, so the faulty figure is the one printed.
      if (f.failures > 0 || f.events != f.stored) break;
    }
    intake.push_back(bestIntake);
    raw.push_back(bestRaw);
  }
  out << "Event intake (alarm 1301 with its alarm row, 2 SMS rows, zone look-up and d5) against "
         "raw single-row inserts into sgn, "
      << options.millisecondsPerRun << " ms per run, better of two rounds\n";
  out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
             .arg(QStringLiteral("threads"), 8).arg(QStringLiteral("events/s"), 10)
             .arg(QStringLiteral("raw rows/s"), 11).arg(QStringLiteral("ratio"), 7)
             .arg(QStringLiteral("events"), 8).arg(QStringLiteral("failed"), 7)
             .arg(QStringLiteral("lost"), 5);
  bool allStored = true;
  for (size_t i = 0; i < intake.size() && i < raw.size(); ++i) {
    const IntakeFigure& f = intake[i];
    // With the intake at 2000 events/s and the baseline at 8000 rows/s, the ratio column shows
    // 25%; it shows 0 when the baseline rate is 0.
    const double ratio = raw[i].rowsPerSecond() > 0 ? f.perSecond() / raw[i].rowsPerSecond() : 0;
    const qint64 lost = f.events - f.stored;
    // Every accepted event must be in sgn, with one alarms row and two smsout rows each: 1000
    // stored events need 1000 alarms rows and 2000 SMS rows.
    allStored = allStored && lost == 0 && f.alarms == f.stored && f.sms == 2 * f.stored;
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(f.threads, 8).arg(f.perSecond(), 10, 'f', 0)
               .arg(raw[i].rowsPerSecond(), 11, 'f', 0).arg(QStringLiteral("%1%").arg(ratio * 100, 0, 'f', 0), 7)
               .arg(f.events, 8).arg(f.failures, 7).arg(lost, 5);
  }
  if (!allStored) out << "WARNING: stored rows do not match the events the intake accepted\n";
  out.flush();
  return allStored ? 0 : 1;
}
