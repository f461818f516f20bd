// The copier's rate on a big event table and its history merge, beside the rate of one bulk load
// of the same rows from a file written in advance, measured in the same run against the private
// MariaDB (GX_DB_HOST, GX_DB_PORT, GX_DB_USER, GX_DB_PASSWORD) with an embedded Firebird source.
//   bench_migrato_copy [event rows] [history records]
// Defaults: 200000 and 200000 (a few minutes on two cores). The figure the copier is held to:
//   bench_migrato_copy 1000000 1000000
// Target: the copier at least 50% of the single bulk load.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <unistd.h>

#include "migrato/core/loadformat.h"
#include "migrato/core/migrator.h"
#include "migrato/core/rowreader.h"
#include "migrato/core/tempfolder.h"
#include "shared/db/dbconnection.h"
#include "shared/db/firebirdprovider.h"
#include "tests/migrato/migratorun.h"
#include "tests/migrato/systemfixture.h"
#include "tests/shared/firebirdfixture.h"

namespace {

const QString kTable = QStringLiteral("EVENTS");
constexpr int kPageRows = 20000;

struct Figure {
  QString what;
  qint64 rows = 0;
  double seconds = 0;
  double rate() const { return seconds > 0 ? rows / seconds : 0; }
};

bool readCount(int argc, char** argv, int index, int* value) {
  if (argc <= index) return true;
  bool ok = false;
  *value = QString::fromLocal8Bit(argv[index]).toInt(&ok);
  return ok && *value >= 1000 && *value <= 20000000;
}

bool loadBaseline(TDBConnection& my, const QString& folder, const QByteArray& data, qint64 rows, Figure* figure,
                  QString* error);

// One copy into a fresh target; the figure of the table (or of RECORDS) it names. With data, the
// baseline is measured right after on the same server: one load of the same rows from a file
// written in advance into an empty table of the same shape (the machine is shared, so the two
// figures are taken side by side).
bool copyOnce(const QString& fbPath, const QString& what, const QString& table, TMigratoSettings::LoadMode load,
              int batchRows, bool history, bool fill, Figure* figure, QString* error,
              const QByteArray* data = nullptr, Figure* baseline = nullptr) {
  MigratoTarget target(QStringLiteral("bench"));
  TMigratoSettings s = target.settings(fbPath);
  s.loadMode = load;
  s.batchRows = batchRows;
  s.pageRows = kPageRows;
  s.history = history;
  s.fillHistory = fill;
  TMigrator migrator;
  if (!RunCopy(migrator, s, error, true)) return false;
  if (migrator.outcome() != TMigrator::Outcome::Done) {
    *error = migrator.error();
    return false;
  }
  for (const TTableSummary& t : migrator.summaries()) {
    if (t.table != table) continue;
    if (!t.countsAgree()) {
      *error = QStringLiteral("counts differ in ") + table;
      return false;
    }
    *figure = {what, t.written, t.seconds};
    if (!data) return true;
    auto my = target.connect();
    return my && loadBaseline(*my, target.tempFolder(), *data, t.written, baseline, error);
  }
  *error = QStringLiteral("no summary for ") + table;
  return false;
}

// The rows of EVENTS read from Firebird and formatted as the copier does, without loading.
bool readOnly(TestFirebirdDatabase& fb, QByteArray* file, Figure* figure, QString* error) {
  TFirebirdProvider::Options options;
  options.textsAsUtf8 = false;  // as the copier reads
  auto owned = std::make_unique<TFirebirdProvider>(options);
  TFirebirdProvider& provider = *owned;
  auto conn = std::make_unique<TDBConnection>(std::move(owned));
  if (!conn->MyConnectDB(TestFirebirdDatabase::user(), TestFirebirdDatabase::password(), fb.path(), QString(), 0)) {
    *error = conn->lastError();
    return false;
  }
  const QString columns = QStringLiteral("ID, ID_MES, ID_OBJ, SDATE, PRIM, COMN, ZONA, LAT");
  const TValueKind kinds[] = {TValueKind::Integer, TValueKind::Integer, TValueKind::Integer, TValueKind::DateTime,
                              TValueKind::Text,    TValueKind::Text,    TValueKind::Integer, TValueKind::Float};
  TRowReader reader(*conn, provider, columns, kTable, QStringLiteral("ID"), 0, kPageRows);
  QElapsedTimer clock;
  clock.start();
  TDBResult page;
  qint64 rows = 0, nulled = 0;
  file->clear();
  for (;;) {
    if (!reader.next(&page, error)) return false;
    if (page.rows.empty()) break;
    for (const auto& row : page.rows) {
      for (size_t i = 0; i < row.size(); ++i) {
        if (i) file->append('\t');
        AppendLoadField(*file, kinds[i], NormalizeValue(kinds[i], row[i], &nulled));
      }
      file->append(kLoadLineEnd, 2);
      ++rows;
    }
  }
  *figure = {QStringLiteral("Firebird read and formatting only (no load)"), rows, clock.nsecsElapsed() / 1e9};
  return true;
}

// One LOAD DATA LOCAL INFILE of the whole file into an empty table shaped as the copier's.
bool loadBaseline(TDBConnection& my, const QString& folder, const QByteArray& data, qint64 rows, Figure* figure,
                  QString* error) {
  if (!my.exec(QStringLiteral("CREATE TABLE baseline LIKE events"))) {
    *error = my.lastError();
    return false;
  }
  QString prepared;
  if (!PrepareTempFolder(folder, &prepared, error)) return false;
  TDataFile file(prepared, QStringLiteral("baseline"));
  if (!file.write(data, error)) return false;
  QElapsedTimer clock;
  clock.start();
  qint64 loaded = 0;
  if (!my.exec(QStringLiteral("LOAD DATA LOCAL INFILE :file INTO TABLE baseline CHARACTER SET cp1251 FIELDS TERMINATED BY "
                              "'\\t' ENCLOSED BY '' ESCAPED BY '\\\\' LINES TERMINATED BY '\\r\\n' "
                              "(ID, ID_MES, ID_OBJ, SDATE, PRIM, COMN, ZONA, LAT)"),
               {{QStringLiteral("file"), file.path()}}, &loaded)) {
    *error = my.lastError();
    return false;
  }
  *figure = {QStringLiteral("baseline"), loaded, clock.nsecsElapsed() / 1e9};
  if (loaded != rows) {
    *error = QStringLiteral("baseline loaded %1 of %2 rows").arg(loaded).arg(rows);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  int rows = 200000, records = 200000;
  if (!readCount(argc, argv, 1, &rows) || !readCount(argc, argv, 2, &records)) {
    out << "usage: bench_migrato_copy [event rows] [history records]   (1000..20000000 each)" << Qt::endl;
    return 2;
  }
  PrepareEmbeddedFirebird();
  out << "== migrato copy: " << rows << " event rows, " << records << " history records" << Qt::endl;
  QString error;
  QElapsedTimer clock;
  clock.start();
  TestFirebirdDatabase fb;
  // The source: one event table and the four history tables, nothing else.
  if (!fb.ok() || !AddBigTable(fb, kTable, rows, &error) ||
      !fb.run({QStringLiteral("CREATE GENERATOR GPS_GEN"),
               QStringLiteral("CREATE TABLE RECORDS (ID INTEGER NOT NULL PRIMARY KEY, ID_OBJ INTEGER, REC_DATE DATE, RID INTEGER, REC_TYPE INTEGER)"),
               QStringLiteral("CREATE TABLE GPS (ID INTEGER NOT NULL PRIMARY KEY, LAT DOUBLE PRECISION, LON DOUBLE PRECISION, SPD DOUBLE PRECISION)"),
               QStringLiteral("CREATE TABLE INOUT (ID INTEGER NOT NULL PRIMARY KEY, POWER INTEGER, D1 INTEGER, D2 INTEGER, D3 INTEGER, D4 INTEGER, D5 INTEGER, D6 INTEGER)"),
               QStringLiteral("CREATE TABLE ANALOG (ID INTEGER NOT NULL PRIMARY KEY, AN1 INTEGER, AN2 INTEGER, CAR_POWER INTEGER)")}) ||
      !AddBigHistory(fb, records, &error)) {
    out << "cannot make the Firebird source: " << (error.isEmpty() ? fb.error() : error) << Qt::endl;
    return 1;
  }
  out << QStringLiteral("Firebird source made in %1 s (not measured)").arg(clock.nsecsElapsed() / 1e9, 0, 'f', 1) << Qt::endl;

  std::vector<Figure> figures, baselines;
  QByteArray data;
  Figure read;
  if (!readOnly(fb, &data, &read, &error)) {
    out << "reading failed: " << error << Qt::endl;
    return 1;
  }
  struct Run {
    QString what;
    TMigratoSettings::LoadMode load;
    int batch;
  };
  const Run kRuns[] = {
      {QStringLiteral("copier, LOAD DATA in batches of 10000"), TMigratoSettings::LoadMode::LoadData, 10000},
      {QStringLiteral("copier, LOAD DATA in batches of 50000 (default)"), TMigratoSettings::LoadMode::LoadData, 50000},
      {QStringLiteral("copier, LOAD DATA in batches of 250000"), TMigratoSettings::LoadMode::LoadData, 250000},
      {QStringLiteral("copier, multi-row INSERT (server without local_infile)"), TMigratoSettings::LoadMode::Insert, 50000},
  };
  for (const Run& r : kRuns) {
    Figure f, b;
    if (!copyOnce(fb.path(), r.what, QStringLiteral("events"), r.load, r.batch, false, false, &f, &error, &data, &b)) {
      out << r.what << ": failed: " << error << Qt::endl;
      return 1;
    }
    figures.push_back(f);
    baselines.push_back(b);
  }
  data.clear();
  data.squeeze();
  Figure complete, all;
  if (!copyOnce(fb.path(), QStringLiteral("history merge, complete records only"), QStringLiteral("RECORDS"),
                TMigratoSettings::LoadMode::LoadData, 50000, true, false, &complete, &error) ||
      !copyOnce(fb.path(), QStringLiteral("history merge, every record (zeros for missing parts)"), QStringLiteral("RECORDS"),
                TMigratoSettings::LoadMode::LoadData, 50000, true, true, &all, &error)) {
    out << "history merge failed: " << error << Qt::endl;
    return 1;
  }

  auto line = [&](const Figure& f, const Figure* baseline) {
    out << QStringLiteral("  %1 %2 rows %3 s %4 rows/s").arg(f.what, -56).arg(f.rows, 8).arg(f.seconds, 7, 'f', 2).arg(f.rate(), 9, 'f', 0);
    if (baseline)
      out << QStringLiteral("  baseline %1 rows/s: %2%").arg(baseline->rate(), 9, 'f', 0).arg(100.0 * f.rate() / baseline->rate(), 5, 'f', 1);
    out << Qt::endl;
  };
  out << "Event table (" << rows << " rows); baseline: one LOAD DATA LOCAL INFILE of the same rows from a file written in "
         "advance, measured right after each copy"
      << Qt::endl;
  line(read, &baselines[1]);
  for (size_t i = 0; i < figures.size(); ++i) line(figures[i], &baselines[i]);
  out << "History merge (" << records << " records; one in ten lacks GPS, one in seven ANALOG):" << Qt::endl;
  line(complete, nullptr);
  line(all, nullptr);
  const double ratio = figures[1].rate() / baselines[1].rate();
  out << QStringLiteral("Target: the copier (default batches) at least 50% of the single bulk load: %1 (%2%)")
             .arg(ratio >= 0.5 ? QStringLiteral("met") : QStringLiteral("NOT met"))
             .arg(100 * ratio, 0, 'f', 1)
      << Qt::endl;
  return 0;
}
