/*
 * Drives the Surgard TCP forwarder panel through a full TMainWindow over a test database and a
 * local Surgard receiver. Tree calls on the window create and delete targets, each stored as a
 * section of the ini file that SurgardIniPath derives from Server.ini. Edits in the panel are
 * written to that file at once and the name is mirrored in the tree caption. Ticking "enabled"
 * registers the target with TIPMan, so a row already in arc reaches the receiver and the panel's
 * figures show it. The first test also saves a screenshot and checks that captions fit and are
 * Russian; the second builds start-up nodes from sections written beforehand.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "gathex/app/mainwindow.h"
#include "gathex/app/tcpsurgardpanel.h"
#include "gathex/forward/forwardworkers.h"
#include "gathex/forward/ipman.h"
#include "gathex/forward/surgardtargets.h"
#include "gathex/intake/surgardtext.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"
#include "tests/support/surgardtcpreceiver.h"
#include "tests/support/testdb.h"

namespace {

// Walks all items depth-first and returns the first whose UserRole data equals the node type id,
// or null when none matches.
QTreeWidgetItem* child(QTreeWidget* tree, int id) {
  QTreeWidgetItemIterator it(tree);
  for (; *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toInt() == id) return *it;
  return nullptr;
}

// Looks the label up by object name and reads it without a null check.
QString text(QWidget* panel, const char* name) { return panel->findChild<QLabel*>(name)->text(); }

}  // namespace

// The tree and the panel drive tcp_surgard.ini and the forwarder: a new target gets the
// defaults, a ticked one forwards and shows its figures, a deleted one is gone from the file.
TEST(TCPSurgardPanel, TargetsAreAddedEnabledShownAndDeleted) {
  TestDatabase db("fwdpanel");
  ASSERT_TRUE(db.ok());
  QTemporaryDir dir;
  const QString serverIni = dir.filePath("Server.ini");
  const QString ini = SurgardIniPath(serverIni);
  TDBManager manager(2, DummyLogger(), db.params());
  TStopSignal stop;
  // The forwarding environment is set before the window exists: ini path, working directory,
  // database manager and the stop signal.
  SetSurgardForwardEnv({ini, dir.path(), &manager, &stop});
  TSurgardTcpReceiver receiver;
  ASSERT_TRUE(receiver.listen());
  // One arc row exists before the target is enabled, so the receiver gets exactly one line and the
  // last delivered ID becomes 1.
  ASSERT_TRUE(db.conn().exec("insert into arc (id_sgn, id_obj, str1) values (1, 1234, '123418113001001')"));

  TServerUi none;
  TServerSpine spine(none);
  TMainWindow window(spine, serverIni);
  TSetupSettings setup;
  // SetupLoaded with default settings comes before CreateStationPanels, as the window expects at
  // start-up.
  window.SetupLoaded(setup);
  window.CreateStationPanels();

  // A new target is written at once to a section named after the panel's number: default name,
  // disabled, port 10003, acknowledgement timeout 60.
  QTreeWidgetItem* item = window.NewForwarderTarget();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(0), QString::fromUtf8(kSurgardDefaultName));
  const QString section = QString::number(window.SurgardPanel()->number());
  TSurgardTarget saved = ReadSurgardTarget(ini, section);
  EXPECT_FALSE(saved.enabled);
  EXPECT_EQ(saved.port, 10003);
  EXPECT_EQ(saved.protoAckTimeout, 60);

  TTCPSurgard* panel = window.SurgardPanel();
  auto* name = panel->findChild<QLineEdit*>("name");
  auto* port = panel->findChild<QLineEdit*>("port");
  auto* last = panel->findChild<QLineEdit*>("lastDeliveredID");
  auto* enabled = panel->findChild<QCheckBox*>("enabled");
  ASSERT_TRUE(name && port && last && enabled);
  name->setFocus();
  name->selectAll();
  // The commit string replaces the selected name; reading the file right afterwards shows each
  // edit is saved immediately.
  QInputMethodEvent typed;  // typed as an operator would (Cyrillic through the input method)
  typed.setCommitString("Пульт 2");
  QCoreApplication::sendEvent(name, &typed);
  EXPECT_EQ(item->text(0), "Пульт 2");
  EXPECT_EQ(ReadSurgardTarget(ini, section).name, "Пульт 2");
  port->selectAll();
  // keyClicks types over the selected port, pointing the target at the local receiver.
  QTest::keyClicks(port, QString::number(receiver.port()));
  EXPECT_EQ(ReadSurgardTarget(ini, section).port, receiver.port());

  enabled->setChecked(true);
  // While the target forwards, lastDeliveredID cannot be edited.
  EXPECT_FALSE(last->isEnabled());
  EXPECT_TRUE(TIPMan::Instance().find(panel->number()));
  EXPECT_TRUE(ReadSurgardTarget(ini, section).enabled);
  ASSERT_TRUE(receiver.waitLines(1, 10000));
  QTest::qWait(1200);
  // The figure labels are refreshed by an explicit inspect() call after the wait.
  panel->inspect();
  EXPECT_EQ(text(panel, "lbConnection"), "Есть");
  EXPECT_TRUE(text(panel, "lbDelivered").startsWith("1 ("));
  EXPECT_NE(text(panel, "lbLastSend"), "--");

  // A screenshot at the window's default size, for a look at the layout.
  window.show();
  window.Tree()->setCurrentItem(item);
  QTest::qWait(100);
  // GX_BINARY_DIR is the build directory, where the screenshot is kept.
  const QString shot = QDir(GX_BINARY_DIR).filePath("tcpsurgard_panel.png");
  EXPECT_TRUE(window.grab().save(shot));
  // Nothing is cut: every caption fits its label, and the panel's controls lie inside the pane.
  for (QLabel* l : panel->findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().isEmpty()) continue;
    SCOPED_TRACE(l->text().toStdString());
    // Each visible captioned label must be at least its minimum size hint wide and end inside the
    // panel's width.
    EXPECT_GE(l->width(), l->minimumSizeHint().width());
    EXPECT_LE(l->mapTo(panel, QPoint(l->width(), 0)).x(), panel->width());
  }
  for (QPushButton* b : panel->findChildren<QPushButton*>()) {
    SCOPED_TRACE(b->text().toStdString());
    EXPECT_GE(b->width(), b->sizeHint().width());
  }
  for (QLineEdit* e : panel->findChildren<QLineEdit*>()) {
    SCOPED_TRACE(e->objectName().toStdString());
    // The width of ten zeros is the measure for a whole ID.
    EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance("0000000000"));  // a whole id shows
    EXPECT_LE(e->mapTo(panel, QPoint(e->width(), 0)).x(), panel->width());
  }
  // The tree shows the targets' captions whole.
  EXPECT_GE(window.Tree()->viewport()->width(),
            window.Tree()->visualItemRect(item).left() + window.Tree()->fontMetrics().horizontalAdvance(item->text(0)));
  // Every caption is Russian (product names and the system's own "ID" and "AC" aside).
  QStringList captions;
  for (QLabel* l : panel->findChildren<QLabel*>()) captions << l->text();
  for (QPushButton* b : panel->findChildren<QPushButton*>()) captions << b->text();
  for (QGroupBox* g : panel->findChildren<QGroupBox*>()) captions << g->title();
  captions << enabled->text();
  // Three Latin letters in a row count as English; TCP, DSC and Surgard are cut out first, and
  // captions starting with a digit are skipped.
  const QRegularExpression english("[A-Za-z]{3,}");
  for (QString c : captions) {
    c.remove(QRegularExpression("\\b(TCP|DSC|Surgard)\\b"));
    if (c.contains(QRegularExpression("^\\d"))) continue;  // figures
    EXPECT_FALSE(english.match(c).hasMatch()) << c.toStdString();
  }

  // Unticking removes the target from TIPMan, and unlocks lastDeliveredID, which shows and stores
  // 1, the ID of the single arc row sent.
  enabled->setChecked(false);
  EXPECT_FALSE(TIPMan::Instance().find(panel->number()));
  EXPECT_TRUE(last->isEnabled());
  EXPECT_EQ(last->text(), "1");
  EXPECT_EQ(ReadSurgardTarget(ini, section).lastDeliveredID, 1);

  // Deleting removes the section, so the file has no targets and the tree no target node.
  window.DeleteForwarderTarget(item);
  EXPECT_TRUE(ReadSurgardTargets(ini).isEmpty());
  EXPECT_EQ(child(window.Tree(), node::kForwarderTarget), nullptr);
  spine.AfterClose();
}

// Start-up puts one node per section under the forwarder root, image by "enabled".
TEST(TCPSurgardPanel, StartUpNodesFollowTheSections) {
  QTemporaryDir dir;
  const QString serverIni = dir.filePath("Server.ini");
  // Only the section and name are set; the other fields keep TSurgardTarget's defaults.
  TSurgardTarget a;
  a.section = "11";
  a.name = "Первый";
  ASSERT_TRUE(WriteSurgardTarget(SurgardIniPath(serverIni), a).ok());
  TServerUi none;
  TServerSpine spine(none);
  TMainWindow window(spine, serverIni);
  for (const TSurgardTarget& t : ReadSurgardTargets(SurgardIniPath(serverIni)))
    window.AddForwarderNode(t.number, t.section, t.name, t.enabled);
  QTreeWidgetItem* item = child(window.Tree(), node::kForwarderTarget);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(0), "Первый");
  EXPECT_EQ(item->parent()->data(0, Qt::UserRole).toInt(), node::kForwarders);
  window.Tree()->setCurrentItem(item);
  EXPECT_EQ(window.SurgardPanel()->findChild<QLineEdit*>("name")->text(), "Первый");
  // Selecting the node binds the shared panel to section 11.
  EXPECT_EQ(window.SurgardPanel()->section(), "11");
  spine.AfterClose();
}
