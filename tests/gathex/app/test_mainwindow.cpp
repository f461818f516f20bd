/*
 * Builds the main window over a Server.ini holding two instances of station kind 4, each in its
 * own section, and a panel spec registered for that kind. The window is filled in call order:
 * setup loaded, station panels created, the two instance nodes added, nodes removed, tree
 * completed. Selecting an instance node loads its section into the shared panel, and moving to
 * another node writes the panel back to the section it came from. The default setup also drops the
 * social station and DUZ export nodes.
 */
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "gathex/app/mainwindow.h"
#include "gathex/app/setuppanel.h"
#include "gathex/settings/panelregistry.h"
#include "shared/ini/inifile.h"

namespace {

// Matches the caption exactly at any depth and returns the first hit, or null when there is none.
QTreeWidgetItem* find(QTreeWidget* tree, const QString& caption) {
  const auto items = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
  return items.isEmpty() ? nullptr : items.first();
}

}  // namespace

// A station instance shows its kind's panel loaded from its own section and saves it back
// when another node is selected; without SocMode the social station and XML export nodes go.
TEST(MainWindow, InstancePanelsLoadAndSaveTheirOwnSections) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Server.ini");
  {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The two sections hold different speeds, so a panel that loaded the wrong section would show.
    f.write("[4-COM3]\netSpeed.Text=19200\n[4-COM3-B]\netSpeed.Text=2400\n");
  }
  TPanelSpec spec;
  spec.name = "form_Station4";
  spec.controls = {{"etSpeed", "Скорость", ControlKind::Edit, "9600", {}, {}, false, {}}};
  // The kind's panel is registered before the window exists, so CreateStationPanels can find it.
  RegisterKindPanel(4, spec);

  TServerUi none;
  TServerSpine spine(none);
  TMainWindow window(spine, ini);
  TSetupSettings setup;
  window.SetupLoaded(setup);
  window.CreateStationPanels();
  window.AddStationNode(4, "COM3", true);
  window.AddStationNode(4, "COM3-B", false);
  window.RemoveNodes(false);
  window.TreeComplete();
  QTreeWidget* tree = window.Tree();
  EXPECT_EQ(find(tree, "Мониторинг социальных объектов"), nullptr);
  EXPECT_EQ(find(tree, "Исходящие сообщения DUZ"), nullptr);
  ASSERT_NE(find(tree, "COM3"), nullptr);
  EXPECT_EQ(find(tree, "COM3")->parent()->text(0), "Мониторинговая станция \"Вистрел\" или DSC Surgard");

  tree->setCurrentItem(find(tree, "COM3-B"));
  auto* speed = window.findChild<QLineEdit*>("etSpeed");
  ASSERT_NE(speed, nullptr);
  // The field shows each instance's own value in turn, never the 9600 default.
  EXPECT_EQ(speed->text(), "2400");
  tree->setCurrentItem(find(tree, "COM3"));
  EXPECT_EQ(speed->text(), "19200");
  speed->setText("57600");
  // Leaving COM3 saves only its section; COM3-B, not edited, keeps 2400.
  tree->setCurrentItem(find(tree, "Настройки"));
  EXPECT_EQ(TIniFile(ini).ReadString("4-COM3", "etSpeed.Text", ""), "57600");
  EXPECT_EQ(TIniFile(ini).ReadString("4-COM3-B", "etSpeed.Text", ""), "2400");
  // The spine is closed at the end, after the window's last save.
  spine.AfterClose();
}
