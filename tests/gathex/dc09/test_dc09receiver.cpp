// The DC-09 receiver end to end over TCP and UDP against a real MariaDB: the rows each kind of
// message leaves, the answers, and the acknowledgement rule (no ACK unless the rows are committed).
#include <gtest/gtest.h>

#include "gathex/intake/contactid.h"
#include "gathex/dc09/dc09build.h"
#include "gathex/dc09/dc09content.h"
#include "gathex/dc09/dc09settings.h"
#include "gathex/dc09/dc09supervision.h"
#include "shared/log/logger.h"
#include "tests/gathex/dc09/dc09fixture.h"
#include "tests/support/refusedinserts.h"

namespace {

// Account keys of the three sizes; the tests check that the logs never hold them.
const QString kKey128 = "2B7E151628AED2A6ABF7158809CF4F3C";
const QString kKey192 = "8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B";
const QString kKey256 = "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4";

// Gives the text stored in sgn.Str1 for an event; rows are counted by it. The object comes first
// and the qualifier third, while TDc09Panel::contactId takes the qualifier first.
QString cid(int object, int event, int qualifier, int partition, int zone) {
  return BuildContactIdText(object, event, qualifier, partition, zone);
}

class Dc09Receiving : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f.db().ok()) << f.db().error().toStdString();
    for (int id : {1234, 1235, 1236, 1237}) f.addObject(id);
    f.addAccount("1234", 1234);
    f.addAccount("1235", 1235, kKey128, true);
    f.addAccount("1236", 1236, kKey192, false, 1, 0x232);
    f.addAccount("ABCDEF12", 1237, kKey256, true);
    f.addSia("BA", 1301);
    f.addSia("BR", 1303);
    ASSERT_TRUE(f.start());
  }
  qint64 allEvents() { return f.count("select count(*) from sgn"); }
  // Rows with id_mes 999513, which the receiver writes for content it keeps undecoded.
  qint64 undecoded() { return f.count("select count(*) from sgn where id_mes=999513"); }
  Dc09Fixture f{"dc09recv"};
};

// Copies the fixture's panel for an account with a given receiver (negative means none) and line.
// Its clock follows the fixture's, so timestamps fall inside the window.
TDc09Panel panelOf(Dc09Fixture& f, const QByteArray& account, const QString& key, int receiver = -1, int line = 0) {
  TDc09Panel p = Dc09PanelOf(f, account, key);
  TDc09PanelSpec s = p.spec();
  s.hasReceiver = receiver >= 0;
  s.receiver = qMax(0, receiver);
  s.line = line;
  TDc09Panel q(s);
  // The clock captures f by reference, so the panel must not outlive the fixture.
  q.setClock([&f] { return f.now().toUTC(); });
  return q;
}

}  // namespace

TEST_F(Dc09Receiving, EachKindIsStoredAndAcknowledgedOverTcpAndUdp) {
  struct Case {
    const char* name;
    bool udp;
    QByteArray account;
    QString key;
    int receiver, line;
    QByteArray token, data;
    QList<QByteArray> extended;
    QStringList events;
  };
  // Each case expects ACK, the listed rows, and d_online set for the account. In the SIA case,
  // BA01 and BR02 come out as event 130 with qualifiers 1 and 3, through the addSia mapping.
  const Case kCases[] = {
      {"clear ADM-CID over TCP", false, "1234", {}, -1, 0, "ADM-CID", "1131 01 015", {}, {cid(1234, 131, 1, 1, 15)}},
      {"clear ADM-CID over UDP", true, "1234", {}, -1, 0, "ADM-CID", "1602 00 000", {}, {cid(1234, 602, 1, 0, 0)}},
      {"AES-128 ADM-CID over UDP", true, "1235", kKey128, -1, 0, "ADM-CID", "3401 02 007", {}, {cid(1235, 401, 3, 2, 7)}},
      {"AES-128 ADM-CID over TCP with location", false, "1235", kKey128, -1, 0, "ADM-CID", "1130 01 003",
       {"X030E12.34", "Y059N45.67"}, {cid(1235, 130, 1, 1, 3)}},
      {"AES-192 SIA-DCS over TCP, receiver and line", false, "1236", kKey192, 1, 0x232, "SIA-DCS", "Nri1/BA01/BR02", {},
       {cid(1236, 130, 1, 1, 1), cid(1236, 130, 3, 1, 2)}},
      {"AES-256 SIA-DCS over UDP", true, "ABCDEF12", kKey256, -1, 0, "SIA-DCS", "Nri3BA9", {}, {cid(1237, 130, 1, 3, 9)}},
      {"AES-256 NULL over TCP", false, "ABCDEF12", kKey256, -1, 0, "NULL", "", {}, {}},
      {"clear NULL over UDP", true, "1234", {}, -1, 0, "NULL", "", {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TDc09Panel panel = panelOf(f, c.account, c.key, c.receiver, c.line);
    const qint64 before = allEvents();
    const QByteArray frame = panel.message(c.token, c.data, c.extended);
    const TDc09Reply reply = ReadDc09Reply(f.over(c.udp, frame), panel.key());
    ASSERT_TRUE(reply.valid) << reply.raw.toStdString();
    EXPECT_EQ(reply.token, "ACK");
    EXPECT_EQ(reply.sequence, panel.lastSequence());
    EXPECT_EQ(reply.account, c.account);
    EXPECT_EQ(reply.encrypted, !c.key.isEmpty());
    if (reply.encrypted) {
      EXPECT_TRUE(reply.decrypted);
      ASSERT_TRUE(reply.timestamp);
      // An encrypted ACK carries the receiver's time, which must be within 2 s of the fixture
      // clock.
      EXPECT_LE(qAbs(reply.timestamp->secsTo(f.now())), 2);
    }
    EXPECT_EQ(allEvents() - before, c.events.size());
    for (const QString& e : c.events) {
      EXPECT_EQ(f.stored(e), 1) << e.toStdString();
      // Each row holds the sender's address in phone, and a comn that starts with the transport it
      // came over.
      EXPECT_EQ(f.count("select count(*) from sgn where Str1=:c and phone='127.0.0.1' and comn like :k",
                        {{"c", e}, {"k", c.udp ? "DC-09 UDP%" : "DC-09 TCP%"}}),
                1);
    }
    EXPECT_EQ(f.count("select count(*) from dc09_accounts where account=:a and d_online is not null",
                      {{"a", QString::fromLatin1(c.account)}}),
              1);
  }
  // Only the case with location blocks stores them, in prim as the bracketed extended note.
  EXPECT_EQ(f.count("select count(*) from sgn where prim='[X030E12.34][Y059N45.67]'"), 1);
  EXPECT_EQ(undecoded(), 0);
  // No key may reach the log, in either letter case.
  EXPECT_FALSE(f.logs().contains(kKey128, Qt::CaseInsensitive));
}

// The heart of it: a panel hears ACK only once the event's row is committed.
TEST_F(Dc09Receiving, NoAcknowledgementWhenTheInsertFails) {
  struct Case {
    const char* name;
    bool udp;
    QByteArray account;
    QString key;
    int object;
  };
  const Case kCases[] = {
      {"clear over TCP", false, "1234", {}, 1234},
      {"clear over UDP", true, "1234", {}, 1234},
      {"AES-128 over TCP", false, "1235", kKey128, 1235},
      {"AES-256 over UDP", true, "ABCDEF12", kKey256, 1237},
  };
  // Each case takes a new zone, so its event text differs from every other row.
  int zone = 40;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TDc09Panel panel = panelOf(f, c.account, c.key);
    const QString event = cid(c.object, 130, 1, 1, ++zone);
    const QByteArray frame = panel.contactId(1, 130, 1, zone);
    // Reads last_digest, or "none" when there is no row, to show that a refused message is not
    // recorded as handled.
    auto lastDigest = [&] {
      TIterator it = f.db().conn().select("select last_digest from dc09_accounts where account=:a",
                                          {{"a", QString::fromLatin1(c.account)}});
      return it.next() ? it.getString("last_digest") : QString("none");
    };
    const QString digestBefore = lastDigest();
    {
      // While refuse lives, inserting this event's row into sgn fails, so the receiver cannot
      // commit and must answer NAK.
      TRefusedInserts refuse(f.db().conn(), "sgn", TRefusedInserts::eventText(event));
      ASSERT_TRUE(refuse.ok());
      EXPECT_EQ(ReadDc09Reply(f.over(c.udp, frame), panel.key()).token, "NAK");
      // The panel repeats while the database still refuses: not taken for "already handled".
      EXPECT_EQ(ReadDc09Reply(f.over(c.udp, panel.repeat()), panel.key()).token, "NAK");
    }
    EXPECT_EQ(f.stored(event), 0);
    EXPECT_EQ(undecoded(), 0);  // a failed write is no "undecoded" event either
    EXPECT_EQ(lastDigest(), digestBefore);  // the refused message is not noted as handled
    // Once inserts work again, the same repeat is stored and acknowledged with the panel's
    // sequence.
    const TDc09Reply ack = ReadDc09Reply(f.over(c.udp, panel.repeat()), panel.key());
    EXPECT_EQ(ack.token, "ACK");
    EXPECT_EQ(ack.sequence, panel.lastSequence());
    EXPECT_EQ(f.stored(event), 1);
    // Our answer was lost and the panel sends it once more: answered, not stored twice.
    EXPECT_EQ(ReadDc09Reply(f.over(!c.udp, panel.repeat()), panel.key()).token, "ACK");
    // The repeat came over the other transport, and it is still not stored twice.
    EXPECT_EQ(f.stored(event), 1);
  }
}

// Of several events in one message none is stored unless all are.
TEST_F(Dc09Receiving, EventsOfOneMessageAreCommittedTogether) {
  TDc09Panel panel = panelOf(f, "1236", kKey192, 1, 0x232);
  // One message with two events: BA05 gives zone 5 and BR06 gives zone 6, and only BR06's row is
  // refused.
  const QByteArray frame = panel.sia("Nri1/BA05/BR06");
  {
    TRefusedInserts refuse(f.db().conn(), "sgn", TRefusedInserts::eventText(cid(1236, 130, 3, 1, 6)));
    ASSERT_TRUE(refuse.ok());
    EXPECT_EQ(ReadDc09Reply(f.overTcp(frame), panel.key()).token, "NAK");
  }
  // The refused BR06 row leaves BA05 unstored as well; after the repeat, both rows are in.
  EXPECT_EQ(f.stored(cid(1236, 130, 1, 1, 5)), 0);
  EXPECT_EQ(ReadDc09Reply(f.overTcp(panel.repeat()), panel.key()).token, "ACK");
  EXPECT_EQ(f.stored(cid(1236, 130, 1, 1, 5)), 1);
  EXPECT_EQ(f.stored(cid(1236, 130, 3, 1, 6)), 1);
}

TEST_F(Dc09Receiving, RepeatOfAStoredSequenceNumberIsAcknowledgedNotStoredAgain) {
  // A frozen clock keeps the repeats inside the duplicate window until advanceClock moves it on.
  f.freezeClock(QDateTime::currentDateTime());
  for (const QString& key : {QString(), kKey128}) {
    SCOPED_TRACE(key.toStdString());
    const QByteArray account = key.isEmpty() ? "1234" : "1235";
    const int object = key.isEmpty() ? 1234 : 1235;
    TDc09Panel panel = panelOf(f, account, key);
    ASSERT_EQ(ReadDc09Reply(f.overTcp(panel.contactId(1, 110, 2, 9)), panel.key()).token, "ACK");
    const int sequence = panel.lastSequence();
    // Repeats over TCP and over UDP are both acknowledged, while the row count stays at 1.
    for (bool udp : {false, true}) EXPECT_EQ(ReadDc09Reply(f.over(udp, panel.repeat()), panel.key()).token, "ACK");
    EXPECT_EQ(f.stored(cid(object, 110, 1, 2, 9)), 1);
    // The same number with other data (a panel that started counting again) is a new message.
    panel.setSequence(sequence);
    // Same sequence number with a new zone: it is stored, so repeats are matched on their content
    // and not on the number alone.
    ASSERT_EQ(ReadDc09Reply(f.overUdp(panel.contactId(1, 110, 2, 10)), panel.key()).token, "ACK");
    EXPECT_EQ(f.stored(cid(object, 110, 1, 2, 10)), 1);
    // Long after, the same message again is taken as new (the panel's numbers have come round).
    f.advanceClock(601);
    // After 601 s, the same repeat is stored a second time: duplicate memory lasts no more than
    // 601 s.
    ASSERT_EQ(ReadDc09Reply(f.overTcp(panel.repeat()), panel.key()).token, "ACK");
    EXPECT_EQ(f.stored(cid(object, 110, 1, 2, 10)), 2);
  }
}

TEST_F(Dc09Receiving, RefusedMessagesStoreNothing) {
  // now has no time spec, so it is local time; a NAK carries it converted to UTC.
  const QDateTime now(QDate(2024, 6, 1), QTime(12, 0, 0));
  f.freezeClock(now);
  TDc09Panel clear = panelOf(f, "1234", {});
  TDc09Panel aes = panelOf(f, "1235", kKey128);
  TDc09Panel unknown = panelOf(f, "9876", {});
  TDc09Panel otherLine = panelOf(f, "1236", kKey192, 1, 7);
  TDc09Fault badCrc, badLength, wrongKey, old, ahead, noTime, inClear;
  badCrc.badCrc = true;
  badLength.badLength = true;
  // The first 32 digits of the 256-bit key give a 128-bit key that is not account 1235's.
  wrongKey.wrongKeyHex = kKey256.left(32);
  // 41 s behind and 21 s ahead of the frozen clock; both are refused with NAK below.
  old.clockOffsetSec = -41;
  ahead.clockOffsetSec = 21;
  noTime.noTimestamp = true;
  inClear.clear = true;
  struct Case {
    const char* name;
    QByteArray frame;
    QByteArray answer;
  };
  // Frame damage and timestamp problems get NAK, which the panel may answer by sending again.
  // Problems with the account, line, token, header, key or required encryption get DUH.
  const Case kCases[] = {
      {"bad CRC", clear.contactId(1, 130, 1, 1, badCrc), "NAK"},
      {"bad length", clear.contactId(1, 130, 1, 1, badLength), "NAK"},
      {"unknown account", unknown.contactId(1, 130, 1, 1), "DUH"},
      {"known account on another line", otherLine.contactId(1, 130, 1, 1), "DUH"},
      {"unknown token", WrapDc09Frame("\"XYZ-ABC\"0001L0#1234[#1234|1131 01 015]"), "DUH"},
      {"header that does not read", WrapDc09Frame("\"ADM-CID\"0001L0#12[#12|1131 01 015]"), "DUH"},
      {"wrong key", aes.contactId(1, 130, 1, 1, wrongKey), "DUH"},
      {"timestamp 41 s old", aes.contactId(1, 130, 1, 1, old), "NAK"},
      {"timestamp 21 s ahead", aes.contactId(1, 130, 1, 1, ahead), "NAK"},
      {"encrypted without timestamp", aes.contactId(1, 130, 1, 1, noTime), "NAK"},
      {"in clear to an account that requires encryption", aes.contactId(1, 130, 1, 1, inClear), "DUH"},
      {"random bytes", "\n\x01\xfe\x7f garbage \xff\r", "NAK"},
  };
  const qint64 before = allEvents();
  for (bool udp : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (udp ? " (UDP)" : " (TCP)"));
      // Every reply is read without a key.
      const TDc09Reply r = ReadDc09Reply(f.over(udp, c.frame), TDc09Key());
      ASSERT_TRUE(r.valid) << r.raw.toStdString();
      EXPECT_EQ(r.token, c.answer);
      if (c.answer == "NAK") {
        // A NAK carries the receiver's time, so the panel can set its clock.
        ASSERT_TRUE(r.timestamp);
        EXPECT_EQ(*r.timestamp, now.toUTC());
      }
    }
  }
  EXPECT_EQ(allEvents(), before);
  // No refused message leaves a last sequence on any account.
  EXPECT_EQ(f.count("select count(*) from dc09_accounts where last_seq is not null"), 0);
}

// Text that cannot be decoded is stored as message 999513 with the text, then acknowledged.
TEST_F(Dc09Receiving, TextThatDoesNotDecodeIsKeptAndAcknowledged) {
  struct Case {
    const char* name;
    QByteArray account;
    QString key;
    QByteArray token, data;
    QStringList events;
    QString note;  // the undecoded row's text holds this; empty: no such row
  };
  // The note is the text the undecoded row's prim must hold. It is the clear data, or for
  // encrypted content the starred header, or only the part that does not decode, when the rest
  // decodes.
  const Case kCases[] = {
      {"ADM-CID that is no event", "1234", {}, "ADM-CID", "GARBAGE", {}, "#1234[GARBAGE]"},
      {"encrypted ADM-CID that is no event", "1235", kKey128, "ADM-CID", "12 34", {}, "\"*ADM-CID\""},
      {"SIA code the table does not know", "1234", {}, "SIA-DCS", "Nri1/ZZ5", {}, "Nri1/ZZ5"},
      {"SIA data that does not read", "1234", {}, "SIA-DCS", "N#1", {}, "N#1"},
      {"known and unknown SIA codes", "1236", kKey192, "SIA-DCS", "Nri2/BA3/QQ4", {cid(1236, 130, 1, 2, 3)}, "QQ4"},
      {"zone beyond Contact ID", "1234", {}, "SIA-DCS", "NBA1234", {}, "NBA1234"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TDc09Panel panel = c.account == "1236" ? panelOf(f, c.account, c.key, 1, 0x232) : panelOf(f, c.account, c.key);
    const qint64 before = undecoded();
    EXPECT_EQ(ReadDc09Reply(f.overTcp(panel.message(c.token, c.data)), panel.key()).token, "ACK");
    for (const QString& e : c.events) EXPECT_EQ(f.stored(e), 1);
    // Each case adds exactly one undecoded row, even when some of its events decode and are
    // stored.
    EXPECT_EQ(undecoded() - before, 1);
    EXPECT_EQ(f.count("select count(*) from sgn where id_mes=999513 and prim like :p",
                      {{"p", "%" + c.note + "%"}}),
              1);
  }
  // A frame whose content form does not read, sent in clear with a good CRC.
  EXPECT_EQ(ReadDc09Reply(f.overUdp(WrapDc09Frame("\"ADM-CID\"0077L0#1234[#1234|1131 01 015")), TDc09Key()).token,
            "ACK");
  // The frame whose content never closes is kept for object 1234, and its sequence 0077 shows in
  // the kept text.
  EXPECT_EQ(f.count("select count(*) from sgn where id_mes=999513 and id_obj=1234 and prim like '%0077%'"), 1);
  EXPECT_FALSE(f.logs().contains(kKey192, Qt::CaseInsensitive));
}

TEST(Dc09Supervision, AlarmWhenMessagesStopAndRestoreWhenTheyCome) {
  Dc09Fixture f("dc09super");
  ASSERT_TRUE(f.db().ok());
  f.addObject(1238);
  f.addObject(1239);
  // Account 5555 is supervised with a 60 s interval.
  f.addAccount("5555", 1238, {}, false, 0, 0, 60);
  f.addAccount("5556", 1239, {}, false, 0, 0, 0);  // no supervision
  const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
  f.freezeClock(start);
  // The receiver's own checks run only hourly here, so only the explicit passes below raise
  // alarms.
  ASSERT_TRUE(f.start([](TDc09Settings& s) { s.timeouts.supervisionCheckMs = 3600 * 1000; }));
  // Event 356 with qualifier 1 is the alarm and with qualifier 3 the restore; the counts at the
  // end tell them apart.
  const QString alarm = cid(1238, 356, 1, 0, 0), restore = cid(1238, 356, 3, 0, 0);
  struct Step {
    int at;          // seconds after start
    bool message;    // a NULL message at that time, else a supervision pass
    int raised;      // alarms the pass raises
  };
  const Step kSteps[] = {
      {30, false, 0},    // inside the interval (counted from the receiver's start)
      {60, false, 0},    // at the edge
      {61, false, 1},    // past it
      {90, false, 0},    // raised once only
      {100, true, 0},    // heard again: restored
      {150, false, 0},
      {161, false, 1},   // silent again for longer than 60 s
  };
  // At 61 s, silence exceeds 60 s and one alarm is raised, and at 90 s it is not raised again. The
  // NULL message at 100 s restores. By 161 s the account has been silent 61 s, so a second alarm
  // is raised.
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.at);
    f.freezeClock(start.addSecs(s.at));
    if (s.message) {
      TDc09Panel panel = Dc09PanelOf(f, "5555");
      EXPECT_EQ(ReadDc09Reply(f.overUdp(panel.supervision()), TDc09Key()).token, "ACK");
      continue;
    }
    int raised = -1;
    // start is passed as the receiver's start time, from which silence is counted for an account
    // not yet heard.
    EXPECT_TRUE(Dc09SupervisionPass(f.manager(), DummyLogger(), f.now(), start, "DC-09", &raised));
    EXPECT_EQ(raised, s.raised);
  }
  // Two alarms and one restore from the steps; sv_alarm reads 1 after the second alarm.
  EXPECT_EQ(f.stored(alarm), 2);
  EXPECT_EQ(f.stored(restore), 1);
  EXPECT_EQ(f.count("select sv_alarm from dc09_accounts where account='5555'"), 1);
  EXPECT_EQ(f.count("select count(*) from sgn where id_obj=1239"), 0);
  // The alarm is refused by the database: not marked, raised by the next pass.
  f.db().conn().exec("update dc09_accounts set sv_alarm=0, d_online=:t where account='5555'", {{"t", start}});
  {
    // With the alarm's insert refused, the pass returns false, counts no alarm and leaves sv_alarm
    // at 0.
    TRefusedInserts refuse(f.db().conn(), "sgn", TRefusedInserts::eventText(alarm));
    ASSERT_TRUE(refuse.ok());
    int raised = -1;
    EXPECT_FALSE(Dc09SupervisionPass(f.manager(), DummyLogger(), f.now(), start, "DC-09", &raised));
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(f.count("select sv_alarm from dc09_accounts where account='5555'"), 0);
  }
  // With inserts allowed again, the next pass raises the alarm, making the third stored alarm row.
  int raised = -1;
  EXPECT_TRUE(Dc09SupervisionPass(f.manager(), DummyLogger(), f.now(), start, "DC-09", &raised));
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(f.stored(alarm), 3);
}

// The receiver's own timer raises the alarm, with no explicit pass, once the clock moves past the
// 30 s interval.
TEST(Dc09Supervision, TheReceiverChecksOnItsOwn) {
  Dc09Fixture f("dc09superthread");
  ASSERT_TRUE(f.db().ok());
  f.addObject(1240);
  f.addAccount("7777", 1240, {}, false, 0, 0, 30);
  const QDateTime start = QDateTime::currentDateTime();
  f.freezeClock(start);
  ASSERT_TRUE(f.start());
  const QString sql = "select count(*) from sgn where Str1='" + cid(1240, 356, 1, 0, 0) + "'";
  // Within the first 500 ms no alarm appears, since the frozen clock has not moved.
  EXPECT_FALSE(f.waitCount(sql, 1, 500));
  f.advanceClock(31);
  // After 31 s on the fixture clock, the alarm must appear within 5 s of real time.
  EXPECT_TRUE(f.waitCount(sql, 1, 5000));
}
