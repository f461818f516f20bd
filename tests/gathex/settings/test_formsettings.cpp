/*
 * Checks how settings panels are read from and written to Server.ini. It covers the setup panel's
 * defaults and the fallbacks for each key, and a generic panel described by TPanelSpec whose
 * values TPanelValues holds. That panel is saved with SaveFormSettings, reset with
 * ResetFormToDefaults and read back with LoadFormSettings or ReadPanel. teTimeout is stored as
 * Global/SocketsTimeOut instead of in the panel's section, so every section sees the same value.
 * Labels are not written.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "gathex/settings/paneldesc.h"
#include "gathex/settings/setupsettings.h"
#include "shared/ini/inifile.h"

namespace {

void writeFile(const QString& path, const QByteArray& text) {
  // Truncate leaves only text in the file; it is closed when f leaves scope, before the test reads
  // it.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

}  // namespace

TEST(FormSettings, SetupPanelDefaultsWithoutAnyFile) {
  // A path that cannot exist, so every value falls back to its default.
  const TSetupSettings s = ReadSetupSettings("/nonexistent/Server.ini");
  EXPECT_EQ(s.server, "localhost");
  EXPECT_EQ(s.port, 3306);
  EXPECT_EQ(s.database, "Vistrel");
  EXPECT_EQ(s.user, "root");
  EXPECT_EQ(s.password, "quillnest");
  EXPECT_EQ(s.logDir, "c:\\xqm6\\log");
  EXPECT_TRUE(s.debug);
  EXPECT_TRUE(s.refuseShutdown);
  EXPECT_FALSE(s.autoTest);
  EXPECT_EQ(s.autoPeriod, 1440);
  EXPECT_FALSE(s.repeatGprsAlarm);
  EXPECT_TRUE(s.enableArmControl);
  EXPECT_EQ(s.socketsTimeout, 330);
}

TEST(FormSettings, SetupPanelReadFromTheIniFileAlone) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Server.ini");
  // Each value is malformed or absent on purpose. The port has a letter o in it, autoPeriod is not
  // a number and the shutdown key is missing. teTimeout in the section is ignored because the
  // timeout comes only from Global.
  writeFile(path,
            "[Global]\nSocketsTimeOut=45\n"
            "[form_Setup]\netMServer.Text=db.local\ncb_MySQLPort.Text=33o6\netMDB.Text=Base\n"
            "xDebug.Checked=0\nxAutoTest.Checked=1\nxAutoPeriod.Text=abc\n"
            "cbEnableArmControl.Checked=0\nteTimeout.Text=999\n");
  const TSetupSettings s = ReadSetupSettings(path);
  EXPECT_EQ(s.server, "db.local");
  EXPECT_EQ(s.port, 3306);         // not a number: the default port
  EXPECT_EQ(s.database, "Base");
  EXPECT_FALSE(s.debug);
  EXPECT_TRUE(s.refuseShutdown);   // key missing: refused
  EXPECT_TRUE(s.autoTest);
  EXPECT_EQ(s.autoPeriod, 1440);   // "abc"
  EXPECT_FALSE(s.enableArmControl);
  EXPECT_EQ(s.socketsTimeout, 45); // always from Global/SocketsTimeOut
}

TEST(FormSettings, SaveChangeResetAndReload) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Server.ini");
  TPanelSpec spec;
  spec.name = "Demo";
  spec.controls = {
      {"etHost", "Хост", ControlKind::Edit, "localhost", {}, {}, false, {}},
      {"cbSpeed", "Скорость", ControlKind::Combo, "9600", {}, {"1200", "9600"}, false, {}},
      {"cbFree", "Свободно", ControlKind::Combo, "x", "y", {}, false, {}},
      {"xOn", "Включено", ControlKind::Check, "1", {}, {}, false, {}},
      {"xOdd", "Без подсказки", ControlKind::Check, "?", "1", {}, false, {}},
      {"rbA", "A", ControlKind::Radio, "1", {}, {}, false, {}},
      {"rbB", "B", ControlKind::Radio, "", {}, {}, false, {}},
      {"teTimeout", "Таймаут", ControlKind::Edit, "330", {}, {}, false, {}},
      {"lblNote", "Подпись", ControlKind::Label, {}, {}, {}, false, {}},
  };
  TPanelValues v(spec);
  v.setText("etHost", "10.0.0.1");
  v.setText("cbSpeed", "1200");
  v.setChecked("xOn", false);
  v.setChecked("xOdd", false);
  v.setChecked("rbA", false);
  v.setChecked("rbB", true);
  v.setText("teTimeout", "120");
  {
    TIniFile ini(path);
    SaveFormSettings(ini, "4-COM3", spec, v);
    ASSERT_TRUE(ini.UpdateFile());
  }
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("4-COM3", "etHost.Text", ""), "10.0.0.1");
  EXPECT_EQ(ini.ReadString("4-COM3", "xOn.Checked", ""), "0");
  EXPECT_EQ(ini.ReadString("4-COM3", "rbB.Checked", ""), "1");
  // The timeout went to Global instead of the section, and the label was not saved at all.
  EXPECT_FALSE(ini.ValueExists("4-COM3", "teTimeout.Text"));
  EXPECT_EQ(ini.ReadString("Global", "SocketsTimeOut", ""), "120");
  EXPECT_FALSE(ini.ValueExists("4-COM3", "lblNote.Text"));

  // Reset works on a copy, so v keeps the saved values for the load check below.
  TPanelValues reset = v;
  ResetFormToDefaults(spec, reset);
  struct Case { const char* control; const char* afterReset; };
  const Case kCases[] = {
      {"etHost", "localhost"}, {"cbSpeed", "9600"},
      {"cbFree", "y"},   // no items: a combo box keeps its text
      {"xOn", "1"},
      {"xOdd", "0"},     // a hint other than "1"/"0" leaves the check box
      {"rbA", "1"}, {"rbB", "0"}, {"teTimeout", "330"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(reset.text(c.control), c.afterReset);
  }

  // Loading brings back what was saved, and what is not in the file stays as designed.
  TPanelValues loaded(spec);
  // The section is named in lower case here but was saved as "4-COM3". The values come back only
  // if section names are matched without regard to case.
  LoadFormSettings(ini, "4-com3", spec, loaded);
  for (const auto& [name, value] : v.all().asKeyValueRange()) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(loaded.text(name), value);
  }
  // A section missing from the file gives the designed defaults, except teTimeout, which is read
  // from Global.
  const TPanelValues fresh = ReadPanel(path, "4-COM4", spec);
  EXPECT_EQ(fresh.text("etHost"), "localhost");
  EXPECT_EQ(fresh.text("teTimeout"), "120");  // Global, whatever the section
}
