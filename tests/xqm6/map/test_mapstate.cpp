// The rules of the object map that need no database: square colours, captions, tips, the
// firmware test, which commands are offered, and the questions before them.
#include <gtest/gtest.h>

#include "xqm6/core/xqmuser.h"
#include "xqm6/map/mapstate.h"

namespace {

// An object with a fixed name and the given arm state; the other fields keep their defaults.
TObjMapRec object(int id, TArmState arm) {
  TObjMapRec o;
  o.id = id;
  o.name = QStringLiteral("Аптека");
  o.arm = arm;
  return o;
}

TEST(MapState, ObjectSquareTakesTheFirstRuleThatApplies) {
  struct Case {
    const char* what;
    bool serviced, alarm, idle;
    int autotest;
    TArmState arm;
    int color;
  };
  // The rules are checked in priority order: not serviced first, then alarm or an autotest of 2,
  // then idle, then the arm state. When the arm state is unknown, an autotest of 1 picks its own
  // colour.
  const Case kCases[] = {
      {"not serviced beats alarm", false, true, true, 2, TArmState::Armed, kMapNotServiced},
      {"alarm", true, true, true, 0, TArmState::Armed, kMapAlarm},
      {"autotest failed counts as alarm", true, false, true, 2, TArmState::Armed, kMapAlarm},
      {"idle", true, false, true, 1, TArmState::Armed, kMapIdle},
      {"unknown, autotest running", true, false, false, 1, TArmState::Unknown, kMapNoEventsAutotest},
      {"unknown", true, false, false, 0, TArmState::Unknown, kMapNoEvents},
      {"disarmed", true, false, false, 0, TArmState::Disarmed, kMapDisarmed},
      {"armed", true, false, false, 1, TArmState::Armed, kMapArmed},
  };
  for (const Case& c : kCases) {
    TObjMapRec o = object(5, c.arm);
    o.serviced = c.serviced;
    o.inAlarm = c.alarm;
    o.idle = c.idle;
    o.autotest = c.autotest;
    EXPECT_EQ(ObjectSquareColor(o), c.color) << c.what;
  }
}

TEST(MapState, PartitionSquares) {
  TObjMapRec o = object(7, TArmState::Unknown);
  // Partition 0 carries the system name, and its square also follows the object's autotest and
  // idle state, which partition 1 ignores.
  TObjPartRec system{7, 0, TArmState::Armed, false, kSystemPartitionName};
  TObjPartRec first{7, 1, TArmState::Disarmed, false, QStringLiteral("Склад")};
  EXPECT_EQ(PartitionSquareColor(system, &o), kMapArmed);  // armed by its own state
  o.autotest = 1;
  EXPECT_EQ(PartitionSquareColor(system, &o), kMapNoEventsAutotest);
  o.idle = true;
  EXPECT_EQ(PartitionSquareColor(system, &o), kMapIdle);
  EXPECT_EQ(PartitionSquareColor(first, &o), kMapDisarmed) << "the object's idleness is the system square's only";
  first.inAlarm = true;
  EXPECT_EQ(PartitionSquareColor(first, &o), kMapAlarm);
  o.serviced = false;
  EXPECT_EQ(PartitionSquareColor(system, &o), kMapNotServiced);
  system.arm = TArmState::Unknown;
  // With no object the square falls back on the partition's own state.
  EXPECT_EQ(PartitionSquareColor(system, nullptr), kMapNoEvents);

  // The system partition shows the zero-padded object id with 0/99; any other partition shows only
  // its two-digit number after a space.
  EXPECT_EQ(PartitionCaption(system), "0007 (0/99)");
  EXPECT_EQ(PartitionCaption(first), " 01");
  EXPECT_EQ(ObjectCaption(o), "0007 Аптека");
}

TEST(MapState, TipsTellNameAndIdleHours) {
  TObjMapRec o = object(12, TArmState::Armed);
  o.idle = true;
  o.idleHours = 250;
  EXPECT_EQ(ObjectTip(o, QStringLiteral("Объект")), "Объект: 0012. Аптека. Нет событий более 250 ч.");
  // A name of only spaces counts as unset, and no idle text is added while the object is not idle.
  o.name = QStringLiteral("  ");
  o.idle = false;
  EXPECT_EQ(ObjectTip(o, QStringLiteral("ТП")), "ТП: 0012. Наименование объекта не задано.");
  o.name = QStringLiteral("Аптека");
  o.idle = true;
  const TObjPartRec named{12, 2, TArmState::Armed, false, QStringLiteral("Склад")};
  const TObjPartRec unnamed{12, 3, TArmState::Armed, false, QString()};
  const TObjPartRec system{12, 0, TArmState::Armed, false, kSystemPartitionName};
  EXPECT_EQ(PartitionTip(named, &o), "Объект: 0012. Аптека (Склад).");
  EXPECT_EQ(PartitionTip(unnamed, &o), "Объект: 0012. Аптека, наименование раздела не задано.");
  // Only the system partition's tip carries the idle hours.
  EXPECT_EQ(PartitionTip(system, &o), "Объект: 0012. Аптека (Системный раздел 0/99). Нет событий более 250 ч.");
}

TEST(MapState, FirmwareThatTakesRemoteCommands) {
  struct Case {
    const char* version;
    bool takes;
  };
  // A version passes only with its prefix, exactly three numeric dotted parts and nothing after
  // them, at or above a minimum for its leading numbers. So 9.1.99 fails although 9.0.16 passes.
  const Case kCases[] = {
      {"VST 10.000.007", true},  {"VST 10.000.006", false}, {"VST 1.3.32", true},    {"VST 1.3.31", false},
      {"VST 14.10.4", true},     {"VST 14.10.3", false},    {"VST 9.0.16", true},    {"VST 9.0.15", false},
      {"VST 9.1.99", false},     {"10.000.007", false},     {"VST 10.x.7", false},   {"VST 10.000", false},
      {"", false},               {"VST 10.000.007 beta", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(FirmwareTakesCommands(QString::fromUtf8(c.version), false), c.takes) << c.version;
  // With the second argument true, any version is accepted.
  EXPECT_TRUE(FirmwareTakesCommands(QStringLiteral("whatever"), true)) << "-iV";
}

TEST(MapState, CommandsNeedFirmwareLinkAndRights) {
  TXqmUser user;
  user.ctrl = true;
  user.recover_alarm = true;
  TObjMapRec o = object(3, TArmState::Armed);
  o.version = QStringLiteral("VST 10.000.007");
  o.online = true;
  // Arm and disarm need the firmware, a link and the ctrl right; restore needs an alarm and the
  // link, but not ctrl, as the checks below show.
  TMapCommandsEnabled e = ObjectCommandsEnabled(o, user, false);
  EXPECT_TRUE(e.arm && e.disarm);
  EXPECT_FALSE(e.restore) << "nothing to restore";
  o.inAlarm = true;
  EXPECT_TRUE(ObjectCommandsEnabled(o, user, false).restore);
  o.online = false;
  e = ObjectCommandsEnabled(o, user, false);
  EXPECT_FALSE(e.arm || e.disarm || e.restore);
  o.online = true;
  user.ctrl = false;
  e = ObjectCommandsEnabled(o, user, false);
  EXPECT_FALSE(e.arm || e.disarm);
  EXPECT_TRUE(e.restore);
  user.ctrl = true;

  // A partition offers only the command opposite to its state, and offers restore only while it is
  // in alarm.
  const TObjPartRec armed{3, 1, TArmState::Armed, false, {}};
  const TObjPartRec disarmed{3, 2, TArmState::Disarmed, true, {}};
  e = PartitionCommandsEnabled(armed, &o, user, false);
  EXPECT_FALSE(e.arm);
  EXPECT_TRUE(e.disarm);
  EXPECT_FALSE(e.restore);
  e = PartitionCommandsEnabled(disarmed, &o, user, false);
  EXPECT_TRUE(e.arm && e.restore);
  EXPECT_FALSE(e.disarm);
  e = PartitionCommandsEnabled(armed, nullptr, user, false);
  EXPECT_FALSE(e.arm || e.disarm || e.restore) << "an object the map does not know";
}

TEST(MapState, QuestionsNameObjectAndPartition) {
  TObjMapRec o = object(15, TArmState::Armed);
  const TObjPartRec part{15, 2, TArmState::Armed, false, QStringLiteral("Склад")};
  const TObjPartRec system{15, 0, TArmState::Armed, false, kSystemPartitionName};
  const QString word = QStringLiteral("объекта");
  EXPECT_EQ(CommandQuestion(TMapCommand::Arm, &o, 15, nullptr, word),
            "Вы подтверждаете удаленное взятие под охрану объекта №15 (Аптека)?");
  EXPECT_EQ(CommandQuestion(TMapCommand::Disarm, &o, 15, &part, word),
            "Вы подтверждаете удаленное снятие с охраны раздела №2 (Склад) объекта №15 (Аптека)?");
  EXPECT_EQ(CommandQuestion(TMapCommand::Restore, &o, 15, nullptr, word),
            "Вы подтверждаете ручное восстановление по тревогам во всех разделах объекта №15 (Аптека)?");
  // Partition 0 is asked about as the whole object, so no partition is named.
  EXPECT_EQ(CommandQuestion(TMapCommand::Arm, &o, 15, &system, word),
            "Вы подтверждаете удаленное взятие под охрану объекта №15 (Аптека)?");
  // Without a name the parentheses are dropped, and the word passed in names the kind of object.
  o.name.clear();
  EXPECT_EQ(CommandQuestion(TMapCommand::Arm, &o, 15, nullptr, QStringLiteral("ТП")),
            "Вы подтверждаете удаленное взятие под охрану ТП №15?");
  // Without an object, neither its number nor a name is shown, only a placeholder.
  EXPECT_EQ(CommandQuestion(TMapCommand::Disarm, nullptr, 15, nullptr, word),
            "Вы подтверждаете удаленное снятие с охраны объекта <Неизвестный объект>?");
}

}  // namespace
