/*
 * Integration tests of the Vistrel server. Each test starts a VistrelRig and connects a simulated
 * terminal described by a TVistrelTerminalSpec. It then waits for the commands the server sends
 * that terminal. The checks cover the terminal's command log, rows in the sgn table and the
 * server's log text. Waits poll with waitFor or waitCount, and short sleeps catch any commands
 * sent after the awaited one.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/net/vistrelserver.h"
#include "shared/db/statements.h"
#include "shared/log/logger.h"
#include "tests/gathex/net/vistrelrig.h"
#include "tests/support/testdb.h"
#include "tools/terminal-sim/terminalclient.h"

namespace {

// Polls the terminal's recorded commands until one equals c exactly, or the timeout passes.
bool hasCommand(TVistrelTerminalClient& t, const QString& c, int timeoutMs = 5000) {
  return t.waitFor([&](TVistrelTerminal& x) { return x.commands().contains(c); }, timeoutMs);
}

}  // namespace

// With R 3 and P 5, only record 4 is read and R moves to 4. With R FFFF and P 2, records 0 and 1
// are read, with a move after each.
TEST(VistrelServer, PointersDecideWhichRecordsAreRead) {
  struct Case {
    const char* name;
    int p, r;
    QStringList reads;      // records the main loop reads, in order
    QStringList moves;      // read-pointer moves
  };
  const Case kCases[] = {
      {"P 5, R 3", 5, 3, {"+r0004"}, {"+i0004"}},
      {"P 2, R FFFF", 2, 0xFFFF, {"+r0000", "+r0001"}, {"+i0000", "+i0001"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VistrelRig rig;
    ASSERT_TRUE(rig.started);
    TVistrelTerminalSpec spec;
    spec.mainPointer = c.p;
    spec.readPointer = c.r;
    // Slot 2 is left out, and each stored record gets its own last argument (n + 1) so its row can
    // be told apart.
    for (int n : {0, 1, 3, 4}) spec.contactIds.insert(n, BuildContactIdText(1234, 130, 1, 1, n + 1));
    auto t = rig.connect(spec);
    ASSERT_TRUE(t);
    // The last expected pointer move marks the end of the main loop's work. The following sleep
    // leaves time for any unexpected extra read or move to show up.
    ASSERT_TRUE(hasCommand(*t, c.moves.last()));
    QThread::msleep(300);
    QStringList reads, moves;
    for (const QString& cmd : t->commands()) {
      // The read at the read pointer itself, for example "+r0003" for R 3 in four upper-case hex
      // digits, is not counted as a main-loop read. The bare "+i" query is not counted as a move.
      if (cmd.startsWith("+r") && cmd != QString("+r") + QString::number(c.r, 16).toUpper().rightJustified(4, '0')) reads << cmd;
      if (cmd.startsWith("+i") && cmd.size() > 2) moves << cmd;
    }
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(moves, c.moves);
    for (const QString& read : c.reads) {
      const int n = read.mid(2).toInt(nullptr, 16);
      // Each read record must be stored once, with RID equal to its slot and the record's Contact
      // ID in Str1.
      EXPECT_EQ(rig.db.scalar("select count(*) from sgn where RID=:n and Str1=:c and REAL_DATE='2007-01-01 00:00:00'",
                              {{"n", n}, {"c", BuildContactIdText(1234, 130, 1, 1, n + 1)}}), 1);
    }
    // Exactly one id_mes 6553 row for object 1234 is expected per connection.
    EXPECT_EQ(rig.db.scalar("select count(*) from sgn where id_obj=1234 and id_mes=6553"), 1);
  }
}

TEST(VistrelServer, TopAnnouncementIsFollowedOrWrittenBack) {
  VistrelRig rig;
  ASSERT_TRUE(rig.started);
  TVistrelTerminalSpec spec;
  spec.version = "VISTREL v1.024";  // echo mode
  spec.mainPointer = 100;
  spec.readPointer = 99;
  spec.contactIds.insert(99, BuildContactIdText(1234, 130, 1, 1, 1));
  spec.contactIds.insert(100, BuildContactIdText(1234, 130, 1, 1, 2));
  auto t = rig.connect(spec);
  ASSERT_TRUE(t);
  ASSERT_TRUE(hasCommand(*t, "+i"));
  QThread::msleep(300);
  // 0 while P is 100: the server writes its pointer back instead of following.
  ASSERT_TRUE(t->sendFrom([](TVistrelTerminal& x) { return x.announceTop(0); }));
  // 0x64 is 100, so the server writes P back as "+p0064".
  EXPECT_TRUE(hasCommand(*t, "+p0064"));
  // A real new top: record 100 is read and the read pointer follows.
  ASSERT_TRUE(t->sendFrom([](TVistrelTerminal& x) { return x.announceTop(101); }));
  // R moves to 100 once record 100 has been read. The write-back attempt is also checked in the
  // log.
  EXPECT_TRUE(hasCommand(*t, "+i0064"));
  EXPECT_TRUE(rig.waitCount("select count(*) from sgn where RID=100", 1));
  EXPECT_TRUE(rig.logText().contains("Пробую переписать указатель"));
}

// The hex code "00A1" maps to object 10161. A wrong password and a silent terminal both end in a
// disconnect.
TEST(VistrelServer, LogInEndsAsCodeAndPasswordSay) {
  struct Case {
    const char* name;
    QByteArray code;
    QByteArray password;
    bool silent;
    bool loggedIn;
    int object;
    const char* logLine;
  };
  const Case kCases[] = {
      {"hex account", "00A1", "password", false, true, 10161, "/Vistrel-5RT1/00A1_10161/"},
      {"wrong password", "1234", "wrongpwd", false, false, 1234, "##### Пароль не соответствует объекту, отключаемся"},
      {"silent after READY", "1234", "password", true, false, 1234, "##### Не получили код объекта, отключаемся"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VistrelRig rig(true);
    ASSERT_TRUE(rig.started);
    TVistrelTerminalSpec spec;
    spec.objectCode = c.code;
    spec.password = c.password;
    if (c.silent) spec.unanswered = {"+O"};
    auto t = rig.connect(spec);
    ASSERT_TRUE(t);
    if (c.loggedIn) {
      ASSERT_TRUE(hasCommand(*t, "+i"));
      // Aborting after login makes the server write the id_mes 6563 row for the object.
      t->abort();
      EXPECT_TRUE(rig.waitCount(QString("select count(*) from sgn where id_obj=%1 and id_mes=6563").arg(c.object), 1));
    } else {
      EXPECT_TRUE(t->waitClosed(10000));
    }
    EXPECT_EQ(rig.db.scalar(QString("select count(*) from sgn where id_obj=%1 and id_mes=6553").arg(c.object)),
              c.loggedIn ? 1 : 0);
    // The id_obj 9999, id_mes 999512 row is expected only for the wrong-password case.
    EXPECT_EQ(rig.db.scalar("select count(*) from sgn where id_obj=9999 and id_mes=999512"),
              QByteArray(c.password) == "wrongpwd" ? 1 : 0);
    // The server sends "+O" three times before giving up on the silent terminal.
    if (c.silent) EXPECT_EQ(t->commands().count("+O"), 3);
    EXPECT_TRUE(rig.logText().contains(c.logLine));
    // The password must never reach the log.
    EXPECT_FALSE(rig.logText().contains(QString::fromLatin1(c.password)));
  }
}
