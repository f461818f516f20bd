#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "gathex/app/mainwindow.h"
#include "gathex/app/terminalpanel.h"
#include "gathex/core/serverstate.h"
#include "gathex/net/terminalworkers.h"
#include "gathex/net/vistrel5server.h"
#include "shared/ini/inifile.h"

// The panel drives the listener: ticked and applied it listens, unticked and applied it stops;
// "По умолчанию" brings back the defaults and every change lands in the settings file.
TEST(TerminalPanel, ApplyStartsAndStopsTheListener) {
  QTemporaryDir dir;
  const QString ini = dir.path() + "/Server.ini";
  ServerRunning = true;
  std::unique_ptr<QWidget> panel(BuildVistrel5Panel(ini));
  auto* enable = panel->findChild<QCheckBox*>("EnableCOM");
  auto* port = panel->findChild<QLineEdit*>("DefaultPort");
  auto* check = panel->findChild<QCheckBox*>("CheckPassword");
  auto* applyButton = panel->findChild<QPushButton*>("btApply");
  auto* defaults = panel->findChild<QPushButton*>("btDefault");
  ASSERT_TRUE(enable && port && check && applyButton && defaults);
  EXPECT_FALSE(enable->isChecked());
  EXPECT_EQ(port->text(), "3057");
  EXPECT_TRUE(check->isChecked());

  port->setText("0");  // any free port
  enable->setChecked(true);
  applyButton->click();
  ASSERT_NE(Vistrel5Listener(), nullptr);
  EXPECT_GT(Vistrel5Listener()->port(), 0);
  EXPECT_EQ(TIniFile(ini).ReadString("Vistrel5", "EnableCOM.Checked", ""), "1");

  enable->setChecked(false);
  applyButton->click();
  EXPECT_EQ(Vistrel5Listener(), nullptr);

  check->setChecked(false);
  defaults->click();
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(port->text(), "3057");
  EXPECT_EQ(TIniFile(ini).ReadString("Vistrel5", "DefaultPort.Text", ""), "3057");
  StopTerminalListeners();
  ServerRunning = false;
}

// The main window builds the two terminal server nodes with these panels, buttons included.
TEST(TerminalPanel, MainWindowShowsTheTerminalPanels) {
  QTemporaryDir dir;
  RegisterTerminalServerWorkers();
  RegisterTerminalPanels();
  TServerUi none;
  TServerSpine spine(none);
  TMainWindow window(spine, dir.path() + "/Server.ini");
  TSetupSettings setup;
  window.SetupLoaded(setup);
  window.CreateStationPanels();
  EXPECT_EQ(window.findChildren<QPushButton*>("btApply").size(), 2);
  EXPECT_EQ(window.findChildren<QPushButton*>("btDefault").size(), 2);
  spine.AfterClose();
}
