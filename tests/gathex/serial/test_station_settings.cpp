// The station panels' value rules and their storage in the settings file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "gathex/serial/stationkinds.h"
#include "gathex/serial/stationsettings.h"
#include "shared/ini/inifile.h"

namespace {

// A value typed into a panel control is checked against that control's rule. A value that breaks
// it becomes the control's default, and one that passes is kept as typed.
TEST(StationSettingsTest, TypedValuesThatBreakTheRulesBecomeTheDefaults) {
  struct Case {
    int kind;
    const char* control;
    QString typed;
    QString kept;
  };
  // Zero, negative and non-numeric timeouts fall back to 300, while 45 passes. etErrPeriod accepts
  // 0 but not text. A speed off the allowed list, such as 14400, becomes the kind's default, which
  // differs between kinds (19200 versus 2400).
  const Case kCases[] = {
      {4, "TimeOutStation", QStringLiteral("0"), QStringLiteral("300")},
      {4, "TimeOutStation", QStringLiteral("abc"), QStringLiteral("300")},
      {4, "TimeOutStation", QStringLiteral("-5"), QStringLiteral("300")},
      {4, "TimeOutStation", QStringLiteral("45"), QStringLiteral("45")},
      {4, "etErrPeriod", QStringLiteral("x"), QStringLiteral("60")},
      {4, "etErrPeriod", QStringLiteral("0"), QStringLiteral("0")},
      {4, "mSPEED", QStringLiteral("14400"), QStringLiteral("19200")},
      {4, "mSPEED", QStringLiteral("115200"), QStringLiteral("115200")},
      {21, "mSPEED", QStringLiteral("300"), QStringLiteral("2400")},  // Altonika default
      {13, "TimeOutSend", QStringLiteral("fast"), QStringLiteral("1000")},
      {1, "Edit7", QStringLiteral("0"), QStringLiteral("100")},  // emulator pause
      {1, "Edit7", QStringLiteral("250"), QStringLiteral("250")},
      {7, "ContactID", QStringLiteral("10000"), QStringLiteral("1201")},
      {8, "ControlTimeout", QStringLiteral("0"), QStringLiteral("30")},
      {23, "PeriodTimeout", QStringLiteral("x"), QStringLiteral("60")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.control + " " + c.typed.toStdString());
    EXPECT_EQ(NormalizedStationValue(c.kind, QString::fromLatin1(c.control), c.typed), c.kept);
  }
}

// Round trip through a real file in a temporary directory: the section named kind-port is read,
// normalized, and written back.
TEST(StationSettingsTest, SectionIsReadNormalizedAndWrittenBack) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("Server.ini"));
  {
    TIniFile f(ini);
    f.WriteString(QStringLiteral("4-ttyUSB0"), QStringLiteral("TimeOutStation.Text"), QStringLiteral("abc"));
    f.WriteString(QStringLiteral("4-ttyUSB0"), QStringLiteral("mSPEED.Text"), QStringLiteral("9600"));
    f.WriteString(QStringLiteral("4-ttyUSB0"), QStringLiteral("EnableCOM.Checked"), QStringLiteral("1"));
    f.WriteString(QStringLiteral("4-ttyUSB0"), QStringLiteral("CheckStation.Checked"), QStringLiteral("0"));
    ASSERT_TRUE(f.UpdateFile());
  }
  // "abc" for TimeOutStation reads as 300, and parity, which was never written, takes its default;
  // a written speed such as 9600 is kept.
  TStationSettings s = ReadStationSettings(ini, 4, QStringLiteral("ttyUSB0"));
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.comm.port, QStringLiteral("ttyUSB0"));  // the station's own port
  EXPECT_EQ(s.comm.speed, QStringLiteral("9600"));
  EXPECT_EQ(s.comm.parity, QStringLiteral("нет"));
  EXPECT_EQ(s.common.timeout, 300);
  EXPECT_FALSE(s.common.checkStation);
  EXPECT_EQ(s.key(), QStringLiteral("4-ttyUSB0"));
  // Saving stores the normalized 300, not the typed "abc".
  ASSERT_TRUE(SaveStationSettings(ini, s));
  EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("4-ttyUSB0"), QStringLiteral("TimeOutStation.Text"), {}),
            QStringLiteral("300"));

  // A station never configured gets the defaults and its port; a skeleton station starts off.
  const TStationSettings fresh = ReadStationSettings(ini, 13, QStringLiteral("ttyS1"));
  // The file has no section for kind 13, so every value is a default.
  EXPECT_FALSE(fresh.enabled);
  EXPECT_EQ(fresh.comm.speed, QStringLiteral("19200"));
  EXPECT_EQ(fresh.values.text(QStringLiteral("TimeOutSend")), QStringLiteral("1000"));
  EXPECT_TRUE(fresh.values.checked(QStringLiteral("cbResetAlarm")));
  EXPECT_TRUE(ReadStationSettings(ini, 1, QStringLiteral("ttyS1")).enabled);  // emulator: on
}

// Every listed code must have both a kind entry and a panel with an EnableCOM control, while the
// gaps in the numbering must have no kind.
TEST(StationSettingsTest, EveryKindHasAPanelAndOnlyBuiltKindsRun) {
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26}) {
    SCOPED_TRACE(code);
    const TStationKind* kind = FindStationKind(code);
    ASSERT_NE(kind, nullptr);
    const TPanelSpec* spec = StationPanelSpec(code);
    ASSERT_NE(spec, nullptr);
    EXPECT_NE(spec->find(QStringLiteral("EnableCOM")), nullptr);
    // A kind whose protocol is missing says so on its panel.
    EXPECT_EQ(spec->note.contains(QStringLiteral("не поддерживается")), !kind->built);
  }
  for (int unused : {0, 10, 11, 15, 22, 27}) EXPECT_EQ(FindStationKind(unused), nullptr);
}

}  // namespace
