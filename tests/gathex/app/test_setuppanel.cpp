/*
 * Tests the server settings panel Tform_Setup against a Server.ini in a temporary directory. The
 * first test writes a file by hand and loads it. It then changes controls through their widgets
 * and saves, and checks the stored keys with TIniFile. Next it compares ReadSetupSettings on the
 * file with SetupSettingsFrom on the panel's values, and last it shows that the default button
 * changes only the controls, because Load brings the saved values back. The other tests cover
 * saving on hide, the file's permission bits, and the SMS button driving the global
 * SmsSendingEnabled flag.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "gathex/app/panelbuilder.h"
#include "gathex/app/setuppanel.h"
#include "gathex/serial/sms.h"
#include "gathex/settings/setupsettings.h"
#include "shared/ini/inifile.h"

namespace {

// Finds a child widget by object name; a miss records a non-fatal failure carrying the name and
// still returns null, and the callers use the result without a check.
template <class W>
W* control(QWidget* form, const char* name) {
  W* w = form->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace

// The server settings panel: saved, changed, reset with "По умолчанию", reloaded; and what a
// headless server reads from the file alone is what the panel shows.
TEST(SetupPanel, SaveChangeResetReloadAndHeadlessRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Server.ini");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has a non-numeric auto period and a timeout under [Global], and no refuse_shutdown
    // key, so the checks below see what the panel shows for a bad value, a Global value and a
    // missing key.
    f.write("[Global]\nSocketsTimeOut=45\n[form_Setup]\nxAutoPeriod.Text=abc\n");
  }
  Tform_Setup form(path);
  form.Load();
  // FixAutoPeriod runs after Load, and with the stored "abc" the field then reads 1440.
  form.FixAutoPeriod();
  QWidget* panel = form.Panel();
  EXPECT_EQ(control<QLineEdit>(panel, "xAutoPeriod")->text(), "1440");
  // The timeout field is filled from SocketsTimeOut in [Global], not from a teTimeout.Text key.
  EXPECT_EQ(control<QLineEdit>(panel, "teTimeout")->text(), "45");
  EXPECT_TRUE(control<QCheckBox>(panel, "refuse_shutdown")->isChecked());  // key missing
  EXPECT_EQ(control<QLineEdit>(panel, "etMPswd")->echoMode(), QLineEdit::Password);

  control<QLineEdit>(panel, "etMServer")->setText("db.example");
  control<QComboBox>(panel, "cb_MySQLPort")->setEditText("3310");
  control<QLineEdit>(panel, "etMPswd")->setText("s3cret");
  // Clicks toggle: refuse_shutdown goes from checked to unchecked (stored as "0"), xAutoTest from
  // unchecked to checked.
  control<QCheckBox>(panel, "refuse_shutdown")->click();
  control<QCheckBox>(panel, "xAutoTest")->click();
  control<QLineEdit>(panel, "teTimeout")->setText("120");
  ASSERT_TRUE(form.Save());

  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("form_Setup", "etMServer.Text", ""), "db.example");
  EXPECT_EQ(ini.ReadString("form_Setup", "refuse_shutdown.Checked", ""), "0");
  EXPECT_EQ(ini.ReadString("Global", "SocketsTimeOut", ""), "120");
  // The timeout is saved only to [Global], and a hidden control such as isc_DataBaseName still
  // gets its key.
  EXPECT_FALSE(ini.ValueExists("form_Setup", "teTimeout.Text"));
  EXPECT_TRUE(ini.ValueExists("form_Setup", "isc_DataBaseName.Text"));  // hidden, still stored

  // Headless: the same values from the file alone.
  const TSetupSettings headless = ReadSetupSettings(path);
  // PanelValuesOf reads the live controls, so equal fields here mean the file-only path and the
  // panel agree.
  const TSetupSettings shown = SetupSettingsFrom(PanelValuesOf(panel));
  EXPECT_EQ(headless.server, "db.example");
  EXPECT_EQ(headless.port, 3310);
  EXPECT_EQ(headless.password, "s3cret");
  EXPECT_FALSE(headless.refuseShutdown);
  EXPECT_TRUE(headless.autoTest);
  EXPECT_EQ(headless.socketsTimeout, 120);
  EXPECT_EQ(headless.server, shown.server);
  EXPECT_EQ(headless.port, shown.port);
  EXPECT_EQ(headless.autoPeriod, shown.autoPeriod);
  EXPECT_EQ(headless.refuseShutdown, shown.refuseShutdown);

  // btnDefault is a child of the form, not of the panel.
  control<QPushButton>(&form, "btnDefault")->click();
  struct Case { const char* name; const char* text; };
  const Case kTexts[] = {
      {"etMServer", "localhost"}, {"etMDB", "Vistrel"}, {"etMUser", "root"},
      {"etMPswd", "quillnest"}, {"xAutoPeriod", "1440"}, {"teTimeout", "330"},
      {"etLog", "c:\\xqm6\\log"},
  };
  for (const Case& c : kTexts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control<QLineEdit>(panel, c.name)->text(), c.text);
  }
  EXPECT_EQ(control<QComboBox>(panel, "cb_MySQLPort")->currentText(), "3306");
  EXPECT_TRUE(control<QCheckBox>(panel, "refuse_shutdown")->isChecked());
  EXPECT_FALSE(control<QCheckBox>(panel, "xAutoTest")->isChecked());
  EXPECT_TRUE(control<QCheckBox>(panel, "xDebug")->isChecked());
  EXPECT_TRUE(control<QCheckBox>(panel, "cbEnableArmControl")->isChecked());

  // Reloading brings back what was saved.
  form.Load();
  EXPECT_EQ(control<QLineEdit>(panel, "etMServer")->text(), "db.example");
  EXPECT_EQ(control<QComboBox>(panel, "cb_MySQLPort")->currentText(), "3310");
  EXPECT_FALSE(control<QCheckBox>(panel, "refuse_shutdown")->isChecked());
  EXPECT_EQ(control<QLineEdit>(panel, "teTimeout")->text(), "120");
}

TEST(SetupPanel, SavesWhenHiddenAndTheFileIsOwnerOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Server.ini");
  Tform_Setup form(path);
  // show() loads the file and hide() saves it, without an explicit Load or Save.
  form.show();  // loads
  control<QLineEdit>(form.Panel(), "etMDB")->setText("Other");
  form.hide();  // saves
  EXPECT_EQ(TIniFile(path).ReadString("form_Setup", "etMDB.Text", ""), "Other");
  // Masking with ReadGroup and ReadOther must leave the empty set: neither group nor others may
  // read the saved file.
  EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// The "SMS" switch is what the outgoing-SMS station reads: off stops sending, on resumes it.
TEST(SetupPanel, SmsSwitchSetsTheSendingFlag) {
  QTemporaryDir dir;
  // The flag is set before the form is built, and the button starts checked, following it.
  SmsSendingEnabled = true;
  Tform_Setup form(dir.filePath("Server.ini"));
  auto* sms = control<QPushButton>(&form, "btnSMS");
  ASSERT_NE(sms, nullptr);
  EXPECT_TRUE(sms->isChecked());
  EXPECT_TRUE(form.SmsEnabled());
  // Each click flips both the global flag and the form's SmsEnabled().
  sms->click();
  EXPECT_FALSE(SmsSendingEnabled.load());
  EXPECT_FALSE(form.SmsEnabled());
  sms->click();
  EXPECT_TRUE(SmsSendingEnabled.load());
}
