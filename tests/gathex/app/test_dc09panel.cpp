/*
 * Drives the SIA DC-09 receiver entirely through its settings panel: the tick box, ports and UDP
 * switch take effect on "apply", and the process-wide receiver appears, changes or disappears to
 * match. Each apply also writes the DC09 section of Server.ini, and the same section read headless
 * through the panel spec gives the same settings. The defaults button resets the fields and the
 * file. The test relies on the receiver being a single global, reached through Dc09Receiver and
 * finally stopped.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "gathex/app/dc09panel.h"
#include "gathex/settings/paneldesc.h"
#include "gathex/core/serverstate.h"
#include "gathex/dc09/dc09receiver.h"
#include "gathex/dc09/dc09settings.h"
#include "gathex/dc09/dc09workers.h"
#include "shared/ini/inifile.h"

// The panel drives the receiver: ticked and applied it listens on TCP and UDP, unticked and
// applied it stops; what the panel shows is what Server.ini holds for a headless start.
TEST(Dc09Panel, ApplyStartsAndStopsTheReceiver) {
  QTemporaryDir dir;
  const QString ini = dir.path() + "/Server.ini";
  SetRunLogDir(dir.path() + "/log/");
  // The server is marked running before the panel is built, so the apply is tested in the state
  // where it acts on a live server.
  ServerRunning = true;
  std::unique_ptr<QWidget> panel(BuildDc09Panel(ini));
  auto* enable = panel->findChild<QCheckBox*>("EnableCOM");
  auto* tcpPort = panel->findChild<QLineEdit*>("etTcpPort");
  auto* udpPort = panel->findChild<QLineEdit*>("etUdpPort");
  auto* udp = panel->findChild<QCheckBox*>("cbUdp");
  auto* applyButton = panel->findChild<QPushButton*>("btApply");
  auto* defaults = panel->findChild<QPushButton*>("btDefault");
  ASSERT_TRUE(enable && tcpPort && udpPort && udp && applyButton && defaults);
  EXPECT_FALSE(enable->isChecked());
  EXPECT_EQ(tcpPort->text(), "3061");
  EXPECT_TRUE(udp->isChecked());

  tcpPort->setText("0");  // any free port
  udpPort->setText("0");
  enable->setChecked(true);
  applyButton->click();
  ASSERT_NE(Dc09Receiver(), nullptr);
  // With port 0 the system picks free ports, so a started receiver reports real ports above zero.
  EXPECT_GT(Dc09Receiver()->tcpPort(), 0);
  EXPECT_GT(Dc09Receiver()->udpPort(), 0);
  EXPECT_EQ(TIniFile(ini).ReadString("DC09", "EnableCOM.Checked", ""), "1");
  // The ini keeps the typed "0", not the port that was actually bound.
  EXPECT_EQ(TIniFile(ini).ReadString("DC09", "etTcpPort.Text", ""), "0");

  // Headless, the same section gives the same settings.
  const TDc09Settings s = Dc09SettingsFrom(ReadPanel(ini, kDc09Section, Dc09PanelSpec()));
  EXPECT_TRUE(s.tcp && s.udp);
  EXPECT_EQ(s.tcpPort, 0);
  // maxPerAddress is never shown on the panel, so the 200 comes from the spec's default.
  EXPECT_EQ(s.maxPerAddress, 200);

  udp->setChecked(false);
  applyButton->click();
  ASSERT_NE(Dc09Receiver(), nullptr);
  // With UDP unticked the receiver restarts with TCP only and reports UDP port 0.
  EXPECT_EQ(Dc09Receiver()->udpPort(), 0);

  enable->setChecked(false);
  applyButton->click();
  EXPECT_EQ(Dc09Receiver(), nullptr);

  defaults->click();
  EXPECT_EQ(tcpPort->text(), "3061");
  EXPECT_TRUE(udp->isChecked());
  // The defaults are written to the file at once, without a further apply.
  EXPECT_EQ(TIniFile(ini).ReadString("DC09", "etTcpPort.Text", ""), "3061");
  // The receiver is stopped again at the end, so none outlives the test.
  StopDc09Receiver();
}
