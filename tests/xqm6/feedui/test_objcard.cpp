/*
 * Tests the object card form Tform_obj against a test database that holds object 5 and a per-test
 * copy of the installed options directory. SetUp wires the feed context to the connection, the
 * options copy and an admin user, and adds a message hook that collects texts instead of showing
 * them. Each test builds the form, picks object 5 with setCurrent, loads it, and then inspects
 * child widgets found by object name. One test checks the read-only card, and the other edits the
 * name and saves it through the save-close button.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "tests/support/qtprint.h"
#include "tests/support/testdb.h"
#include "xqm6/card/cardchildtab.h"
#include "xqm6/card/objectcardpages.h"
#include "xqm6/feedui/objcard.h"

namespace {

class ObjCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    ASSERT_TRUE(m_db.conn().exec("insert into obj (id, obj, s21) values (5, 'Склад', 'R-5')"));
    const QDir src(QStringLiteral(GX_INSTALL_DIR "/options"));
    // Each installed options file is copied into the temporary directory, so the form reads its
    // options from a copy owned by this test.
    for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), m_options.filePath(f));
    m_ctx.conn = &m_db.conn();
    m_ctx.optionsDir = m_options.path();
    m_ctx.user.admin = true;
    m_ctx.message = [this](QMessageBox::Icon, const QString& t) { messages << t; };
  }
  TestDatabase m_db{"xqm6objcard"};
  QTemporaryDir m_options;
  TFeedContext m_ctx;
  QStringList messages;
};

}  // namespace

TEST_F(ObjCardTest, ACardFromTheFeedIsTheRealCardReadOnly) {
  Tform_obj w(&m_ctx, false, true);
  w.setCurrent(5, -1);
  ASSERT_TRUE(w.load());
  EXPECT_TRUE(w.saveCloseButton()->isHidden());
  // With the save button hidden, saveAndClose is expected to refuse and return false.
  EXPECT_FALSE(w.saveAndClose());
  auto* pc = w.findChild<QTabWidget*>("pc");
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->tabText(pc->currentIndex()), "Объект");
  auto* name = w.findChild<QLineEdit*>("ed_obj");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "Склад");
  EXPECT_TRUE(name->isReadOnly());
  for (TCardChildTab* t : w.pages()->childTabs()) {
    EXPECT_TRUE(t->addButton()->isHidden());
    EXPECT_TRUE(t->deleteButton()->isHidden());
  }
  // showTab picks a tab by its caption, which is then read back from the tab widget.
  w.showTab("Разделы");
  EXPECT_EQ(pc->tabText(pc->currentIndex()), "Разделы");
  EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(ObjCardTest, AnEditableCardSavesAndCloses) {
  Tform_obj w(&m_ctx, false, false);
  w.setCurrent(5, -1);
  ASSERT_TRUE(w.load());
  bool saved = false;
  w.onSaved = [&] { saved = true; };
  // The form is shown first, so the later isVisible check proves that the click closed it.
  w.show();
  auto* name = w.findChild<QLineEdit*>("ed_obj");
  name->setText("Склад 2");
  // In Qt, setText does not emit textEdited, so the signal is emitted by hand to mark the field as
  // changed the way typing would.
  emit name->textEdited(name->text());
  w.saveCloseButton()->click();
  EXPECT_TRUE(saved);
  EXPECT_FALSE(w.isVisible());
  // The name is read back from the table to prove that the save reached the database.
  TIterator it = m_db.conn().select("select obj from obj where id = 5");
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(0), "Склад 2");
}
