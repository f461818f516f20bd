// "Events of a period" (install/reports/События за период.tbr) to PDF over an archive of a day's
// events, against the same statement's bare query and fetch measured in the same run. Each
// measurement runs in a child process of its own so that its peak memory (VmHWM) is its own.
// Periods of a quarter, half and the whole day show how time and memory grow with the rows.
//   report_bench [archive rows, default 100000]
// Needs GX_DB_HOST, GX_DB_PORT, GX_DB_USER, GX_DB_PASSWORD (bench/report_run.sh sets them);
// GX_BENCH_KEEP_PDF=<path> keeps the PDF the runs write, to compare drawings between versions.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "shared/report/reportengine.h"
#include "shared/report/reportpdf.h"
#include "tests/support/stationday.h"
#include "tests/support/testdb.h"

namespace {

const QDate kDay(2024, 3, 5);

qint64 peakKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

QString templatePath() { return QStringLiteral(GX_INSTALL_DIR "/reports/События за период.tbr"); }

TReportRunOptions periodOptions(double fraction) {
  TReportRunOptions o;
  const QDateTime start(kDay, QTime(0, 0));
  o.variables.insert(QStringLiteral("StDate"), start);
  o.variables.insert(QStringLiteral("FDate"), start.addMSecs(qint64(86400000.0 * fraction) - 1));
  return o;
}

// Child: one measurement, printed as "<ms> <rows> <peak kB>".
int child(const QString& mode, const QString& database, double fraction) {
  TDBParams p = TestServerParams();
  p.database = database;
  TDBConnection conn;
  if (!conn.MyConnectDB(p)) {
    QTextStream(stderr) << conn.lastError() << Qt::endl;
    return 1;
  }
  TReportTemplate t;
  if (!TReportTemplate::load(templatePath(), &t)) return 1;
  const TReportRunOptions o = periodOptions(fraction);
  QElapsedTimer timer;
  timer.start();
  qint64 rows = 0;
  if (mode == u"fetch") {
    // The report's own statement, bound the same way, every value of every row read, streamed
    // as the report reads it.
    TSqlParams params{{QStringLiteral("StDate"), o.variables.value(QStringLiteral("StDate"))},
                      {QStringLiteral("FDate"), o.variables.value(QStringLiteral("FDate"))}};
    qint64 bytes = 0;
    TDBRowReceiver to;
    to.row = [&](const TDBRow& row) {
      ++rows;
      for (const auto& v : row)
        if (v) bytes += QString::fromUtf8(*v).size();
      return true;
    };
    if (!conn.stream(t.findQuery(QStringLiteral("ds1"))->sql, params, to)) return 1;
    if (bytes < 0) return 1;
  } else if (mode == u"layout") {
    // Laid out, pages dropped: the engine without drawing.
    struct Drop final : TReportPageSink {
      bool addPage(TReportPage&&) override { return true; }
    } drop;
    TReportDatabases data(&conn);
    TReportRunOptions run = o;
    run.progress = [&](int done, int) {
      rows = done;
      return true;
    };
    if (!TReportEngine(t, data).run(run, drop)) return 1;
  } else {
    QTemporaryDir dir;
    TReportDatabases data(&conn);
    const QString kept = qEnvironmentVariable("GX_BENCH_KEEP_PDF");
    TReportPdfSink sink(kept.isEmpty() ? dir.filePath(QStringLiteral("r.pdf")) : kept, t.name);
    TReportRunOptions run = o;
    run.progress = [&](int done, int) {
      rows = done;
      return true;
    };
    const TResult r = TReportEngine(t, data).run(run, sink);
    const TResult f = sink.finish();
    if (!r || !f) {
      QTextStream(stderr) << (r ? f.text() : r.text()) << Qt::endl;
      return 1;
    }
  }
  QTextStream(stdout) << timer.nsecsElapsed() / 1e6 << ' ' << rows << ' ' << peakKb() << Qt::endl;
  return 0;
}

struct Figures {
  double ms = -1;
  qint64 rows = 0, kb = 0;
};

Figures measure(const QString& self, const QString& mode, const QString& db, double fraction) {
  Figures best;
  for (int i = 0; i < 3; ++i) {  // best of three
    QProcess p;
    p.start(self, {QStringLiteral("--child"), mode, db, QString::number(fraction)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
      QTextStream(stderr) << mode << " failed: " << p.readAllStandardError() << Qt::endl;
      return {};
    }
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(u' ');
    const Figures x{f.value(0).toDouble(), f.value(1).toLongLong(), f.value(2).toLongLong()};
    if (best.ms < 0 || x.ms < best.ms) best = x;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
    QGuiApplication app(argc, argv);  // fonts for the PDF
    return child(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]).toDouble());
  }
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const int rows = argc > 1 ? QString::fromUtf8(argv[1]).toInt() : 100000;
  TestDatabase db(QStringLiteral("reportbench"));
  if (!db.ok()) {
    out << db.error() << Qt::endl;
    return 1;
  }
  TStationDay day;
  day.day = kDay;
  day.objects = 300;
  day.events = rows;
  QElapsedTimer fill;
  fill.start();
  const TResult r = FillStationDay(db.conn(), day);
  if (!r) {
    out << r.text() << Qt::endl;
    return 1;
  }
  out << "archive: " << rows << " rows, filled in " << fill.elapsed() / 1000.0 << " s" << Qt::endl;
  out << "rows      query+fetch ms   layout ms   PDF ms   ratio   peak kB fetch   peak kB PDF   PDF - fetch kB" << Qt::endl;
  const QString self = QCoreApplication::applicationFilePath();
  int status = 0;
  for (double fraction : {0.25, 0.5, 1.0}) {
    const Figures f = measure(self, QStringLiteral("fetch"), db.name(), fraction);
    const Figures l = measure(self, QStringLiteral("layout"), db.name(), fraction);
    const Figures p = measure(self, QStringLiteral("pdf"), db.name(), fraction);
    if (f.ms < 0 || l.ms < 0 || p.ms < 0) return 1;
    const double ratio = p.ms / qMax(0.001, f.ms);
    out << qSetFieldWidth(8) << f.rows << qSetFieldWidth(0) << "  " << qSetFieldWidth(14) << f.ms << qSetFieldWidth(12) << l.ms
        << qSetFieldWidth(9) << p.ms << qSetFieldWidth(8) << QString::number(ratio, 'f', 2) << qSetFieldWidth(16) << f.kb << qSetFieldWidth(14)
        << p.kb << qSetFieldWidth(17) << (p.kb - f.kb) << qSetFieldWidth(0) << Qt::endl;
    if (fraction == 1.0) {
      out << "target: PDF within 5x of the bare query and fetch: " << (ratio <= 5 ? "met" : "NOT met") << Qt::endl;
      if (ratio > 5) status = 2;
    }
  }
  out << "memory: both peaks should stay flat as rows grow (rows are streamed, pages drawn as they are laid out)"
      << Qt::endl;
  return status;
}
