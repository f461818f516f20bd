/*
 * Runs the station backup script end to end against a scratch database that the fixture names to
 * the script through GX_DB_NAME. The first test seeds two terminal objects and starts the
 * receiving server on a free loopback port. It feeds the server Contact ID events from a terminal
 * swarm, dumps while the server runs, then drops and restores the database, checking tables, rows
 * and that new events are still stored. The second test gives the script bad arguments, a damaged
 * dump and an unusable database name, and checks its exit codes and messages.
 */
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "shared/log/logger.h"
#include "tests/support/gathexprocess.h"
#include "tests/support/programrun.h"
#include "tests/support/testdb.h"
#include "tools/terminal-sim/terminalswarm.h"

// The backup routine of scripts/station-backup.sh on the private server: dump while the
// receiving server writes, drop the database, restore it, and the server goes on storing.
namespace {

// The script lives one level above the schema directory fixed at build time, so the test runs it
// from the source tree.
const QString kScript = QStringLiteral(GX_SCHEMA_DIR "/../scripts/station-backup.sh");
// The terminals are objects 4101 and 4102; events() counts only this range.
constexpr int kTerminals = 2, kFirst = 4101;

class StationBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test early when the scratch database could not be made, before anything is seeded.
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    // The system environment is copied first so the script still finds its tools, and GX_DB_NAME
    // then points it at this test's database only.
    env = QProcessEnvironment::systemEnvironment();
    env.insert("GX_DB_NAME", db.name());
  }
  // The script runs under bash with a 120 000 ms limit and the fixture's environment.
  ProgramRun script(const QStringList& args) { return RunProgram("bash", QStringList{kScript} + args, 120000, env); }
  qint64 events() {
    // Counts sgn rows with id_mes 6021 for objects kFirst to kFirst + kTerminals - 1, here 4101 to
    // 4102.
    return db.scalar(QString("select count(*) from sgn where id_obj between %1 and %2 and id_mes = 6021")
                         .arg(kFirst).arg(kFirst + kTerminals - 1));
  }
  // Every queued event acknowledged (the server repeats nothing it was not told was stored).
  bool drain(TV5Swarm& swarm, qint64 count, int ms) {
    // Pumps the swarm in 20 ms steps until enough acknowledgements arrive or ms runs out. The
    // count is cumulative over the swarm's life, so the second call asks for 12, the first six
    // plus six new.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && swarm.acknowledgedEvents() < count) swarm.pump(20);
    // Checked again after the loop, so running out of time returns false.
    return swarm.acknowledgedEvents() >= count;
  }

  TestDatabase db{"backup"};
  QProcessEnvironment env;
  // Holds the server's folder and the dump files; removed with the fixture.
  QTemporaryDir dir;
};

TEST_F(StationBackup, DumpDropRestoreAndTheServerGoesOn) {
  for (int i = 0; i < kTerminals; ++i)
    ASSERT_TRUE(addObjToDB(db.conn(), DummyLogger(), kFirst + i, true, QString("p%1").arg(kFirst + i)));
  // A name with Cyrillic letters, a numero sign and guillemets checks that the dump and restore
  // keep the text unchanged.
  ASSERT_TRUE(db.conn().exec("update obj set obj = :n where id = :id", {{"n", "Склад №1 «Восток»"}, {"id", kFirst}}));
  ASSERT_TRUE(db.conn().exec("insert into sia (sia, id_mes) values ('BA', 1301), ('BA', 1301)"));
  // Table and message counts are taken before the dump and compared after the restore.
  const qint64 tables = db.scalar("select count(*) from information_schema.tables where table_schema = database()");
  const qint64 messages = db.scalar("select count(*) from mes");

  GathexProcess server(QStringLiteral(GX_BINARY_DIR "/gathex/app/gathex"), dir.filePath("server"));
  const int port = FreeLoopbackPort();
  ASSERT_TRUE(server.writeIni(db.params(), port));
  ASSERT_TRUE(server.start());
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000 && server.running() && !LoopbackPortAccepts(port)) QThread::msleep(100);
  // On failure, the server's error output is shown.
  ASSERT_TRUE(LoopbackPortAccepts(port)) << server.errorOutput().toStdString();

  TV5Swarm swarm("127.0.0.1", port);
  // Reconnect and resend are set so the terminals keep retrying instead of giving up while the
  // database is gone.
  swarm.setReconnect(200, 1000);
  swarm.setResend(2000);
  for (int i = 0; i < kTerminals; ++i) {
    TV5TerminalSpec spec;
    // The object code is the four-digit number, e.g. 4101 gives "4101"; the password "p4101"
    // matches what addObjToDB stored for it.
    spec.objectCode = QString::asprintf("%04d", kFirst + i).toLatin1();
    spec.password = QString("p%1").arg(kFirst + i).toLatin1();
    swarm.add(spec);
  }
  swarm.connectSome(kTerminals);
  const QDateTime now = QDateTime::currentDateTime();
  for (int i = 0; i < kTerminals; ++i)
    for (int n = 0; n < 3; ++n) swarm.queueEvent(i, now, BuildContactIdText(kFirst + i, 602, 1, 1, 1 + n));
  ASSERT_TRUE(drain(swarm, 3 * kTerminals, 60000));
  const qint64 before = events();
  // At least, not exactly: the count only has to cover the six acknowledged events.
  ASSERT_GE(before, 3 * kTerminals);

  // The dump, taken while the server runs.
  const QString file = dir.filePath("station.sql.gz");
  ProgramRun r = script({"dump", file});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(QFileInfo(file).size() > 0);
  // Only the owner may read the dump: the group and other read bits must both be clear.
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);  // owner only

  // The database is lost, then restored from the dump.
  ASSERT_TRUE(db.conn().exec("drop database " + db.name()));
  r = script({"restore", file});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // After the drop the connection has no current database, so it selects the restored one again
  // before counting.
  ASSERT_TRUE(db.conn().exec("use " + db.name()));
  EXPECT_EQ(db.scalar("select count(*) from information_schema.tables where table_schema = database()"), tables);
  EXPECT_EQ(db.scalar("select count(*) from mes"), messages);
  // Exactly the count taken before the dump, since every event was acknowledged before it.
  EXPECT_EQ(events(), before);
  EXPECT_EQ(db.scalar("select count(*) from obj where id = :id and obj = :n", {{"id", kFirst}, {"n", "Склад №1 «Восток»"}}), 1);
  EXPECT_EQ(db.scalar("select count(distinct row_id) from sia"), 2);  // the hidden key came back too

  // The server goes on: new events are stored and acknowledged.
  for (int i = 0; i < kTerminals; ++i)
    for (int n = 0; n < 3; ++n) swarm.queueEvent(i, now, BuildContactIdText(kFirst + i, 602, 1, 2, 1 + n));
  ASSERT_TRUE(drain(swarm, 6 * kTerminals, 90000)) << swarm.acknowledgedEvents();
  EXPECT_GE(events(), before + 3 * kTerminals);
  swarm.closeAll();
  // Stops the server with up to 60 s to exit.
  EXPECT_TRUE(server.terminate(60000)) << server.errorOutput().toStdString();
}

// One refused call: the script's arguments, the exit code expected and a text that must appear in
// its error output.
struct BadCase {
  QStringList args;
  int code;
  const char* text;
};

TEST_F(StationBackup, RefusesWhatItCannotUse) {
  const QString junk = dir.filePath("junk.sql.gz");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not gzip");
  }
  // No arguments must give usage with code 2; a restore without a file, with a missing file or
  // with the junk file must give code 1.
  const BadCase kCases[] = {
      {{}, 2, "usage"},
      {{"restore"}, 1, "no dump file"},
      {{"restore", dir.filePath("missing.sql.gz")}, 1, "no dump file"},
      {{"restore", junk}, 1, "damaged dump file"},
  };
  for (const BadCase& c : kCases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ProgramRun r = script(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
  }
  // A bad database name never reaches SQL.
  env.insert("GX_DB_NAME", "x`; drop database mysql; --");
  const ProgramRun r = script({"dump", dir.filePath("x.sql.gz")});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("unusable database name")) << r.err.toStdString();
  // The database the dump would have been restored over is still there.
  EXPECT_EQ(db.scalar("select count(*) from obj where id = 9999"), 1);
}

}  // namespace
