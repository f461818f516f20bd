// The three Altonika receiver stations from the wire to the database: a simulated receiver in
// the assumed coding plays the device side of a pseudo-terminal.
#include "gathex/intake/contactid.h"
#include "gathex/serial/altonikacoding.h"
#include "gathex/serial/rs200pn.h"
#include "gathex/serial/rs201.h"
#include "gathex/serial/rs202bs.h"
#include "gathex/serial/stationkinds.h"
#include "tests/gathex/serial/devicestationfixture.h"
#include "tests/support/refusedinserts.h"
#include "tools/serial-sim/radiosim.h"

namespace {

// Expected texts are built by BuildContactIdText from account, event, qualifier, group and zone,
// so the cases give these five parts instead of literal strings.
QString cid(int account, int event, int qualifier, int group, int zone) {
  return BuildContactIdText(account, event, qualifier, group, zone);
}

using RS201Test = DeviceStationFixture<TRS201>;

TEST_F(RS201Test, EventsAreStoredThenPolledOrAcknowledged) {
  // The object must exist before the station starts, so that events and signal levels for account
  // 50 can be tied to it.
  addObject(50);
  startStation(kKindRS201);
  // Plays the receiver on the device side of the pseudo-terminal that the station reads.
  TRadioSim radio(m_line);
  struct Case {
    const char* what;
    TRS201Record record;
    QString stored;  // empty: nothing stored
    QString note;
  };
  // Cases run in order against one station, so state such as the last radio level carries over. A
  // restore (mark R) becomes qualifier 3. A repeat (mark P) adds a note. Object 999 is stored
  // under account 9999, with the object number padded to four digits in the note. Event code 1 and
  // kinds 1 and 3 store nothing.
  const Case kCases[] = {
      {"answer to a poll", {0, QChar('N'), 40, 50, 130, 1, 3}, cid(50, 130, 1, 1, 3), ""},
      {"unasked restore", {2, QChar('R'), 41, 50, 130, 1, 3}, cid(50, 130, 3, 1, 3), ""},
      {"repeated message", {2, QChar('P'), 41, 50, 120, 0, 7}, cid(50, 120, 1, 0, 7),
       "Альтоника: повторное сообщение"},
      {"the receiver itself", {2, QChar('N'), 0, 999, 305, 0, 0}, cid(9999, 305, 1, 0, 0),
       "Альтоника: системный объект: 0999"},
      {"the receiver, repeated", {0, QChar('P'), 0, 999, 306, 0, 0}, cid(9999, 306, 1, 0, 0),
       "Альтоника: повторное сообщение, системный объект: 0999"},
      {"answer without an event", {0, QChar('N'), 40, 50, 1, 0, 0}, "", ""},
      {"nothing to report", {1, QChar('N'), 0, 0, 1, 0, 0}, "", ""},
      {"acknowledgement wanted", {3, QChar('N'), 0, 0, 1, 0, 0}, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const int before = events();
    QByteArray reply;
    // Delivery must succeed even for cases that store nothing. On failure the station's reply is
    // printed.
    EXPECT_TRUE(radio.deliverRS201(c.record, 5000, 1, &reply)) << reply.toStdString();
    // An empty expected text means the total event count must stay as it was before the case.
    if (c.stored.isEmpty()) {
      EXPECT_EQ(events(), before);
      continue;
    }
    // Each case's text differs from every earlier one, so exactly one row per text is expected.
    EXPECT_EQ(stored(c.stored), 1);
    EXPECT_EQ(noteOf(c.stored), c.note);
  }
  // The radio level is recorded when it changes: 40, then 41 (the third event keeps 41).
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from object_signal_level where object_id = 50")), 2);
  // The station names its stream in the log once it is running.
  EXPECT_TRUE(logText().contains(QStringLiteral("Поток Альтоника: RS-201PN и RS-202PN")));
}

TEST_F(RS201Test, BadPacketsAreLoggedAndTheStationGoesOn) {
  addObject(51);
  startStation(kKindRS201);
  // badSum changes the second-to-last character between '0' and '1'. badField puts a letter at
  // index 5 of an otherwise valid frame.
  QByteArray good = EncodeRS201Frame({2, QChar('N'), 10, 51, 130, 1, 4});
  QByteArray badSum = good;
  badSum[badSum.size() - 2] = badSum.at(badSum.size() - 2) == '0' ? '1' : '0';
  QByteArray badField = good;
  badField[5] = 'Z';
  struct Case {
    const char* what;
    QByteArray bytes;
    QString logLine;
    bool polled;
  };
  // Only the known broken packet is answered with a poll. The wrong checksum and the letter in a
  // number expect the same logged code, just as both give kDecodeBadChecksum in the coding test.
  const Case kCases[] = {
      {"known broken packet", "I50X95P95563:23I5I5I515FFFF\x14", "Неверная посылка: [I50X95P95563:23I5I5I515FFFF", true},
      {"truncated frame", good.left(10) + '\x14', "Ошибка при обработке пакета [", false},
      {"wrong checksum", badSum, "]: 03", false},
      {"letter in a number", badField, "]: 03", false},
      {"noise", QByteArray("\x01\x02\xff garbage", 12) + '\x14', "]: 01", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const int handled = m_station->packets();
    ASSERT_TRUE(m_line.write(c.bytes));
    // Reads up to the \x14 byte. A case that expects no poll waits only 500 so it does not hold
    // the loop.
    const QByteArray back = m_line.read(c.polled ? 3000 : 500, QByteArray(1, '\x14'));
    EXPECT_EQ(IsRS201PollCommand(back), c.polled) << back.toStdString();
    // packets() rises once the station has handled the bytes, so the log is checked only after
    // that.
    EXPECT_TRUE(WaitUntil([&] { return m_station->packets() > handled; }));
    EXPECT_TRUE(logText().contains(c.logLine));
  }
  // None of the bad packets stored an event.
  EXPECT_EQ(events(), 0);
  // Noise before a good frame does not hide it.
  TRadioSim radio(m_line);
  // Stray bytes written ahead of the frame must not stop the frame from being decoded and stored.
  ASSERT_TRUE(m_line.write("zz"));
  EXPECT_TRUE(radio.deliverRS201({2, QChar('N'), 10, 51, 130, 1, 4}, 5000, 1));
  EXPECT_EQ(stored(cid(51, 130, 1, 1, 4)), 1);
}

TEST_F(RS201Test, AnEventTheDatabaseRefusedIsNotAcknowledgedAndItsRepeatIsStored) {
  addObject(52);
  const QString text = cid(52, 130, 1, 1, 5);
  // Inserts into sgn of this event's text are refused until allow() is called.
  TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), TRefusedInserts::eventText(text.left(16)));
  ASSERT_TRUE(refuse.ok());
  startStation(kKindRS201);
  TRadioSim radio(m_line);
  QByteArray reply;
  // With the insert refused, delivery fails within 2000 and the reply must not hold an ACK byte
  // (\x06).
  EXPECT_FALSE(radio.deliverRS201({2, QChar('N'), 10, 52, 130, 1, 5}, 2000, 1, &reply));
  EXPECT_FALSE(reply.contains('\x06'));
  EXPECT_EQ(stored(text), 0);
  refuse.allow();
  // The receiver repeats (mark "P"): now it is stored and acknowledged.
  EXPECT_TRUE(radio.deliverRS201({2, QChar('P'), 10, 52, 130, 1, 5}, 5000, 1));
  EXPECT_EQ(stored(text), 1);
}

using RS202BSTest = DeviceStationFixture<TRS202BS>;

TEST_F(RS202BSTest, CodesConvertByTheTableAndRepeatsWithinSixSecondsAreDropped) {
  addObject(60);
  // The station reads this clock from its own thread through the lambda passed to setClock, while
  // the loop advances it, so it is atomic.
  std::atomic<qint64> clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0)).toMSecsSinceEpoch()};
  startStation(kKindRS202BS, [&](TRS202BS& s) {
    // A settle time of 0 lets each record be handled as soon as it arrives.
    s.setSettleMs(0);
    s.setClock([&] { return QDateTime::fromMSecsSinceEpoch(clock.load()); });
  });
  TRadioSim radio(m_line);
  const QString noConversion = QStringLiteral(
      "!!! Сообщение из системы Альтоника не преобразовано (event=1, counter=7, oid=60, code=%1, part=1, zone=2)");
  struct Case {
    const char* what;
    TRS202BSRecord record;
    qint64 advanceMs;  // the clock moves before the record is sent
    QString text;
    int rows;          // rows of that text afterwards
    QString note;
  };
  // The repeat check ignores the counter. Counter 2 at +6 s is dropped, and counter 3 seven
  // seconds later, 13 s after the stored one, is stored, giving 2 rows. The second field picks the
  // qualifier or note: 1 gives 1, 2 gives 3 (restore), 0 gives the other-format note, 3 gives the
  // repeat note. Codes 226, 255 and 171 convert as in the table test. Code 0 has no mapping and is
  // stored as 900 with the no-conversion note.
  const Case kCases[] = {
      {"code 19, alarm", {2, 1, 1, 60, 19, 1, 2, 30}, 0, cid(60, 130, 1, 1, 2), 1, ""},
      {"same again after 6 s", {2, 1, 2, 60, 19, 1, 2, 30}, 6000, cid(60, 130, 1, 1, 2), 1, ""},
      {"same again 7 s later", {2, 1, 3, 60, 19, 1, 2, 30}, 7000, cid(60, 130, 1, 1, 2), 2, ""},
      {"restore", {2, 2, 4, 60, 19, 1, 2, 30}, 0, cid(60, 130, 3, 1, 2), 1, ""},
      {"other format", {2, 0, 5, 60, 1, 1, 2, 30}, 0, cid(60, 100, 1, 1, 2), 1,
       "Альтоника: сообщение с признаком другого формата"},
      {"repeated", {2, 3, 6, 60, 226, 0, 0, 30}, 0, cid(60, 926, 1, 0, 0), 1, "Альтоника: повторное сообщение"},
      {"last code of a run", {2, 1, 7, 60, 255, 0, 1, 30}, 0, cid(60, 955, 1, 0, 1), 1, ""},
      {"code 0", {2, 1, 7, 60, 0, 1, 2, 30}, 0, cid(60, 900, 3, 1, 2), 1, noConversion.arg(0)},
      {"the receiver itself", {2, 1, 8, 999, 171, 0, 0, 0}, 0, cid(9999, 501, 1, 0, 0), 1,
       "Альтоника: системный объект: 0999"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The clock moves before the record is sent, so the duplicate window is measured at the new
    // time.
    clock += c.advanceMs;
    const int handled = m_station->packets();
    ASSERT_TRUE(radio.sendRS202BS(c.record));
    ASSERT_TRUE(WaitUntil([&] { return m_station->packets() > handled; }));
    EXPECT_EQ(stored(c.text), c.rows);
    EXPECT_EQ(noteOf(c.text), c.note);
  }
  EXPECT_TRUE(logText().contains(QStringLiteral("Пропуск дублированного сообщения")));
  EXPECT_TRUE(logText().contains(QStringLiteral("Не задано соответствие между кодом события 0 альтоники и ACID")));
  // The first packet's fields are logged as they were received.
  EXPECT_TRUE(logText().contains(QStringLiteral("Посылка: event=1, counter=1, oid=60, code=19, part=1, zone=2")));
  // Nothing is ever sent to this receiver.
  EXPECT_TRUE(m_line.read(100).isEmpty());
}

// The receiver cannot be told, but a message that was not stored does not count for the repeat
// check: its repeat within 6 s is stored.
TEST_F(RS202BSTest, ARefusedMessageDoesNotSuppressItsRepeat) {
  addObject(61);
  const QString text = cid(61, 130, 1, 1, 2);
  // The whole event text is refused, so the first message reaches the station but no row is
  // written.
  TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), TRefusedInserts::eventText(text));
  ASSERT_TRUE(refuse.ok());
  startStation(kKindRS202BS, [](TRS202BS& s) { s.setSettleMs(0); });
  TRadioSim radio(m_line);
  int handled = m_station->packets();
  ASSERT_TRUE(radio.sendRS202BS({2, 1, 1, 61, 19, 1, 2, 30}));
  ASSERT_TRUE(WaitUntil([&] { return m_station->packets() > handled; }));
  EXPECT_EQ(stored(text), 0);
  refuse.allow();
  // The counter is read again so the second wait covers only the repeat.
  handled = m_station->packets();
  ASSERT_TRUE(radio.sendRS202BS({2, 1, 2, 61, 19, 1, 2, 30}));
  ASSERT_TRUE(WaitUntil([&] { return m_station->packets() > handled; }));
  EXPECT_EQ(stored(text), 1);
  EXPECT_FALSE(logText().contains(QStringLiteral("Пропуск дублированного сообщения")));
}

TEST_F(RS202BSTest, KindsWithoutEventsAndBadFramesStoreNothing) {
  // No object is added because nothing here is expected to be stored.
  startStation(kKindRS202BS, [](TRS202BS& s) { s.setSettleMs(0); });
  QByteArray bad = EncodeRS202BSFrame({2, 1, 1, 60, 19, 1, 2, 30});
  // Changes one character near the start of a valid frame, so the checksum no longer matches.
  bad[3] = bad.at(3) == '1' ? '2' : '1';
  struct Case {
    const char* what;
    QByteArray bytes;
    QString logLine;
  };
  // Kinds 0 and 1 are logged as received and store nothing. Kind 7 is logged as an unknown format.
  // The wrong checksum and the cut line expect different logged codes.
  const Case kCases[] = {
      {"kind 0", EncodeRS202BSFrame({0, 1, 1, 60, 19, 1, 2, 30}), "Приняли посылку"},
      {"kind 1", EncodeRS202BSFrame({1, 1, 1, 60, 19, 1, 2, 30}), "Приняли посылку"},
      {"kind 7", EncodeRS202BSFrame({7, 1, 1, 60, 19, 1, 2, 30}), "Неизвестный формат сообщения"},
      {"wrong checksum", bad, "]: 03"},
      {"truncated", QByteArray("$0201\r\n"), "]: 01"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const int handled = m_station->packets();
    ASSERT_TRUE(m_line.write(c.bytes));
    ASSERT_TRUE(WaitUntil([&] { return m_station->packets() > handled; }));
    EXPECT_TRUE(logText().contains(c.logLine));
  }
  EXPECT_EQ(events(), 0);
}

using RS200PNTest = DeviceStationFixture<TRS200PN>;

TEST_F(RS200PNTest, StateFlagsGiveOneEventPerChange) {
  addObject(70);
  startStation(kKindRS200PN, [](TRS200PN& s) { s.setSettleMs(0); });
  TRadioSim radio(m_line);
  // Turns a flag number into its bit in the 16-bit flags word.
  auto bit = [](int flag) { return quint16(1u << flag); };
  // First record of the object: every tracked flag in its current state; 9 and 10 only when set.
  ASSERT_TRUE(radio.deliverRS200PN({1, 0, 0, 70, quint16(bit(5) | bit(9))}, 5000, 1));
  struct Expect {
    QString text;
    int rows;
  };
  // With bits 5 and 9 set, flag 5 gives 131 with qualifier 1 while cleared flags such as 2 give
  // qualifier 3. Flag 9 gives 401 with qualifier 1, and cleared flag 10 gives no row. That makes
  // nine events in all.
  const Expect kFirst[] = {
      {cid(70, 134, 3, 0, 1), 1}, {cid(70, 120, 3, 0, 4), 1}, {cid(70, 372, 3, 0, 5), 1},
      {cid(70, 132, 3, 0, 3), 1}, {cid(70, 131, 1, 0, 2), 1}, {cid(70, 138, 3, 0, 0), 1},
      {cid(70, 301, 3, 0, 6), 1}, {cid(70, 302, 3, 0, 7), 1}, {cid(70, 401, 1, 0, 0), 1},
      {cid(70, 401, 3, 0, 0), 0},
  };
  for (const Expect& e : kFirst) {
    SCOPED_TRACE(e.text.toStdString());
    EXPECT_EQ(stored(e.text), e.rows);
  }
  // These nine rows are every event stored for the first record.
  EXPECT_EQ(events(), 9);
  // Flag 2 set, flag 5 cleared, flag 9 stays set (nothing), flag 10 set (401 restore).
  ASSERT_TRUE(radio.deliverRS200PN({1, 0, 0, 70, quint16(bit(2) | bit(9) | bit(10))}, 5000, 1));
  // Three changes add three rows, 9 + 3 = 12: flag 2 set gives 120 with qualifier 1, flag 5
  // cleared gives 131 with qualifier 3, and flag 10 set gives 401 with qualifier 3.
  EXPECT_EQ(stored(cid(70, 120, 1, 0, 4)), 1);
  EXPECT_EQ(stored(cid(70, 131, 3, 0, 2)), 1);
  EXPECT_EQ(stored(cid(70, 401, 3, 0, 0)), 1);
  EXPECT_EQ(events(), 12);
  // The same state again: nothing.
  ASSERT_TRUE(radio.deliverRS200PN({1, 0, 0, 70, quint16(bit(2) | bit(9) | bit(10))}, 5000, 1));
  EXPECT_EQ(events(), 12);
  // The remembered flags are the last record's flags, which is why the identical record produced
  // nothing.
  EXPECT_EQ(RS200PNRememberedFlags(70), bit(2) | bit(9) | bit(10));
}

TEST_F(RS200PNTest, MessageTypesAndSystemMessages) {
  addObject(71);
  startStation(kKindRS200PN, [](TRS200PN& s) { s.setSettleMs(0); });
  TRadioSim radio(m_line);
  struct Case {
    TRS200PNRecord record;
    QString text;
    QString note;
  };
  // Types 1, 3 and 6 map to 951, 952 and 955 for the object itself. Type 2 is stored under account
  // 9999 as 948, with a note built from its third field. For 0x0E that note also names the object
  // in four hex digits. The unknown type 9 becomes 900 under 9999.
  const Case kCases[] = {
      {{1, 1, 0, 71, 0}, cid(71, 951, 1, 0, 0), ""},
      {{1, 3, 0, 71, 0}, cid(71, 952, 1, 0, 0), ""},
      {{1, 6, 0, 71, 0}, cid(71, 955, 1, 0, 0), ""},
      {{1, 2, 0x0B, 71, 0}, cid(9999, 948, 1, 0, 0), "(0x0B) Компьютер готов"},
      {{1, 2, 0x0E, 0x47, 0}, cid(9999, 948, 1, 0, 0), "(0x0E) Сообщение не расшифровано, объект: 0047"},
      {{1, 9, 0, 0x47, 0}, cid(9999, 900, 1, 0, 0), "Тип события: 0x09, объект: 0047"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.note.toStdString());
    ASSERT_TRUE(radio.deliverRS200PN(c.record, 5000, 1));
    // At least one row is required, because both type 2 cases produce the same text.
    EXPECT_GE(stored(c.text), 1);
    EXPECT_EQ(noteOf(c.text), c.note);
  }
  // Message 8 ends with a trailing space, which the comparison includes.
  EXPECT_EQ(RS200PNSystemMessage(8, 0), QStringLiteral("(0x08) Восстановление связи в транковом канале "));
}

TEST_F(RS200PNTest, ShortTextsWaitAndBadOnesAreLogged) {
  addObject(72);
  startStation(kKindRS200PN, [](TRS200PN& s) { s.setSettleMs(0); });
  // Nothing to report (12 characters) is answered.
  ASSERT_TRUE(m_line.write(EncodeRS200PNFrame({0, 0, 0, 0, 0})));
  // Reads up to CR LF; the 12-character nothing-to-report line must be answered.
  EXPECT_TRUE(m_line.read(3000, "\r\n").contains("~K0000000i"));
  // 13 characters wait for more; the next line makes a packet that does not decode.
  const int handled = m_station->packets();
  ASSERT_TRUE(m_line.write("~00000000000\r\n"));
  // The packet counter rises but no processing error is logged yet; the error appears only after
  // the next line.
  ASSERT_TRUE(WaitUntil([&] { return m_station->packets() > handled; }));
  EXPECT_FALSE(logText().contains(QStringLiteral("Ошибка при обработке пакета")));
  ASSERT_TRUE(m_line.write("xx\r\n"));
  EXPECT_TRUE(logHas(QStringLiteral("Ошибка при обработке пакета [")));
  // Other kinds are reported, not answered.
  ASSERT_TRUE(m_line.write(EncodeRS200PNFrame({5, 1, 0, 72, 0})));
  EXPECT_TRUE(logHas(QStringLiteral("Неизвестный формат сообщения: [~0: ")));
  EXPECT_TRUE(m_line.read(300).isEmpty());
  // A refused event is not answered; its repeat is stored and answered.
  const QString text = cid(72, 951, 1, 0, 0);
  TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), TRefusedInserts::eventText(text));
  ASSERT_TRUE(refuse.ok());
  TRadioSim radio(m_line);
  // While the insert is refused, delivery fails within 1500. After allow() the same record is
  // stored once and answered.
  EXPECT_FALSE(radio.deliverRS200PN({1, 1, 0, 72, 0}, 1500, 1));
  refuse.allow();
  EXPECT_TRUE(radio.deliverRS200PN({1, 1, 0, 72, 0}, 5000, 1));
  EXPECT_EQ(stored(text), 1);
}

}  // namespace
