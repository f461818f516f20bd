/*
 * Runs a Vistrel-5 server through V5Fixture against a database and drives it with simulated
 * terminals described by TV5TerminalSpec, checking the outcome through database rows, server logs,
 * the commands each terminal recorded, and process-wide registries such as V5Counters,
 * LoginThrottle, ObjConnectionMGR and GprsSilenceList. Each test builds its own fixture, adds
 * objects before start and changes settings through the lambda given to start. online is used
 * where the log-in must succeed and connect where it may fail. Counters are read before a test's
 * action and compared after, not against absolute values.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include "gathex/intake/contactid.h"
#include "gathex/periodic/gprssilence.h"
#include "gathex/net/loginthrottle.h"
#include "gathex/net/objconnectionmgr.h"
#include "tests/gathex/net/v5fixture.h"

namespace {

const QString kBurglary = "1234181130010039";
const QString kCid655 = BuildContactIdText(1234, 655, 3, 0, 0);
const QString kCid656 = BuildContactIdText(1234, 656, 3, 0, 0);

// The defaults match the object most tests add, 1234 with password pass.
TV5TerminalSpec terminal(const QByteArray& code = "1234", const QByteArray& password = "pass") {
  TV5TerminalSpec s;
  s.objectCode = code;
  s.password = password;
  return s;
}

}  // namespace

TEST(Vistrel5Login, DialoguesEndAsTheObjectAndPasswordSay) {
  struct Case {
    const char* name;
    QByteArray code;
    QByteArray password;
    bool checkPassword;
    bool autoCreate;
    bool loggedIn;
    int objectId;        // the object whose 655 is looked for
    bool wrongPassword;  // 999512 written
  };
  // A wrong password with the check off still logs in; 9999 and -001 are refused with the log line
  // checked below even with auto-creation, and zz!! has no object (-1) either; 00A1 is
  // auto-created as 10161; an unknown 4321 without auto-creation is refused and counted like a
  // wrong password.
  const Case kCases[] = {
      {"good", "1234", "pass", true, false, true, 1234, false},
      {"wrong password", "1234", "nope", true, false, false, 1234, true},
      {"wrong password, check off", "1234", "nope", false, false, true, 1234, false},
      {"server's own code", "9999", "pass", true, true, false, 9999, false},
      {"negative code", "-001", "pass", true, true, false, -1, false},
      {"not a number", "zz!!", "pass", true, true, false, -1, false},
      {"hex account created", "00A1", "pw", true, true, true, 10161, false},
      {"unknown object, no auto-creation", "4321", "pass", true, false, false, 4321, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    V5Fixture f("v5login");
    f.addObject(1234, "pass");
    ASSERT_TRUE(f.start([&](TVistrel5Settings& s) {
      s.checkPassword = c.checkPassword;
      s.autoCreateObjects = c.autoCreate;
    }));
    auto t = f.connect(terminal(c.code, c.password));
    ASSERT_TRUE(t);
    if (c.loggedIn) {
      EXPECT_TRUE(t->waitFor([](TVistrel5Terminal& x) { return x.inGprsMode(); }, 5000));
      EXPECT_TRUE(f.waitCount(QString("select count(*) from sgn where id_obj=%1 and id_mes=6553").arg(c.objectId), 1));
      EXPECT_TRUE(f.waitCount(QString("select count(*) from obj where id=%1 and online=1").arg(c.objectId), 1));
    } else {
      EXPECT_TRUE(t->waitClosed(5000));
      EXPECT_EQ(f.count("select count(*) from sgn where id_mes=6553"), 0);
    }
    // The wrong-password row is written under id_obj 9999 whatever code the terminal sent, and
    // exactly once in each case that expects it.
    EXPECT_EQ(f.count("select count(*) from sgn where id_obj=9999 and id_mes=999512"), c.wrongPassword ? 1 : 0);
    if (QByteArray(c.code) == "00A1") EXPECT_TRUE(f.logs().contains("/Vistrel5/00A1_10161/"));
    if (QByteArray(c.code) == "9999" || QByteArray(c.code) == "-001")
      EXPECT_TRUE(f.logs().contains("##### Ошибка данных: Неверный код объекта!"));
    // Dropping the terminal and then stopping the fixture must leave a 6563 row and clear online
    // for an object that had logged in.
    t.reset();
    f.stop();
    if (c.loggedIn) {
      EXPECT_EQ(f.count(QString("select count(*) from sgn where id_obj=%1 and id_mes=6563").arg(c.objectId)), 1);
      EXPECT_EQ(f.count(QString("select count(*) from obj where id=%1 and online=1").arg(c.objectId)), 0);
    }
  }
}

TEST(Vistrel5Login, SilentTerminalIsCountedAsALoginFailure) {
  V5Fixture f("v5noanswer");
  ASSERT_TRUE(f.start([](TVistrel5Settings& s) { s.timeouts.commandReplyMs = 100; }));
  const int before = V5Counters().loginFailures();
  TV5TerminalSpec spec = terminal();
  // With replies timing out after 100 ms and +o never answered, the server asks exactly ten times
  // before closing and counts one log-in failure.
  spec.unanswered = {"+o"};
  auto t = f.connect(spec);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->waitClosed(5000));
  int asked = 0;
  t->with([&](TVistrel5Terminal& x) { asked = x.commands().count("+o"); });
  EXPECT_EQ(asked, 10);
  EXPECT_EQ(V5Counters().loginFailures(), before + 1);
  EXPECT_TRUE(f.logs().contains("##### Ошибка запроса номера объекта"));
}

// Peers that do not log in cost no database connection and no more than the log-in time-out;
// the password they answer never reaches a log.
TEST(Vistrel5Login, HostilePeersCostLittleAndSecretsStayOutOfTheLog) {
  V5Fixture f("v5hostile");
  f.addObject(1234, "s3cr3tpw");
  ASSERT_TRUE(f.start([](TVistrel5Settings& s) {
    s.timeouts.loginTimeoutSec = 1;
    s.timeouts.commandReplyMs = 300;
  }));
  TV5TerminalSpec silent = terminal();
  silent.unanswered = {"+o", "+ps"};
  auto t = f.connect(silent);
  ASSERT_TRUE(t);
  QElapsedTimer since;
  since.start();
  EXPECT_TRUE(t->waitClosed(10000));
  EXPECT_LT(since.elapsed(), 5000);  // ten tries of "+o" would take three seconds more
  EXPECT_EQ(f.manager().size(), 0);  // never took a database connection
  EXPECT_TRUE(f.logs().contains("log-in time-out"));

  // Wrong passwords from one address: recorded, so the next ones are slowed.
  for (int i = 0; i < TLoginThrottle::kFreeFailures + 1; ++i) {
    auto wrong = f.connect(terminal("1234", "wrongpw"));
    ASSERT_TRUE(wrong);
    EXPECT_TRUE(wrong->waitClosed(10000));
  }
  EXPECT_GT(LoginThrottle().delayMs("127.0.0.1", QDateTime::currentDateTime()), 0);
  auto right = f.online(terminal("1234", "s3cr3tpw"));
  ASSERT_TRUE(right);
  EXPECT_EQ(LoginThrottle().delayMs("127.0.0.1", QDateTime::currentDateTime()), 0);
  EXPECT_FALSE(f.logs().contains("s3cr3tpw"));
  EXPECT_FALSE(f.logs().contains("wrongpw"));
}

TEST(Vistrel5Login, NewLogInOfAnObjectClosesItsOlderConnection) {
  V5Fixture f("v5replace");
  f.addObject(1234, "pass");
  ASSERT_TRUE(f.start());
  auto first = f.online(terminal());
  ASSERT_TRUE(first);
  auto second = f.online(terminal());
  ASSERT_TRUE(second);
  EXPECT_TRUE(first->closedByServer());
  EXPECT_FALSE(second->closedByServer());
  // Only the new connection remains, and the object is still present and connected, so closing the
  // old one did not unregister it.
  EXPECT_EQ(f.server().connectionCount(), 1);
  EXPECT_TRUE(ObjConnectionMGR().isPresent(1234));
  EXPECT_TRUE(ConnectedObjects().isConnected(1234));
}

class Vistrel5Gprs : public ::testing::Test {
 protected:
  // Each test starts with object 1234 logged in; when is the terminal time put into its messages.
  void SetUp() override {
    f.addObject(1234, "pass");
    ASSERT_TRUE(f.start());
    t = f.online(terminal());
    ASSERT_TRUE(t);
  }
  V5Fixture f{"v5gprs"};
  std::unique_ptr<TV5TerminalClient> t;
  const QDateTime when{QDate(2026, 2, 3), QTime(4, 5, 6)};
};

TEST_F(Vistrel5Gprs, SingleEventIsStoredOnceAndAcknowledged) {
  const QByteArray line = V5SingleLine(42, when, kBurglary);
  ASSERT_TRUE(t->send(line));
  // The 45-character payload follows the first eight characters of the built line; its last two
  // characters come back in the answer.
  const QByteArray payload = line.mid(8, 45);
  EXPECT_EQ(t->nextAnswer(5000), "+ACK00000042" + payload.right(2) + "\r");
  EXPECT_EQ(f.stored(kBurglary), 1);
  // REAL_DATE holds the terminal's time from the message rather than the arrival time, comn starts
  // with TCP and phone holds the peer address.
  EXPECT_EQ(f.count("select count(*) from sgn where Str1='" + kBurglary +
                    "' and REAL_DATE='2026-02-03 04:05:06' and comn like 'TCP%' and phone='127.0.0.1'"), 1);
  // The same message again (our answer was lost): answered, not stored again.
  ASSERT_TRUE(t->send(line));
  EXPECT_EQ(t->nextAnswer(5000), "+ACK00000042" + payload.right(2) + "\r");
  EXPECT_EQ(f.stored(kBurglary), 1);
}

TEST_F(Vistrel5Gprs, WrongChecksumIsRefusedAndNotStored) {
  ASSERT_TRUE(t->send(V5SingleLine(43, when, kBurglary, true)));
  EXPECT_EQ(t->nextAnswer(5000), "+NACK\r");
  EXPECT_EQ(f.stored(kBurglary), 0);
  EXPECT_TRUE(f.logs().contains("Контрольная сумма не совпала"));
}

TEST_F(Vistrel5Gprs, RepeatedPackedMessageIsStoredOnce) {
  const QList<TV5PackedEvent> events = {{when, "1234183401000015"}, {when.addSecs(1), kBurglary}};
  const QByteArray packed = V5PackMessage(0x0010, events);
  ASSERT_TRUE(t->send(V5PackedLine(packed)));
  // Packed messages are answered with their sequence, and a repeat of sequence 0010 is answered
  // again while none of its events is stored twice.
  EXPECT_EQ(t->nextAnswer(5000), "+ACK0010\r");
  ASSERT_TRUE(t->send(V5PackedLine(packed)));
  EXPECT_EQ(t->nextAnswer(5000), "+ACK0010\r");
  EXPECT_EQ(f.stored(kBurglary), 1);
  EXPECT_EQ(f.stored("1234183401000015"), 1);
}

TEST_F(Vistrel5Gprs, BrokenPackedMessageIsRefusedAndTheConnectionGoesOn) {
  QByteArray packed = V5PackMessage(0x0011, {{when, kBurglary}});
  packed[3] = 5;  // a run longer than the one record
  ASSERT_TRUE(t->send(V5PackedLine(packed)));
  EXPECT_EQ(t->nextAnswer(5000), "+NACK\r");
  EXPECT_EQ(f.stored(kBurglary), 0);
  // Garbage lines are ignored; the time request is answered.
  ASSERT_TRUE(t->send("###garbage###\r\x01\x02\r"));
  ASSERT_TRUE(t->send("TIME\r"));
  // The time request here is TIME, answered with a line starting +AS=, and the keep-alive A is
  // answered with B; the connection has stayed open through the refused message and the garbage.
  EXPECT_TRUE(t->nextAnswer(5000).startsWith("+AS="));
  ASSERT_TRUE(t->send("A\r"));
  EXPECT_EQ(t->nextAnswer(5000), "B\r");
  EXPECT_FALSE(t->closedByServer());
}

TEST_F(Vistrel5Gprs, OversizedLineEndsOnlyThatConnection) {
  TV5TerminalSpec other = terminal("1235", "pass");
  f.addObject(1235, "pass");
  auto second = f.online(other);
  ASSERT_TRUE(second);
  // A 3000-byte line with no end closes its sender, while the other object's connection keeps
  // answering and storing.
  ASSERT_TRUE(t->send(QByteArray(3000, 'x')));
  EXPECT_TRUE(t->waitClosed(5000));
  ASSERT_TRUE(second->send(V5SingleLine(1, when, "1235181130010038")));
  EXPECT_TRUE(second->nextAnswer(5000).startsWith("+ACK"));
  EXPECT_EQ(f.stored("1235181130010038"), 1);
  // The closed object still gets its 6563 row, as after an ordinary end.
  EXPECT_TRUE(f.waitCount("select count(*) from sgn where id_obj=1234 and id_mes=6563", 1));
}

TEST(Vistrel5Silence, SilentTerminalIsDisconnectedAndCounted) {
  V5Fixture f("v5silence");
  f.addObject(1234, "pass");
  // Silence of one second closes the connection; GPRS_TTW of 5 on the object is what the watch
  // entry after stop is expected to reflect as five minutes.
  ASSERT_TRUE(f.start([](TVistrel5Settings& s) { s.timeouts.silenceSec = 1; }));
  ASSERT_TRUE(f.db().conn().exec("update obj set GPRS_TTW=5 where id=1234"));
  // The entry added before log-in must be removed by the log-in itself.
  GprsSilenceList().add(1234, false, false, QDateTime::currentDateTime());
  const int before = V5Counters().timeOutClosedCount();
  auto t = f.online(terminal());
  ASSERT_TRUE(t);
  EXPECT_FALSE(GprsSilenceList().entry(1234).has_value());
  EXPECT_TRUE(t->waitClosed(5000));
  EXPECT_EQ(V5Counters().timeOutClosedCount(), before + 1);
  EXPECT_TRUE(f.logs().contains("Vistrel5 не отвечает более чем 1с"));
  EXPECT_TRUE(f.waitCount("select count(*) from sgn where id_obj=1234 and id_mes=6563", 1));
  // Back under GPRS-silence watch, due after its five minutes.
  f.stop();
  const std::optional<TDateTimeClass> e = GprsSilenceList().entry(1234);
  ASSERT_TRUE(e.has_value());
  // Checked against four minutes ahead, so a due time five minutes after stop passes with room for
  // the time the test took.
  EXPECT_GT(e->due, QDateTime::currentDateTime().addSecs(4 * 60));
}

TEST(Vistrel5History, DrainAcrossTheWrapWithSentMarks) {
  V5Fixture f("v5history");
  f.addObject(1234, "pass");
  ASSERT_TRUE(f.start());
  TV5TerminalSpec spec = terminal();
  spec.readPointer = 0xFFFD;
  spec.mainPointer = 0x0003;
  const QDateTime base(QDate(2026, 1, 1), QTime(8, 0, 0));
  QStringList cids;
  for (int i = 0; i < 6; ++i) {
    const QString cid = BuildContactIdText(1234, 130, 1, 1, i + 1);
    cids << cid;
    // The address is masked to 16 bits, so FFFD + 3 becomes 0000 and the sixth record sits at
    // 0002, one before the main pointer 0003.
    spec.records.insert((0xFFFD + i) & 0xFFFF, V5HistoryRecord(base.addSecs(i), cid));
  }
  auto t = f.online(spec);
  ASSERT_TRUE(t);
  QStringList commands;
  t->with([&](TVistrel5Terminal& x) { commands = x.commands(); });
  // Reads run from the read pointer through FFFF to 0001, then a sent mark at 0002, the last read,
  // a mark at the main pointer 0003 and +gt; only these commands are compared.
  const QStringList expected = {"+ferFFFD", "+ferFFFE", "+ferFFFF", "+fer0000", "+fer0001",
                                "+SC0002", "+fer0002", "+SC0003", "+gt"};
  QStringList seen;
  for (const QString& c : commands)
    if (c.startsWith("+fer") || c.startsWith("+SC") || c == "+gt") seen << c;
  EXPECT_EQ(seen, expected);
  for (const QString& cid : cids) EXPECT_EQ(f.stored(cid), 1) << cid.toStdString();
}

TEST(Vistrel5History, ReadPointerEndingInTheDigitCIsNotTakenForTheMainPointer) {
  // "S000C C000E": the main pointer is 000E, not the "C00" after the read pointer's last digit
  // (which made the server ask for records the terminal never had, on every log-in).
  V5Fixture f("v5pointerc");
  f.addObject(1234, "pass");
  ASSERT_TRUE(f.start());
  TV5TerminalSpec spec = terminal();
  spec.readPointer = 0x000C;
  spec.mainPointer = 0x000E;
  const QStringList cids = {BuildContactIdText(1234, 130, 1, 1, 1), BuildContactIdText(1234, 130, 1, 1, 2)};
  for (int i = 0; i < 2; ++i)
    spec.records.insert(0x000C + i, V5HistoryRecord(QDateTime::currentDateTime(), cids[i]));
  auto t = f.online(spec);
  ASSERT_TRUE(t);
  QStringList seen;
  t->with([&](TVistrel5Terminal& x) {
    for (const QString& c : x.commands())
      if (c.startsWith("+fer") || c.startsWith("+SC") || c == "+gt") seen << c;
  });
  // Both records, 000C and 000D, are read in turn, then the sent mark goes to the main pointer
  // 000E and +gt follows.
  EXPECT_EQ(seen, QStringList({"+fer000C", "+fer000D", "+SC000E", "+gt"}));
  for (const QString& cid : cids) EXPECT_EQ(f.stored(cid), 1) << cid.toStdString();
}

TEST(Vistrel5History, CorrectionFindsTheLastStoredRecord) {
  V5Fixture f("v5correct");
  f.addObject(1234, "pass");
  const QDateTime last(QDate(2026, 1, 1), QTime(9, 30, 0));
  // A stored row at time last, which the correction must find again in the terminal's memory.
  ASSERT_TRUE(f.db().conn().exec(
      "insert into sgn (id_obj, id_mes, REAL_DATE, Str1) values (1234, 1301, :d, 'x')", {{"d", last}}));
  ASSERT_TRUE(f.start());
  TV5TerminalSpec spec = terminal();
  spec.mainPointer = 24564;
  spec.readPointer = 0x0005;
  spec.pointReply = 0x0010;
  // Records 0A to 0F lie a minute apart by (n - 0x0D) × 60 s, so 0D carries exactly last, 0A is
  // three minutes earlier and 0F two minutes later.
  for (int n = 0x0A; n <= 0x0F; ++n)
    spec.records.insert(n, V5HistoryRecord(last.addSecs((n - 0x0D) * 60), BuildContactIdText(1234, 130, 1, 1, n)));
  auto t = f.online(spec);
  ASSERT_TRUE(t);
  QStringList commands;
  t->with([&](TVistrel5Terminal& x) { commands = x.commands(); });
  EXPECT_TRUE(commands.contains("+fer000F"));
  EXPECT_TRUE(commands.contains("+fer000D"));
  EXPECT_FALSE(commands.contains("+fer000C"));
  // The pointer is set to 000E, one past the found record 000D (13), and 000C below it is never
  // read.
  EXPECT_TRUE(commands.contains("+ipoint000E"));
  EXPECT_TRUE(f.logs().contains("Нашли событие в памяти. Addr=13 (000D)"));
  // Nothing is drained afterwards: the terminal resends from the corrected pointer itself.
  EXPECT_EQ(f.count("select count(*) from sgn where id_mes=1301 and Str1<>'x'"), 0);
}

TEST(Vistrel5Commands, QueuedPartitionCommandsReachTheTerminal) {
  struct Case {
    const char* name;
    QByteArray version;
    bool answers;
    int cmd;
    int partition;
    QString wire;     // command the terminal must see ("" none)
    int sended;       // -1: stays pending (NULL)
  };
  // Partition n goes out as the hex digit n - 1 (12 becomes B), cmd 3 as 1 and cmd 1 as 0. sended
  // becomes 1 on an answer, and 2 when none comes or the partition is 0 or 99 with nothing sent;
  // build 15 of type 9 leaves the row NULL.
  const Case kCases[] = {
      {"arm", "VST 09.000.016", true, 3, 1, "+R0=1", 1},
      {"disarm", "VST 09.000.016", true, 1, 12, "+RB=0", 1},
      {"no reply", "VST 09.000.016", false, 3, 2, "+R1=1", 2},
      {"old terminal", "VST 09.000.015", true, 3, 1, "", -1},
      {"partition 0", "VST 09.000.016", true, 3, 0, "", 2},
      {"partition 99", "VST 09.000.016", true, 1, 99, "", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    V5Fixture f("v5cmd");
    f.addObject(1234, "pass");
    ASSERT_TRUE(f.start());
    TV5TerminalSpec spec = terminal();
    spec.version = c.version;
    spec.answerPartitionCommands = c.answers;
    auto t = f.online(spec);
    ASSERT_TRUE(t);
    ASSERT_TRUE(f.db().conn().exec(
        "insert into cmdout (id_obj, cdate, cmd, i1) values (1234, current_timestamp + interval 900 second, :cmd, :i1)",
        {{"cmd", c.cmd}, {"i1", c.partition}}));
    if (c.sended >= 0) {
      EXPECT_TRUE(f.waitCount(QString("select count(*) from cmdout where sended=%1").arg(c.sended), 1));
    } else {
      QThread::msleep(500);
      EXPECT_EQ(f.count("select count(*) from cmdout where sended is null"), 1);
      EXPECT_TRUE(f.logs().contains("device is not support partition commands"));
    }
    QStringList commands;
    t->with([&](TVistrel5Terminal& x) { commands = x.commands(); });
    QStringList partitionCommands;
    for (const QString& w : commands)
      if (w.startsWith("+R") && w.contains('=')) partitionCommands << w;
    // Only the first partition command the terminal saw is compared with the expected text.
    if (c.wire.isEmpty()) EXPECT_TRUE(partitionCommands.isEmpty());
    else EXPECT_EQ(partitionCommands.value(0), c.wire);
  }
}

TEST(Vistrel5EntryDelay, BurglaryFollowedByOpeningWithinTheDelayIsNeverStored) {
  struct Case {
    int delay;
    bool stored;
  };
  const Case kCases[] = {{30, false}, {5, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.delay);
    V5Fixture f("v5delay");
    // The third argument gives the object its entry delay in seconds, 30 or 5.
    f.addObject(1234, "pass", c.delay);
    const QDateTime t0(QDate(2026, 4, 1), QTime(18, 0, 0));
    // The server clock stays at t0 and moves only through advanceClock, so held events come out on
    // these steps and not with real time.
    f.freezeClock(t0);
    ASSERT_TRUE(f.start());
    TV5TerminalSpec spec = terminal();
    spec.version = "VST 09.000.016";
    auto t = f.online(spec);
    ASSERT_TRUE(t);
    const QString arm = "1234183402010019";
    const QString opening = "1234181402010017";
    ASSERT_TRUE(t->send(V5SingleLine(1, t0, arm)));
    EXPECT_TRUE(t->nextAnswer(5000).startsWith("+ACK"));
    f.advanceClock(5);
    ASSERT_TRUE(t->send(V5SingleLine(2, t0.addSecs(5), kBurglary)));
    EXPECT_TRUE(t->nextAnswer(5000).startsWith("+ACK"));
    // The burglary is answered at once but held rather than stored.
    EXPECT_EQ(f.stored(kBurglary), 0);
    f.advanceClock(6);  // 11 s: past a 5 s delay, within a 30 s one
    if (c.stored) EXPECT_TRUE(f.waitCount("select count(*) from sgn where Str1='" + kBurglary + "'", 1));
    else QThread::msleep(300);
    f.advanceClock(4);
    ASSERT_TRUE(t->send(V5SingleLine(3, t0.addSecs(15), opening)));
    EXPECT_TRUE(t->nextAnswer(5000).startsWith("+ACK"));
    // After the opening at 15 s, 60 more seconds give any burglary still held time to come out;
    // with 30 s the opening has cancelled it, with 5 s it was stored already.
    f.advanceClock(60);
    QThread::msleep(300);
    EXPECT_EQ(f.stored(kBurglary), c.stored ? 1 : 0);
    EXPECT_EQ(f.stored(opening), 1);
  }
}

TEST(Vistrel5Partitions, StatesAreReadAtLogIn) {
  V5Fixture f("v5parts");
  f.addObject(1234, "pass");
  for (int n = 1; n <= 4; ++n)
    ASSERT_TRUE(f.db().conn().exec("insert into razdel (id_obj, n, state) values (1234, :n, 0)", {{"n", n}}));
  ASSERT_TRUE(f.start());
  TV5TerminalSpec spec = terminal();
  // Type 1 build 32 has the new features in the protocol test's table.
  spec.version = "VST 01.003.032";
  spec.partitionStates = "0120";
  auto t = f.online(spec);
  ASSERT_TRUE(t);
  // The state text 0120 covers partitions 1 to 4: the 1 and 2 of partitions 2 and 3 end as state
  // 3, and the zeros of partitions 1 and 4 as state 1.
  EXPECT_TRUE(f.waitCount("select count(*) from razdel where id_obj=1234 and n in (2, 3) and state=3", 2));
  EXPECT_EQ(f.count("select count(*) from razdel where id_obj=1234 and n in (1, 4) and state=1"), 2);
  EXPECT_TRUE(f.logs().contains("parsing as packed array..."));
}

// A held event was acknowledged, so the terminal will not send it again: it lives in the database,
// outlives its connection, and a later connection of the object releases it when its time comes.
TEST(Vistrel5EntryDelay, HeldEventOutlivesItsConnection) {
  V5Fixture f("v5delayend");
  f.addObject(1234, "pass", 30);
  const QDateTime t0(QDate(2026, 4, 1), QTime(18, 0, 0));
  f.freezeClock(t0);
  ASSERT_TRUE(f.start());
  TV5TerminalSpec spec = terminal();
  spec.version = "VST 09.000.016";
  auto t = f.online(spec);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->send(V5SingleLine(1, t0, "1234183402010019")));
  EXPECT_TRUE(t->nextAnswer(5000).startsWith("+ACK"));
  ASSERT_TRUE(t->send(V5SingleLine(2, t0, kBurglary)));
  EXPECT_TRUE(t->nextAnswer(5000).startsWith("+ACK"));
  EXPECT_EQ(f.stored(kBurglary), 0);
  // The held burglary is kept as a row in sgn_held.
  EXPECT_EQ(f.count("select count(*) from sgn_held where str1='" + kBurglary + "'"), 1);
  t->abort();
  ASSERT_TRUE(f.waitCount("select count(*) from sgn where id_obj=1234 and id_mes=6563", 1));
  EXPECT_EQ(f.stored(kBurglary), 0);  // still inside its delay
  EXPECT_EQ(f.count("select count(*) from sgn_held"), 1);
  auto again = f.online(spec);
  ASSERT_TRUE(again);
  // 31 s is one past the 30 s delay, and the object's new connection releases the held event.
  f.advanceClock(31);
  EXPECT_TRUE(f.waitCount("select count(*) from sgn where Str1='" + kBurglary + "'", 1));
  EXPECT_TRUE(f.waitCount("select count(*) from sgn_held", 0));
}

TEST(Vistrel5Listener, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  V5Fixture f("v5limit");
  f.addObject(1234, "pass");
  f.addObject(1235, "pass");
  // With one socket allowed, the second connection is closed without a log-in and counted as
  // refused, and the first is left alone.
  ASSERT_TRUE(f.start([](TVistrel5Settings& s) { s.socketsCount = 1; }));
  auto first = f.online(terminal());
  ASSERT_TRUE(first);
  auto second = f.connect(terminal("1235", "pass"));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->waitClosed(5000));
  EXPECT_FALSE(first->closedByServer());
  EXPECT_EQ(f.server().refusedTotal(), 1);
}
