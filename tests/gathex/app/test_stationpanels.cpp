// A station panel in the window: value rules while typing, "Включить" starting and stopping the
// station, and a kind without its protocol refusing to be switched on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "gathex/app/panelbuilder.h"
#include "gathex/app/stationpanels.h"
#include "gathex/core/serverstate.h"
#include "gathex/settings/stationsection.h"
#include "gathex/serial/stationkinds.h"
#include "gathex/serial/stationmanager.h"
#include "gathex/serial/stationsettings.h"
#include "shared/ini/inifile.h"

namespace {

// Builds one station panel from the spec of a kind and attaches it to a one-item tree whose
// caption names the port. The station key and the ini section are the kind and that caption joined
// by a dash, e.g. kind 4 and ttyS7 give 4-ttyS7. ServerRunning is set and the run log directory
// moved into the temporary directory before the panel is attached.
struct PanelHarness {
  explicit PanelHarness(int kind, const QString& caption) {
    ServerRunning = true;
    SetRunLogDir(dir.path() + QStringLiteral("/run/"));
    ini = dir.filePath(QStringLiteral("Server.ini"));
    panel.reset(BuildPanel(*StationPanelSpec(kind)));
    tree.setColumnCount(1);
    auto* item = new QTreeWidgetItem(QStringList{caption});
    tree.addTopLevelItem(item);
    AttachStationPanel(panel.get(), kind, &tree, ini);
    panel->show();
    tree.setCurrentItem(item);
  }
  // Stops every station in SerialStations and clears ServerRunning, so the next test's runningKeys
  // checks start from an empty list.
  ~PanelHarness() {
    SerialStations().stopAll();
    ServerRunning = false;
  }
  template <class T>
  T* control(const char* name) {
    return panel->findChild<T*>(QString::fromLatin1(name));
  }

  // Members are destroyed in reverse order: the panel goes first, and the temporary directory with
  // Server.ini and the run logs goes last.
  QTemporaryDir dir;
  QString ini;
  QTreeWidget tree;
  std::unique_ptr<QWidget> panel;
};

TEST(StationPanelTest, NumbersThatBreakTheRulesGoBackToTheDefaultWhenLeft) {
  PanelHarness h(4, QStringLiteral("ttyS7"));
  struct Case {
    const char* control;
    QString typed;
    QString shown;
  };
  // Typed 0 for the timeout falls back to 300, while 90 is kept; non-numeric text in etErrPeriod
  // falls back to 60.
  const Case kCases[] = {{"TimeOutStation", QStringLiteral("0"), QStringLiteral("300")},
                         {"TimeOutStation", QStringLiteral("90"), QStringLiteral("90")},
                         {"etErrPeriod", QStringLiteral("soon"), QStringLiteral("60")}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.control);
    auto* edit = h.control<QLineEdit>(c.control);
    ASSERT_NE(edit, nullptr);
    edit->setText(c.typed);
    // No focus change happens here, so editingFinished is emitted by hand to run the rule applied
    // on leaving the field.
    emit edit->editingFinished();
    EXPECT_EQ(edit->text(), c.shown);
  }
}

TEST(StationPanelTest, SwitchingOnSavesAndStartsTheStationSwitchingOffStopsIt) {
  PanelHarness h(4, QStringLiteral("ttyS7"));
  auto* enable = h.control<QCheckBox>("EnableCOM");
  ASSERT_NE(enable, nullptr);
  // One click both saves the panel to the 4-ttyS7 section and starts the station under the same
  // key.
  enable->click();
  ASSERT_TRUE(enable->isChecked());
  EXPECT_EQ(SerialStations().runningKeys(), QStringList{QStringLiteral("4-ttyS7")});
  const TIniFile saved(h.ini);
  EXPECT_TRUE(saved.ReadBool(QStringLiteral("4-ttyS7"), QStringLiteral("EnableCOM.Checked"), false));
  // The untouched timeout is saved as its default, 300.
  EXPECT_EQ(saved.ReadString(QStringLiteral("4-ttyS7"), QStringLiteral("TimeOutStation.Text"), {}),
            QStringLiteral("300"));
  // A second click stops the station again.
  enable->click();
  EXPECT_TRUE(SerialStations().runningKeys().isEmpty());
}

// "Применить настройки" saves the typed values and restarts the station with them;
// "По умолчанию" brings the defaults back but leaves "Включить" as it is.
TEST(StationPanelTest, ApplyRestartsWithTheTypedValuesDefaultsKeepTheSwitch) {
  PanelHarness h(4, QStringLiteral("ttyS7"));
  auto* enable = h.control<QCheckBox>("EnableCOM");
  auto* timeout = h.control<QLineEdit>("TimeOutStation");
  auto* applyButton = h.control<QPushButton>("btApply");
  auto* defaults = h.control<QPushButton>("btDefault");
  ASSERT_TRUE(enable && timeout && applyButton && defaults);
  // The station is switched on first, so Apply has a running station to restart with 90.
  enable->click();
  timeout->setText(QStringLiteral("90"));
  applyButton->click();
  EXPECT_EQ(TIniFile(h.ini).ReadString(QStringLiteral("4-ttyS7"), QStringLiteral("TimeOutStation.Text"), {}),
            QStringLiteral("90"));
  EXPECT_EQ(SerialStations().runningKeys(), QStringList{QStringLiteral("4-ttyS7")});
  // The defaults reset the timeout to 300 and leave EnableCOM checked.
  defaults->click();
  EXPECT_EQ(timeout->text(), QStringLiteral("300"));
  EXPECT_TRUE(enable->isChecked());
}

TEST(StationPanelTest, DeletingTheNodeStopsItsStation) {
  // The window's tree: a kind node with the station under it.
  PanelHarness h(4, QStringLiteral("unused"));
  // A kind node with the station ttyS9 under it is added beside the harness item;
  // StopStationsOfRemovedNodes is hooked up before that station is started.
  auto* kindNode = new QTreeWidgetItem(QStringList{StationKindCaption(4)});
  h.tree.addTopLevelItem(kindNode);
  auto* station = new QTreeWidgetItem(QStringList{QStringLiteral("ttyS9")});
  kindNode->addChild(station);
  StopStationsOfRemovedNodes(&h.tree);
  h.tree.setCurrentItem(station);
  h.control<QCheckBox>("EnableCOM")->click();
  ASSERT_EQ(SerialStations().runningKeys(), QStringList{QStringLiteral("4-ttyS9")});
  // Deleting the tree item alone must stop 4-ttyS9.
  delete station;
  EXPECT_TRUE(SerialStations().runningKeys().isEmpty());
}

TEST(StationPanelTest, AKindWithoutItsProtocolCannotBeSwitchedOn) {
  // Searches tree order for a kind that has a skeleton but is not runnable; 0 stays when there is
  // none.
  int missing = 0;
  for (int kind : StationKindsInTreeOrder())
    if (!StationKindRunnable(kind) && FindStationKind(kind)->skeleton) {
      missing = kind;
      break;
    }
  if (!missing) GTEST_SKIP() << "every station kind of the tree has its protocol";
  PanelHarness h(missing, QStringLiteral("ttyS8"));
  auto* enable = h.control<QCheckBox>("EnableCOM");
  ASSERT_NE(enable, nullptr);
  // The click is refused: the box goes back to unchecked and nothing starts.
  enable->click();
  EXPECT_FALSE(enable->isChecked());
  EXPECT_TRUE(SerialStations().runningKeys().isEmpty());
}

TEST(StationPanelTest, RadioReceiverPanelsDefaultTo2400AndStart) {
  PanelHarness h(21, QStringLiteral("ttyS8"));
  // This kind's speed box starts at 2400 before any load.
  EXPECT_EQ(h.control<QComboBox>("mSPEED")->currentText(), QStringLiteral("2400"));
  auto* enable = h.control<QCheckBox>("EnableCOM");
  ASSERT_NE(enable, nullptr);
  enable->click();
  EXPECT_TRUE(enable->isChecked());
  EXPECT_EQ(SerialStations().runningKeys(), QStringList{QStringLiteral("21-ttyS8")});
}

TEST(StationPanelTest, AForwarderShowsItsFiguresWhileItRuns) {
  PanelHarness h(18, QStringLiteral("ttyS6"));
  auto* status = h.control<QLabel>("lbStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->text().isEmpty());
  h.control<QCheckBox>("EnableCOM")->click();
  ASSERT_EQ(SerialStations().runningKeys(), QStringList{QStringLiteral("18-ttyS6")});
  // Polls for up to five seconds, handling events in 50 ms slices, until the status label gets its
  // first text.
  QElapsedTimer clock;
  clock.start();
  while (status->text().isEmpty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Both figures are 0 because nothing was handed to the forwarder.
  EXPECT_EQ(status->text(), QStringLiteral("Передано: 0, без подтверждения станции: 0"));
}

}  // namespace
