/*
 * Measures the insert rate a database reaches with no batching at all. For each thread count, sgn
 * is emptied, every thread opens its own connection and inserts one generated event row per
 * statement for a fixed time, and the succeeded, failed and afterwards stored rows are gathered
 * into a figure. RunRawInsertBaseline wraps MeasureRawInsert with a database of its own and a
 * heading of server settings. PrintRawInsertFigures turns the figures into a fixed-width table,
 * and ReadRunMilliseconds only sets the run length from the command line.
 */
#include "bench/raw_insert_baseline.h"

#include <QDateTime>
#include <atomic>
#include <cstdio>
#include <barrier>
#include <chrono>
#include <memory>
#include <thread>

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"

namespace {

// The statement and values of one stored Contact ID event, as the intake writes it.
const QString kInsert = QStringLiteral(
    "insert into sgn(id_mes, id_obj, sdate, real_date, phone, prim, id_pr, str1, str2, id_ppl, id_zon, "
    "zona, razdel, comn, rid, RECEIVERN, LINEN) values(:id_mes, :id_obj, now(), :real_date, :phone, :prim, "
    ":id_pr, :str1, :str2, :id_ppl, :id_zon, :zona, :razdel, :comn, :rid, :receivern, :linen)");

// Builds the bound values of one insert. Each thread writes as its own object, 1000 plus its
// index, and cycles the zone through 1..32 by its own counter: thread 2 at n = 32 writes object
// 1002, zone 1. Object and zone are zero-padded to 4 and 3 digits inside str1 and str2.
TSqlParams eventValues(int thread, qint64 n) {
  const int object = 1000 + thread;
  const int zone = static_cast<int>(n % 32) + 1;
  return {
      {QStringLiteral("id_mes"), 1101},
      {QStringLiteral("id_obj"), object},
      {QStringLiteral("real_date"), QDateTime::currentDateTime()},
      {QStringLiteral("phone"), QStringLiteral("+79001234567")},
      {QStringLiteral("prim"), QStringLiteral("Пожарная тревога")},
      {QStringLiteral("id_pr"), 1},
      {QStringLiteral("str1"), QStringLiteral("%1181110010%2").arg(object, 4, 10, QLatin1Char('0')).arg(zone, 3, 10, QLatin1Char('0')) + QLatin1Char('A')},
      {QStringLiteral("str2"), QStringLiteral("5011 18%1E11001%2").arg(object, 4, 10, QLatin1Char('0')).arg(zone, 3, 10, QLatin1Char('0'))},
      {QStringLiteral("id_ppl"), -1},
      {QStringLiteral("id_zon"), -1},
      {QStringLiteral("zona"), zone},
      {QStringLiteral("razdel"), 1},
      {QStringLiteral("comn"), QStringLiteral("COM%1").arg(thread + 1)},
      {QStringLiteral("rid"), 0},
      {QStringLiteral("receivern"), 1},
      {QStringLiteral("linen"), 1},
  };
}

// Runs one timed measurement with threads workers and fills figure. It returns false with the
// connection's error when any connection cannot be opened; the connections already opened are then
// closed as the vector is destroyed.
bool runOnce(const TDBParams& params, int threads, int milliseconds, RawInsertFigure* figure, QString* error) {
  std::vector<std::unique_ptr<TDBConnection>> conns;
  // All connections are opened before any thread starts, so connecting never counts towards the
  // measured time.
  for (int i = 0; i < threads; ++i) {
    auto c = std::make_unique<TDBConnection>();
    if (!c->MyConnectDB(params)) {
      *error = c->lastError();
      return false;
    }
    conns.push_back(std::move(c));
  }
  std::atomic<qint64> rows{0}, failures{0};
  // The main thread is the extra party. It passes the barrier only when every worker holds its
  // connection and is about to insert, so the clock starts with all of them at the line.
  std::barrier ready(threads + 1);
  std::atomic<bool> go{true};
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i)
    workers.emplace_back([&, i] {
      TDBConnection& c = *conns[static_cast<size_t>(i)];
      ready.arrive_and_wait();
      qint64 n = 0;
      // The flag is only a stop signal, so relaxed order is enough. The counters are read only
      // after join, which orders every worker's writes before those reads.
      while (go.load(std::memory_order_relaxed)) {
        // Each call is one statement in autocommit, so every row pays its own commit. n counts
        // attempts, failed ones included.
        if (c.exec(kInsert, eventValues(i, n++))) rows.fetch_add(1, std::memory_order_relaxed);
        else failures.fetch_add(1, std::memory_order_relaxed);
      }
    });
  ready.arrive_and_wait();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  go = false;
  for (auto& w : workers) w.join();
  // The end time is taken after join, so the statement each worker still had in flight when go
  // turned false is counted within the measured seconds.
  const auto end = std::chrono::steady_clock::now();

  figure->threads = threads;
  figure->rows = rows.load();
  figure->failures = failures.load();
  figure->seconds = std::chrono::duration<double>(end - start).count();
  // Counting afterwards catches rows that exec reported as inserted but the table does not hold.
  // The count is read on the first connection, so threads must be at least one; -1 stands for a
  // count that could not be read.
  TIterator it = conns.front()->select(QStringLiteral("select count(*) from sgn"));
  figure->stored = it.next() ? it.getInt64(0, -1) : -1;
  return true;
}

}  // namespace

bool MeasureRawInsert(const TDBParams& params, const RawInsertOptions& options,
                      std::vector<RawInsertFigure>* figures, QString* error) {
  // This connection is kept across all runs and only empties the table; each run opens fresh
  // connections of its own.
  TDBConnection admin;
  if (!admin.MyConnectDB(params)) {
    *error = admin.lastError();
    return false;
  }
  for (int threads : options.threadCounts) {
    // Emptying sgn before each run makes stored count only that run's rows, so rows minus stored
    // is the number lost within it.
    if (!admin.exec(QStringLiteral("truncate table sgn"))) {
      *error = admin.lastError();
      return false;
    }
    RawInsertFigure figure;
    // A failed run stops the whole measurement, and figures keeps the runs finished before it.
    if (!runOnce(params, threads, options.millisecondsPerRun, &figure, error)) return false;
    figures->push_back(figure);
  }
  return true;
}

// Header and rows share the same right-aligned widths (8, 9, 8, 9, 10, 12). The last column pairs
// failed inserts with lost rows, for example 0/0 when every success was stored.
void PrintRawInsertFigures(QTextStream& out, const std::vector<RawInsertFigure>& figures) {
  out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
             .arg(QStringLiteral("threads"), 8).arg(QStringLiteral("rows"), 9).arg(QStringLiteral("seconds"), 8)
             .arg(QStringLiteral("rows/s"), 9).arg(QStringLiteral("rows/s/thr"), 10).arg(QStringLiteral("failed/lost"), 12);
  for (const RawInsertFigure& f : figures)
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg(f.threads, 8).arg(f.rows, 9).arg(f.seconds, 8, 'f', 2)
               .arg(f.rowsPerSecond(), 9, 'f', 0).arg(f.rowsPerSecond() / f.threads, 10, 'f', 0)
               .arg(QStringLiteral("%1/%2").arg(f.failures).arg(f.rows - f.stored), 12);
  out.flush();
}

bool RunRawInsertBaseline(QTextStream& out, const RawInsertOptions& options) {
  TestDatabase db(QStringLiteral("bench"));
  if (!db.ok()) {
    out << "baseline: cannot prepare a database: " << db.error() << "\n";
    out.flush();
    return false;
  }
  // The heading reports the server's durability settings, since they decide what each autocommit
  // insert costs. When the query gives no row, the heading goes on without them.
  TIterator it = db.conn().select(QStringLiteral(
      "select version() v, @@innodb_flush_log_at_trx_commit f, @@sync_binlog s, @@log_bin b"));
  out << "Baseline: single-row autocommit inserts of an event row into sgn, one connection per thread";
  if (it.next())
    out << "\n  server " << it.getString(QStringLiteral("v")) << ", innodb_flush_log_at_trx_commit="
        << it.getString(QStringLiteral("f")) << ", log_bin=" << it.getString(QStringLiteral("b"));
  out << ", " << options.millisecondsPerRun << " ms per run\n";
  out.flush();
  std::vector<RawInsertFigure> figures;
  QString error;
  const bool ok = MeasureRawInsert(db.params(), options, &figures, &error);
  // The figures are printed before the error, so the runs finished before a failure still show.
  PrintRawInsertFigures(out, figures);
  if (!ok) {
    out << "baseline: " << error << "\n";
    out.flush();
  }
  return ok;
}

// With argc below 2 the options are kept as they are. For example, "250" sets 250 ms, while "0",
// "abc" or "700000" print the usage line and give false.
bool ReadRunMilliseconds(int argc, char** argv, const char* program, RawInsertOptions* options) {
  if (argc < 2) return true;
  bool ok = false;
  const int ms = QString::fromLocal8Bit(argv[1]).toInt(&ok);
  if (!ok || ms <= 0 || ms > 600000) {
    std::fprintf(stderr, "usage: %s [milliseconds per run, 1..600000]\n", program);
    return false;
  }
  options->millisecondsPerRun = ms;
  return true;
}
