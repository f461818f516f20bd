// The acknowledgement rule on the terminal channels: a terminal hears "stored" (+ACK, "+SC" moving
// its history pointer, the read pointer moved) only for rows that are committed. The database
// refuses one event (a trigger), the terminal is not told it was stored and keeps it; the trigger
// goes, the terminal repeats, and the event is stored once and acknowledged.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include "gathex/intake/contactid.h"
#include "tests/gathex/net/v5fixture.h"
#include "tests/gathex/net/vistrelrig.h"
#include "tests/support/refusedinserts.h"

namespace {

const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));
const QString kArm = "1234183402010019";
const QString kBurglary = "1234181130010039";
const QString kFire = BuildContactIdText(1234, 110, 1, 1, 7);

QString cid(int zone) { return BuildContactIdText(1234, 130, 1, 1, zone); }

TV5TerminalSpec terminal() {
  TV5TerminalSpec s;
  s.objectCode = "1234";
  s.password = "pass";
  return s;
}

int readPointerOf(TV5TerminalClient& t) {
  int r = -1;
  t.with([&](TVistrel5Terminal& x) { r = x.readPointer(); });
  return r;
}

qint64 undecodedRows(V5Fixture& f) { return f.count("select count(*) from sgn where id_mes=999513"); }

class V5Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    f.addObject(1234, "pass");
    ASSERT_TRUE(f.start());
  }
  V5Fixture f{"v5faults"};
};

}  // namespace

TEST_F(V5Faults, SingleEventIsRefusedUntilItsRowIsCommitted) {
  auto t = f.online(terminal());
  ASSERT_TRUE(t);
  const QByteArray line = V5SingleLine(7, kWhen, kBurglary);
  const QByteArray ack = "+ACK00000007" + line.mid(8, 45).right(2) + "\r";
  {
    TRefusedInserts refuse(f.db().conn(), "sgn", TRefusedInserts::eventText(kBurglary));
    ASSERT_TRUE(refuse.ok());
    ASSERT_TRUE(t->send(line));
    EXPECT_EQ(t->nextAnswer(5000), "+NACK\r");
    // A repeat while the database still refuses is not taken for "already handled".
    ASSERT_TRUE(t->send(line));
    EXPECT_EQ(t->nextAnswer(5000), "+NACK\r");
  }
  EXPECT_EQ(f.stored(kBurglary), 0);
  EXPECT_EQ(undecodedRows(f), 0);  // a failed write is no "undecoded" event either
  ASSERT_TRUE(t->send(line));
  EXPECT_EQ(t->nextAnswer(5000), ack);
  ASSERT_TRUE(t->send(line));  // our answer lost: answered again, not stored twice
  EXPECT_EQ(t->nextAnswer(5000), ack);
  EXPECT_EQ(f.stored(kBurglary), 1);
  EXPECT_FALSE(t->closedByServer());
}

TEST_F(V5Faults, PackedMessageGoesOnWhereItsStoringBrokeOff) {
  auto t = f.online(terminal());
  ASSERT_TRUE(t);
  const QByteArray packed = V5PackMessage(0x0021, {{kWhen, kArm}, {kWhen.addSecs(1), kBurglary},
                                                   {kWhen.addSecs(2), kFire}});
  {
    TRefusedInserts refuse(f.db().conn(), "sgn", TRefusedInserts::eventText(kBurglary));
    ASSERT_TRUE(refuse.ok());
    ASSERT_TRUE(t->send(V5PackedLine(packed)));
    EXPECT_EQ(t->nextAnswer(5000), "+NACK\r");
  }
  EXPECT_EQ(f.stored(kArm), 1);  // committed before the refusal
  EXPECT_EQ(f.stored(kBurglary), 0);
  EXPECT_EQ(f.stored(kFire), 0);
  ASSERT_TRUE(t->send(V5PackedLine(packed)));
  EXPECT_EQ(t->nextAnswer(5000), "+ACK0021\r");
  for (const QString& c : {kArm, kBurglary, kFire}) EXPECT_EQ(f.stored(c), 1) << c.toStdString();
  EXPECT_EQ(undecodedRows(f), 0);
}

TEST_F(V5Faults, HistoryPointerStopsBeforeTheRefusedRecord) {
  TV5TerminalSpec spec = terminal();
  spec.readPointer = 0;
  spec.mainPointer = 3;
  for (int n = 0; n < 3; ++n) spec.records.insert(n, V5HistoryRecord(kWhen.addSecs(n), cid(n + 1)));
  TV5TerminalSpec after;
  {
    TRefusedInserts refuse(f.db().conn(), "sgn", TRefusedInserts::eventText(cid(2)));
    ASSERT_TRUE(refuse.ok());
    auto t = f.connect(spec);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->waitClosed(10000));
    t->with([&](TVistrel5Terminal& x) { after = x.spec(); });
  }
  EXPECT_EQ(after.readPointer, 1);  // record 0 marked as sent, record 1 not
  EXPECT_EQ(f.stored(cid(1)), 1);
  EXPECT_EQ(f.stored(cid(2)), 0);
  EXPECT_EQ(undecodedRows(f), 0);
  auto again = f.online(after);
  ASSERT_TRUE(again);
  EXPECT_EQ(readPointerOf(*again), 3);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(f.stored(cid(n)), 1) << n;
}

// Text that cannot be decoded is stored as an undecoded event with what came, and acknowledged:
// the terminal never stalls on it.
TEST_F(V5Faults, UndecodableTextIsKeptAndAcknowledged) {
  TV5TerminalSpec spec = terminal();
  spec.readPointer = 0;
  spec.mainPointer = 2;
  spec.records.insert(0, "12:00:00 01/02/26 00 GARBAGE-NOT-A-CID");
  spec.records.insert(1, V5HistoryRecord(kWhen, cid(5)));
  auto t = f.online(spec);
  ASSERT_TRUE(t);
  EXPECT_EQ(readPointerOf(*t), 2);
  EXPECT_EQ(f.stored(cid(5)), 1);
  EXPECT_EQ(f.count("select count(*) from sgn where id_mes=999513 and prim like '%GARBAGE-NOT-A-CID%'"), 1);

  const QByteArray single = V5SingleLine(9, kWhen, "12341811300100ZZ");
  ASSERT_TRUE(t->send(single));
  EXPECT_TRUE(t->nextAnswer(5000).startsWith("+ACK00000009"));
  EXPECT_EQ(f.count("select count(*) from sgn where id_mes=999513 and prim like '%12341811300100ZZ%'"), 1);

  const QByteArray packed = V5PackMessage(0x0030, {{kWhen, QString(16, 'F')}, {kWhen, cid(6)}});
  ASSERT_TRUE(t->send(V5PackedLine(packed)));
  EXPECT_EQ(t->nextAnswer(5000), "+ACK0030\r");
  EXPECT_EQ(f.stored(cid(6)), 1);
  EXPECT_EQ(undecodedRows(f), 3);
}

// A packed message of 255 records runs to several kilobytes: it is read whole and stored.
TEST_F(V5Faults, LongPackedMessageIsReadWhole) {
  auto t = f.online(terminal());
  ASSERT_TRUE(t);
  QList<TV5PackedEvent> events;
  // Every column changes from row to row, so run-length coding saves nothing.
  for (int i = 0; i < 255; ++i)
    events.append({kWhen.addSecs(i * 3661 + i * 86400 % 2592000), BuildContactIdText(1234, 130 + i % 7, 1, i % 99, i)});
  const QByteArray packed = V5PackMessage(0x0100, events);
  ASSERT_GT(packed.size(), 2000);
  ASSERT_TRUE(t->send(V5PackedLine(packed)));
  EXPECT_EQ(t->nextAnswer(10000), "+ACK0100\r");
  EXPECT_EQ(f.count("select count(*) from sgn where id_obj=1234 and id_mes<>6553"), 255);
}

TEST(VistrelFaults, ReadPointerStaysOnTheRefusedRecord) {
  VistrelRig rig(false, "vistrelfaults");
  ASSERT_TRUE(rig.started);
  TVistrelTerminalSpec spec;
  spec.mainPointer = 3;
  spec.readPointer = 0xFFFF;
  for (int n = 0; n < 3; ++n) spec.contactIds.insert(n, cid(n + 1));
  TVistrelTerminalSpec after;
  {
    TRefusedInserts refuse(rig.db.conn(), "sgn", TRefusedInserts::eventText(cid(2)));
    ASSERT_TRUE(refuse.ok());
    auto t = rig.connect(spec);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->waitClosed(10000));
    t->with([&](TVistrelTerminal& x) { after = x.spec(); });
    EXPECT_TRUE(t->commands().contains("+i0000"));
    EXPECT_FALSE(t->commands().contains("+i0001"));
  }
  EXPECT_EQ(after.readPointer, 0);
  EXPECT_EQ(rig.stored(cid(1)), 1);
  EXPECT_EQ(rig.stored(cid(2)), 0);
  EXPECT_EQ(rig.db.scalar("select count(*) from sgn where id_mes=999513"), 0);
  auto again = rig.connect(after);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->waitFor([](TVistrelTerminal& x) { return x.commands().contains("+i0002"); }, 10000));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(rig.stored(cid(n)), 1) << n;

  // A record that is not a Contact ID text is kept as undecoded and passed over.
  TVistrelTerminalSpec garbage;
  garbage.mainPointer = 2;
  garbage.readPointer = 0xFFFF;
  garbage.contactIds.insert(0, "NOT A CONTACT ID");
  garbage.contactIds.insert(1, cid(9));
  auto third = rig.connect(garbage);
  ASSERT_TRUE(third);
  ASSERT_TRUE(third->waitFor([](TVistrelTerminal& x) { return x.commands().contains("+i0001"); }, 10000));
  EXPECT_EQ(rig.stored(cid(9)), 1);
  EXPECT_EQ(rig.db.scalar("select count(*) from sgn where id_mes=999513 and prim like '%NOT A CONTACT ID%'"), 1);
}

// Terminals that report at the same moment share the writer's transactions: the one event the
// database refuses is refused to its terminal alone; every other terminal hears +ACK for its
// committed row.
TEST_F(V5Faults, RefusedEventIsRefusedToItsTerminalAlone) {
  const QList<int> ids = {1301, 1302, 1303, 1304, 1305, 1306};
  std::vector<std::unique_ptr<TV5TerminalClient>> terminals;
  for (int id : ids) {
    f.addObject(id, "pass");
    TV5TerminalSpec s = terminal();
    s.objectCode = QString::asprintf("%04d", id).toLatin1();
    terminals.push_back(f.online(s));
    ASSERT_TRUE(terminals.back()) << id;
  }
  const QString refused = BuildContactIdText(ids.at(2), 130, 1, 1, 4);
  QList<QByteArray> lines;
  for (int i = 0; i < ids.size(); ++i)
    lines << V5SingleLine(20 + i, kWhen, BuildContactIdText(ids.at(i), 130, 1, 1, 4));
  TRefusedInserts refuse(f.db().conn(), "sgn", TRefusedInserts::eventText(refused));
  ASSERT_TRUE(refuse.ok());
  for (int i = 0; i < ids.size(); ++i) ASSERT_TRUE(terminals[i]->send(lines.at(i)));
  for (int i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids.at(i));
    const QByteArray answer = terminals[i]->nextAnswer(5000);
    const QString cid = BuildContactIdText(ids.at(i), 130, 1, 1, 4);
    if (cid == refused) {
      EXPECT_EQ(answer, "+NACK\r");
      EXPECT_EQ(f.stored(cid), 0);
    } else {
      EXPECT_TRUE(answer.startsWith("+ACK000000" + QByteArray::number(20 + i))) << answer.toStdString();
      EXPECT_EQ(f.stored(cid), 1);
    }
  }
}
