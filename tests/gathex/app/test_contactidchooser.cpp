// The voice-call stations' message chooser: the list from the database in its colours, the
// current code preselected, a chosen code written into the field and the station's settings,
// a database that does not answer logged to SETUP.txt and told to the engineer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "gathex/app/contactidchooser.h"
#include "gathex/app/panelbuilder.h"
#include "gathex/app/stationpanels.h"
#include "gathex/core/serverstate.h"
#include "gathex/serial/stationsettings.h"
#include "gathex/settings/stationsection.h"
#include "shared/db/dbmanager.h"
#include "shared/ini/inifile.h"
#include "shared/log/logger.h"
#include "tests/support/rendercheck.h"
#include "tests/support/testdb.h"

namespace {

struct ChooserHarness {
  explicit ChooserHarness(int kind) {
    // The run log folder is set before anything else, so SETUP.txt is written inside the temporary
    // folder where setupLog reads it.
    SetRunLogDir(dir.path() + QStringLiteral("/run/"));
    ini = dir.filePath(QStringLiteral("Server.ini"));
    // The panel is built from the kind's spec, attached to a tree with a single item captioned
    // "Звонки", then shown; that item is made current only after the panel is attached.
    panel.reset(BuildPanel(*StationPanelSpec(kind)));
    tree.setColumnCount(1);
    item = new QTreeWidgetItem(QStringList{QStringLiteral("Звонки")});
    tree.addTopLevelItem(item);
    AttachStationPanel(panel.get(), kind, &tree, ini);
    panel->show();
    tree.setCurrentItem(item);
  }
  // Controls are looked up by object name on each call and come back null when the kind's panel
  // lacks them, as for kind 5.
  QLineEdit* field() const { return panel->findChild<QLineEdit*>(QStringLiteral("ContactID")); }
  QToolButton* button() const { return panel->findChild<QToolButton*>(QStringLiteral("btSelectContactID")); }
  // The open one: a closed dialog may wait for its deletion.
  TSelectContactIdDialog* dialog() const {
    // Dialogs are searched under the panel's top-level window, and the first visible one is
    // returned.
    for (auto* d : panel->window()->findChildren<TSelectContactIdDialog*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  // An unreadable or missing SETUP.txt yields an empty string, so a contains() check fails instead
  // of erroring.
  QString setupLog() const {
    QFile f(RunLogDir() + QStringLiteral("SETUP.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // The members are destroyed in reverse order: the panel goes first while the tree and the folder
  // still exist, and the folder holding Server.ini goes last.
  QTemporaryDir dir;
  QString ini;
  QTreeWidget tree;
  // The item belongs to the tree once it is added; this pointer only keeps it at hand.
  QTreeWidgetItem* item = nullptr;
  std::unique_ptr<QWidget> panel;
};

}  // namespace

// Both station kinds that have a chooser are run against the same three seeded messages, so
// colour, preselection and choice are checked once per kind.
TEST(ContactIdChooserTest, OffersTheListInItsColoursAndTakesTheChosenCode) {
  TestDatabase db("cidchooser");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  // Rows with these ids are removed first, so the insert does not meet rows already holding them.
  ASSERT_TRUE(db.conn().exec(QStringLiteral("delete from mes where id in (1201, 1302, 1373)")));
  ASSERT_TRUE(db.conn().exec(QStringLiteral(
      "insert into mes (id, mes, i1, i2) values (1201, 'Тревога', 255, 16777215), (1302, 'Низкий заряд', 0, 0), "
      "(1373, 'Пожар', 65535, 0)")));
  // The manager is installed for the whole process and reset to nullptr after the loop, so later
  // tests start without a database.
  TDBManager manager(1, DummyLogger(), db.params());
  SetProcessDBManager(&manager);

  for (int kind : {7, 24}) {
    SCOPED_TRACE(kind);
    ChooserHarness h(kind);
    ASSERT_NE(h.field(), nullptr);
    ASSERT_NE(h.button(), nullptr);
    CheckRendered(h.panel.get(), "contactidpanel.png", {"ContactID", "btSelectContactID"});
    // The code typed into the field before the click is the one the dialog must preselect.
    h.field()->setText(QStringLiteral("1201"));
    h.button()->click();
    TSelectContactIdDialog* dialog = h.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Выберите сообщение Ademco ContactID"));
    auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("gridMessages"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(dialog->selectedId(), 1201);  // the current code comes preselected
    // Rows are found by the id in column 0, since the grid's order is not assumed; -1 stays when
    // an id is missing.
    int alarmRow = -1, plainRow = -1, fireRow = -1;
    for (int row = 0; row < grid->rowCount(); ++row) {
      const int id = grid->item(row, 0)->text().toInt();
      if (id == 1201) alarmRow = row;
      if (id == 1302) plainRow = row;
      if (id == 1373) fireRow = row;
    }
    ASSERT_GE(alarmRow, 0);
    ASSERT_GE(plainRow, 0);
    ASSERT_GE(fireRow, 0);
    EXPECT_EQ(grid->item(alarmRow, 1)->text(), QStringLiteral("Тревога"));
    // Stored as 0x00BBGGRR: 255 is red, 65535 yellow; 0 leaves the grid's own colours.
    EXPECT_EQ(grid->item(alarmRow, 1)->background().color(), QColor(Qt::red));
    // i2 is 16777215, which is 0x00FFFFFF with all three channels full, hence white: i1 gives the
    // background and i2 the foreground.
    EXPECT_EQ(grid->item(alarmRow, 1)->foreground().color(), QColor(Qt::white));
    // The fire row is checked in the id column, so the colour covers the whole row and not only
    // the text cell.
    EXPECT_EQ(grid->item(fireRow, 0)->background().color(), QColor(Qt::yellow));
    EXPECT_EQ(grid->item(plainRow, 1)->background().style(), Qt::NoBrush);

    CheckRendered(dialog, "contactidchooser.png", {"gridMessages", "btSelect", "btCancel"});
    grid->selectRow(fireRow);
    dialog->findChild<QPushButton*>(QStringLiteral("btSelect"))->click();
    // Pending events are handled, so whatever the click left queued has run before the field and
    // the ini are read.
    QApplication::processEvents();
    EXPECT_EQ(h.field()->text(), QStringLiteral("1373"));
    // "Выбрать" applies the station: the code is in its settings.
    const QString section = StationSectionName(kind, QStringLiteral("Звонки"));
    EXPECT_EQ(TIniFile(h.ini).ReadString(section, QStringLiteral("ContactID.Text"), QString()), QStringLiteral("1373"));

    // "Отмена" keeps the field as it is.
    h.button()->click();
    // The dialog is looked up again, because the one closed before may still exist hidden;
    // dialog() skips it.
    dialog = h.dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QTableWidget*>(QStringLiteral("gridMessages"))->selectRow(plainRow);
    dialog->findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
    QApplication::processEvents();
    EXPECT_EQ(h.field()->text(), QStringLiteral("1373"));
  }
  SetProcessDBManager(nullptr);
}

// With no database manager the click must fail, log the failure and open no chooser.
TEST(ContactIdChooserTest, ADatabaseThatDoesNotAnswerIsLoggedAndNoListIsOffered) {
  SetProcessDBManager(nullptr);
  ChooserHarness h(24);
  ASSERT_NE(h.button(), nullptr);
  h.field()->setText(QStringLiteral("1201"));
  // If the click opens a modal box, its own event loop runs this zero-delay timer, which closes
  // the box so the click returns.
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  h.button()->click();
  QApplication::processEvents();
  EXPECT_EQ(h.dialog(), nullptr);
  // The field keeps the code typed before the click, and the SETUP.txt entry names
  // SelectContactID.
  EXPECT_EQ(h.field()->text(), QStringLiteral("1201"));
  EXPECT_TRUE(h.setupLog().contains(QStringLiteral("SelectContactID")));
}

// Kind 5's panel has no chooser button at all.
TEST(ContactIdChooserTest, OtherKindsHaveNoChooser) {
  ChooserHarness h(5);
  EXPECT_EQ(h.button(), nullptr);
}
