#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "shared/ini/inifile.h"
#include "shared/log/logger.h"
#include "tests/support/gathexprocess.h"
#include "tests/support/refusedinserts.h"
#include "tests/support/statusfetch.h"
#include "tests/support/testdb.h"
#include "tools/terminal-sim/terminalswarm.h"

// The real server under simulated Vistrel-5 terminals: what /metrics and /health say must be what
// the database and the terminals see.
namespace {

constexpr int kTerminals = 20;
constexpr int kEventsEach = 15;
constexpr int kFirstObject = 2101;

const QString kStored = QStringLiteral("gathex_events_stored_total{channel=\"vistrel5\"}");
const QString kReceived = QStringLiteral("gathex_events_received_total{channel=\"vistrel5\"}");
const QString kSkipped = QStringLiteral("gathex_events_skipped_total{channel=\"vistrel5\"}");
const QString kRefused = QStringLiteral("gathex_events_refused_total{channel=\"vistrel5\"}");

class HealthUnderLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    for (int i = 0; i < kTerminals; ++i) {
      const int id = kFirstObject + i;
      ASSERT_TRUE(addObjToDB(db.conn(), DummyLogger(), id, true, QString("p%1").arg(id)));
    }
    v5Port = FreeLoopbackPort();
    healthPort = FreeLoopbackPort();
    ASSERT_TRUE(server.writeIni(db.params(), v5Port));
    TIniFile ini(server.iniPath());
    ini.WriteInteger("Health", "Port", healthPort);
    // No archive copy during the run: every stored event waits in sgn, so the lag is exact.
    ini.WriteBool("Global", "WriteArc", false);
    ASSERT_TRUE(ini.UpdateFile());
    ASSERT_TRUE(server.start());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && server.running() && !LoopbackPortAccepts(healthPort)) QThread::msleep(100);
    ASSERT_TRUE(LoopbackPortAccepts(healthPort)) << server.errorOutput().toStdString();
  }

  // Pumps the terminals until the check holds or the time is up.
  bool pumpUntil(TV5Swarm& swarm, const std::function<bool()>& check, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      swarm.pump(20);
      if (check()) return true;
    }
    return false;
  }

  // Rows the intake stored for the run's objects.
  qint64 storedRows() {
    return db.scalar("select count(*) from sgn where id_obj between :a and :b",
                     {{"a", kFirstObject}, {"b", kFirstObject + kTerminals - 1}});
  }

  TestDatabase db{"health_load"};
  QTemporaryDir dir;
  GathexProcess server{QStringLiteral(GX_BINARY_DIR "/gathex/app/gathex"), dir.path()};
  int v5Port = 0;
  int healthPort = 0;
};

TEST_F(HealthUnderLoad, NumbersMatchTheDatabase) {
  TV5Swarm swarm("127.0.0.1", v5Port);
  for (int i = 0; i < kTerminals; ++i) {
    TV5TerminalSpec spec;
    spec.objectCode = QString::asprintf("%04d", kFirstObject + i).toLatin1();
    spec.password = QString("p%1").arg(kFirstObject + i).toLatin1();
    swarm.add(spec);
  }
  swarm.connectSome(kTerminals);
  ASSERT_TRUE(pumpUntil(swarm, [&] { return swarm.inGprs() == kTerminals; }, 30000)) << swarm.inGprs();

  // Every terminal counted on its listener (the view is refreshed each second).
  const QString connected = QStringLiteral("gathex_terminals_connected{listener=\"vistrel5\",port=\"%1\"}").arg(v5Port);
  ASSERT_TRUE(pumpUntil(swarm, [&] { return MetricValue(HttpGetLoopback(healthPort, "/metrics"), connected) == kTerminals; }, 10000))
      << HttpGetLoopback(healthPort, "/metrics").toStdString();

  // Log-in events may still be on their way: take the starting figures once they are still.
  QByteArray before;
  qint64 rowsBefore = -1;
  ASSERT_TRUE(pumpUntil(swarm, [&] {
    const QByteArray m = HttpGetLoopback(healthPort, "/metrics");
    const qint64 rows = storedRows();
    const bool still = m == before && rows == rowsBefore;
    before = m;
    rowsBefore = rows;
    return still && MetricValue(m, kReceived) == MetricValue(m, kStored) + MetricValue(m, kSkipped) + MetricValue(m, kRefused);
  }, 20000));

  const QDateTime now = QDateTime::currentDateTime();
  for (int n = 0; n < kEventsEach; ++n)
    for (int i = 0; i < kTerminals; ++i)
      swarm.queueEvent(i, now, BuildContactIdText(kFirstObject + i, 602, 1, 1, 1 + n));
  const qint64 total = kTerminals * kEventsEach;
  ASSERT_TRUE(pumpUntil(swarm, [&] { return swarm.acknowledgedEvents() >= total; }, 60000))
      << swarm.acknowledgedEvents() << " of " << total;

  const QByteArray after = HttpGetLoopback(healthPort, "/metrics");
  const qint64 rowsAfter = storedRows();
  EXPECT_EQ(rowsAfter - rowsBefore, total);
  EXPECT_EQ(MetricValue(after, kStored) - MetricValue(before, kStored), rowsAfter - rowsBefore) << after.toStdString();
  EXPECT_EQ(MetricValue(after, kReceived) - MetricValue(before, kReceived), total);
  EXPECT_EQ(MetricValue(after, kRefused), 0);
  // Every stored event is in the histogram; +Inf holds them all.
  const double count = MetricValue(after, "gathex_intake_latency_seconds_count");
  EXPECT_GE(count, MetricValue(after, kStored));
  EXPECT_EQ(MetricValue(after, "gathex_intake_latency_seconds_bucket{le=\"+Inf\"}"), count);
  // Nothing is archived in this run: the lag is every sgn row.
  EXPECT_EQ(MetricValue(after, "gathex_archive_lag_rows"), db.scalar("select count(*) from sgn"));
  EXPECT_EQ(MetricValue(after, "gathex_database_up"), 1);
  EXPECT_GE(MetricValue(after, "gathex_database_connections"), 1);
  EXPECT_EQ(MetricValue(after, "gathex_workers_alive"), MetricValue(after, "gathex_workers_supervised"));

  const QByteArray health = HttpGetLoopback(healthPort, "/health");
  EXPECT_TRUE(health.startsWith("HTTP/1.1 200 OK")) << health.toStdString();
  EXPECT_TRUE(health.contains("\"status\":\"ok\""));

  // A refused insert is counted as refused and not acknowledged.
  const QString refusedText = BuildContactIdText(kFirstObject, 602, 1, 2, 1);
  {
    TRefusedInserts refuse(db.conn(), "sgn", TRefusedInserts::eventText(refusedText));
    ASSERT_TRUE(refuse.ok());
    const qint64 acked = swarm.acknowledgedEvents();
    swarm.queueEvent(0, now, refusedText);
    EXPECT_TRUE(pumpUntil(swarm, [&] { return MetricValue(HttpGetLoopback(healthPort, "/metrics"), kRefused) >= 1; }, 20000));
    EXPECT_EQ(swarm.acknowledgedEvents(), acked);
  }

  // Terminals gone: the listener's gauge goes back to nothing.
  swarm.closeAll();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 15000 && MetricValue(HttpGetLoopback(healthPort, "/metrics"), connected) != 0) QThread::msleep(200);
  EXPECT_EQ(MetricValue(HttpGetLoopback(healthPort, "/metrics"), connected), 0);
  EXPECT_TRUE(server.terminate(60000)) << server.errorOutput().toStdString();
}

// Off by default: without a [Health] port nothing listens for it (the main log names the endpoint
// only when it starts).
TEST(HealthEndpoint, OffByDefault) {
  TestDatabase db("health_off");
  ASSERT_TRUE(db.ok());
  QTemporaryDir dir;
  GathexProcess server(QStringLiteral(GX_BINARY_DIR "/gathex/app/gathex"), dir.path());
  const int v5Port = FreeLoopbackPort();
  ASSERT_TRUE(server.writeIni(db.params(), v5Port));
  ASSERT_TRUE(server.start());
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000 && server.running() && !LoopbackPortAccepts(v5Port)) QThread::msleep(100);
  ASSERT_TRUE(LoopbackPortAccepts(v5Port));
  EXPECT_TRUE(server.terminate(60000));
  QString logs;
  QDirIterator it(dir.filePath("log"), {"Gathex.txt"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly)) logs += QString::fromUtf8(f.readAll());
  }
  EXPECT_TRUE(logs.contains(QString::fromUtf8("Сервер успешно запущен."))) << logs.toStdString();
  EXPECT_FALSE(logs.contains("Health:")) << logs.toStdString();
}

}  // namespace
