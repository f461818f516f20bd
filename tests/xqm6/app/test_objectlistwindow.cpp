/*
 * Tests the guarded-objects list window and its dialogs over a shared test database. SetUp resets
 * it to three objects: object 2 owns a zone and a person, and object 3 owns two events, an archive
 * row and a command. The window's message and ask hooks are replaced, so texts are collected and
 * each question is answered with the fixture's answer field. The tests cover number proposal and
 * checking, creating, copying and deleting objects, copying owners, search, and editing a card
 * from the list.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "tests/support/qtprint.h"
#include "tests/support/testdb.h"
#include "xqm6/app/copyownersdialog.h"
#include "xqm6/app/newobjectdialog.h"
#include "xqm6/app/objectlistwindow.h"
#include "xqm6/app/session.h"
#include "xqm6/card/objectcardpages.h"
#include "xqm6/feedui/objcard.h"
#include "xqm6/widgets/defgrid.h"

namespace {

// Created once per suite and shared by its tests; SetUp rebuilds the rows they use.
TestDatabase* db = nullptr;

class ObjectListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6objlist"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    // Rows with ids -1 and 9999 survive every reset; the number dialog refuses 9999 as a code.
    ASSERT_TRUE(c.exec("delete from obj where id <> -1 and id <> 9999"));
    for (const char* t : {"sgn", "arc", "zon", "ppl", "cmdout"}) ASSERT_TRUE(c.exec(QString("delete from ") + t));
    ASSERT_TRUE(c.exec("insert into obj (id, obj, s3) values (1, 'Склад', 'Ленина'), (2, 'Офис', 'Мира'), (3, 'Гараж', 'Ленина')"));
    ASSERT_TRUE(c.exec("insert into zon (id_obj, id_key, zon) values (2, 1, 'Дверь')"));
    ASSERT_TRUE(c.exec("insert into ppl (id_obj, id_key, ppl) values (2, 1, 'Петров')"));
    ASSERT_TRUE(c.exec("insert into sgn (id_obj) values (3), (3)"));
    ASSERT_TRUE(c.exec("insert into arc (id_obj) values (3)"));
    ASSERT_TRUE(c.exec("insert into cmdout (id_obj, cmd) values (3, 3)"));
    QDir().mkpath(m_dir.filePath("options"));
    const QDir src(QStringLiteral(GX_INSTALL_DIR "/options"));
    for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), m_dir.filePath("options/" + f));
    TXqmSession& s = Session();
    s.appDir = m_dir.path();
    s.user = TXqmUser{};
    // The session user gets admin and ctrl set, and socMode 0 gives the object wording the titles
    // are checked against.
    s.user.admin = true;
    s.user.ctrl = true;
    s.config.socMode = 0;
    ASSERT_TRUE(s.conn.MyConnectDB(db->params())) << s.conn.lastError().toStdString();
  }
  void TearDown() override { Session().conn.close(); }

  // Builds a window with its hooks wired to this fixture and fills it. A failed fill is a
  // non-fatal expectation, so the test goes on with whatever was loaded.
  std::unique_ptr<Tform_object> window() {
    auto w = std::make_unique<Tform_object>();
    w->message = [this](QMessageBox::Icon, const QString& t) { messages << t; };
    w->ask = [this](const QString& q) {
      questions << q;
      return answer;
    };
    EXPECT_TRUE(w->fill());
    return w;
  }
  // Reads the id column of every grid row, in model order.
  QList<int> listed(Tform_object& w) {
    QList<int> ids;
    for (int r = 0; r < w.grid()->model()->rowCount(); ++r) ids << w.grid()->model()->value(r, "id").toInt();
    return ids;
  }

  QTemporaryDir m_dir;
  QStringList messages;
  QStringList questions;
  bool answer = true;
};

}  // namespace

TEST_F(ObjectListTest, TheDialogProposesAndRefusesNumbers) {
  TNewObjectDialog dlg(&Session().conn);
  QStringList said;
  dlg.message = [&](const QString& t) { said << t; };
  EXPECT_EQ(dlg.windowTitle(), "Добавление нового объекта");
  // The proposed number is shown zero-padded to four digits: 0004 for 4.
  EXPECT_EQ(dlg.numberEdit()->text(), "0004");
  struct Case {
    QString typed;
    bool accepted;
    QString said;
  };
  // 9999 and 0 are refused as codes, 2 is refused as already taken, and 0004 is accepted; on
  // refusal the typed text is left selected for retyping.
  const Case kCases[] = {
      {"9999", false, "Пожалуйста проверьте введенный код объекта: 9999"},
      {"0", false, "Пожалуйста проверьте введенный код объекта: 0"},
      {"2", false, "Объект с кодом \"2\" уже существует в базе, поожалуйста выберите другой код."},
      {"0004", true, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed.toStdString());
    said.clear();
    dlg.numberEdit()->setText(c.typed);
    EXPECT_EQ(dlg.tryAccept(), c.accepted);
    EXPECT_EQ(said.value(0), c.said);
    if (!c.accepted) EXPECT_EQ(dlg.numberEdit()->selectedText(), c.typed);
  }
  // The accepted text 0004 reads back as the number 4.
  EXPECT_EQ(dlg.number(), 4);
}

TEST_F(ObjectListTest, AddCopyAndDelete) {
  auto w = window();
  EXPECT_EQ(w->windowTitle(), "Охраняемые объекты");
  EXPECT_EQ(listed(*w), (QList<int>{1, 2, 3}));

  ASSERT_TRUE(w->createObject(4));
  EXPECT_EQ(listed(*w), (QList<int>{1, 2, 3, 4}));
  EXPECT_EQ(w->currentObjectId(), 4);
  EXPECT_EQ(db->scalar("select count(*) from obj where id = 4 and obj = 'Новый объект №4'"), 1);
  // A second create with the same number fails and says why.
  EXPECT_FALSE(w->createObject(4));
  EXPECT_EQ(messages.value(0), "Объект с таким номером уже существует!");

  ASSERT_TRUE(w->selectObject(2));
  // Copying object 2's card to 12 brings its zone and person along and moves the selection to the
  // copy.
  ASSERT_TRUE(w->copyCardTo(12));
  EXPECT_EQ(w->currentObjectId(), 12);
  EXPECT_EQ(db->scalar("select count(*) from zon where id_obj = 12"), 1);
  EXPECT_EQ(db->scalar("select count(*) from ppl where id_obj = 12"), 1);

  // Deleting asks twice and takes the events and commands with it.
  ASSERT_TRUE(w->selectObject(3));
  // With true the window asks two questions in this order, and the fixture answers yes to both.
  ASSERT_TRUE(w->deleteObject(true));
  EXPECT_EQ(questions, (QStringList{"Удалить?", "Вы уверены, что хотите удалить объект и всю статистику по нему?"}));
  EXPECT_FALSE(listed(*w).contains(3));
  for (const char* t : {"sgn", "arc", "cmdout", "obj"})
    EXPECT_EQ(db->scalar(QString("select count(*) from %1 where %2 = 3").arg(t, QString(t) == "obj" ? "id" : "id_obj")), 0) << t;

  // A failure keeps the row and tells why.
  ASSERT_TRUE(db->conn().exec("create trigger refuse_arc before delete on arc for each row "
                              "signal sqlstate '45000' set message_text = 'archive locked'"));
  ASSERT_TRUE(db->conn().exec("insert into arc (id_obj) values (1)"));
  ASSERT_TRUE(w->selectObject(1));
  messages.clear();
  const bool deleted = w->deleteObject(false);
  ASSERT_TRUE(db->conn().exec("drop trigger refuse_arc"));
  EXPECT_FALSE(deleted);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Ошибка удаления объекта: ")) << messages[0].toStdString();
  EXPECT_TRUE(listed(*w).contains(1));

  // Answering no deletes nothing.
  answer = false;
  // A declined question deletes nothing.
  EXPECT_FALSE(w->deleteObject(true));
  EXPECT_TRUE(listed(*w).contains(1));
}

TEST_F(ObjectListTest, CopyOwnersDialog) {
  TCopyOwnersDialog dlg(&Session().conn);
  QStringList said;
  dlg.message = [&](const QString& t) { said << t; };
  // Source entries read "id: name".
  EXPECT_EQ(dlg.sourceBox()->count(), 3);
  EXPECT_EQ(dlg.sourceBox()->itemText(1), "2: Офис");
  // copy refuses first for lack of a source, then for lack of a destination, each time with its
  // own message. With both chosen, object 2's person is copied to object 1.
  EXPECT_FALSE(dlg.copy());
  dlg.sourceBox()->setCurrentIndex(1);
  EXPECT_FALSE(dlg.copy());
  dlg.destinationBox()->setCurrentIndex(0);
  EXPECT_TRUE(dlg.copy());
  EXPECT_EQ(said, (QStringList{"Ошибка! Нужно выбрать карточку для копирования!", "Ошибка! Нужно выбрать карточку приемник!"}));
  EXPECT_EQ(db->scalar("select count(*) from ppl where id_obj = 1 and ppl = 'Петров'"), 1);
}

TEST_F(ObjectListTest, SearchFindsByEachKindWithTheTextAsAValue) {
  auto w = window();
  struct Case {
    int kind;
    QString text;
    QStringList want;
  };
  // Kinds 0, 1, 2 and 5 match by id, object name, person and the s3 column. Matching ignores case
  // and needs no whole word. Text that looks like SQL or a wildcard, and empty text, match
  // nothing.
  const Case kCases[] = {
      {0, "2", {"2"}},
      {1, "СКЛ", {"1"}},
      {2, "петр", {"2"}},
      {5, "ленина", {"1", "3"}},
      {1, "' or '1'='1", {}},
      {1, "%", {}},
      {1, "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text.toStdString());
    ASSERT_TRUE(w->search(c.kind, c.text));
    QStringList got;
    // Results are sorted before the comparison, since their order is not pinned.
    for (int r = 0; r < w->searchResults()->rowCount(); ++r) got << w->searchResults()->item(r, 0)->text();
    got.sort();
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(ObjectListTest, CardsFromTheListAreEditableAndSavingRefreshesIt) {
  auto w = window();
  ASSERT_TRUE(w->selectObject(2));
  Tform_obj* card = w->openCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->windowTitle(), "Карточка объекта");
  EXPECT_FALSE(card->saveCloseButton()->isHidden());
  auto* name = card->findChild<QLineEdit*>("ed_obj");
  ASSERT_NE(name, nullptr);
  name->setText("Офис на Мира");
  // setText does not emit textEdited, so the signal is emitted by hand, as typing would.
  emit name->textEdited(name->text());
  ASSERT_TRUE(card->saveAndClose());
  // After saving, the list's current row shows the new name, read back from the model.
  const int r = w->grid()->currentRowIndex();
  EXPECT_EQ(w->grid()->model()->value(r, "obj").toString(), "Офис на Мира");
}
