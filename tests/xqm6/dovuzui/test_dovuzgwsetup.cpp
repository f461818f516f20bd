/*
 * Drives the gateway setup widget against a test database and a test PKI. Its message box,
 * confirmation, file picker and password store are replaced by lambdas that record into fixture
 * fields. A test sets picked before each browse(), then reads messages, questions and secrets to
 * see what the widget said, asked or stored. The tests check four things: a gateway added and
 * edited in the widget is what ReadDovuzGateways returns, unreadable files are refused both when
 * picked and at save, removal only marks a row deleted, and the form renders.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <map>

#include "bridgell/core/gatewaylist.h"
#include "tests/bridgell/testpki.h"
#include "tests/support/qtprint.h"
#include "tests/support/rendercheck.h"
#include "tests/support/testdb.h"
#include "xqm6/dovuzui/dovuzgwsetup.h"

namespace {

using Kind = TDovuzGWSetup::PathKind;

// Shared by the whole suite and created once in SetUpTestSuite, so rows persist between tests
// unless SetUp clears them.
TestDatabase* db = nullptr;
TTestPki* pki = nullptr;

class DovuzGWSetupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TestDatabase("xqm6dovuzgw");
    pki = new TTestPki;
  }
  static void TearDownTestSuite() {
    delete db;
    delete pki;
    db = nullptr;
    pki = nullptr;
  }
  // Each test starts from an empty dovuz_gateways table and an empty secret map, so every id and
  // row count below comes from that test alone.
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    ASSERT_TRUE(pki->ok()) << pki->error().toStdString();
    ASSERT_TRUE(db->conn().exec("delete from dovuz_gateways"));
    secrets.clear();
  }
  std::unique_ptr<TDovuzGWSetup> make() {
    TGatewaySecrets s;
    // An id that was never written reads as an empty string; the map is not changed by a read.
    s.read = [this](int id) { return secrets.count(id) ? secrets[id] : QString(); };
    s.write = [this](int id, const QString& p) {
      secrets[id] = p;
      return TResult();
    };
    auto w = std::make_unique<TDovuzGWSetup>(&db->conn(), s);
    // Messages are collected so tests can count refusals and look for the path in them; ask always
    // answers yes, so every confirmation goes ahead.
    w->message = [this](QMessageBox::Icon, const QString& t) { messages << t; };
    w->ask = [this](const QString& q) {
      questions << q;
      return true;
    };
    // The picker ignores the kind and title and returns whatever picked holds at that moment.
    w->pickFile = [this](Kind, const QString&) { return picked; };
    return w;
  }
  // Passwords keyed by gateway id, filled only through the writer passed to the widget.
  std::map<int, QString> secrets;
  QStringList messages, questions;
  QString picked;
};

TEST_F(DovuzGWSetupTest, AddedAndChangedGatewayIsWhatTheServiceReads) {
  auto w = make();
  // With an empty table nothing is selected, so the property group stays disabled until addNew().
  w->list();
  EXPECT_FALSE(w->properties()->isEnabled());
  w->addNew();
  EXPECT_EQ(w->nameEdit()->text(), "Новый ШПИ");
  EXPECT_EQ(w->hostEdit()->text(), "127.0.0.1");
  EXPECT_EQ(w->portEdit()->text(), "0");
  // Cancel is shown only while a new gateway is being added; a successful save hides it again.
  EXPECT_FALSE(w->cancelButton()->isHidden());
  w->nameEdit()->setText("Центр");
  w->hostEdit()->setText("gw.example");
  w->portEdit()->setText("8443");
  w->descrEdit()->setPlainText("Основной");
  // Each browse() takes its path from picked; on refusal the collected messages are printed.
  for (auto [kind, path] : {std::pair{Kind::Cert, pki->clientCert()}, {Kind::RootCert, pki->caCert()}, {Kind::Key, pki->clientKey()}}) {
    picked = path;
    ASSERT_TRUE(w->browse(kind)) << messages.join('\n').toStdString();
  }
  w->keyPasswordEdit()->setText("ключ-пароль");
  ASSERT_TRUE(w->save());
  ASSERT_EQ(w->gatewayList()->topLevelItemCount(), 1);
  // Column 2 shows host and port joined by a colon.
  EXPECT_EQ(w->gatewayList()->topLevelItem(0)->text(2), "gw.example:8443");
  EXPECT_TRUE(w->cancelButton()->isHidden());
  const int id = w->currentId();
  // The password was written through the secrets hook under the id the saved row received.
  EXPECT_EQ(secrets[id], "ключ-пароль");
  // The password lives in the secret store only: not in the table, not in the list.
  EXPECT_EQ(db->scalar("select count(*) from dovuz_gateways where concat_ws('|', name, host, description, cert, root_cert, `key`) like '%пароль%'"), 0);
  // Same check on every visible column of the list row.
  for (int c = 0; c < w->gatewayList()->columnCount(); ++c) EXPECT_FALSE(w->gatewayList()->topLevelItem(0)->text(c).contains("пароль"));

  w->portEdit()->setText("x");  // not a number: stored as 0
  w->nameEdit()->setText("Центр-2");
  // The second save updates the existing row rather than inserting, so the reader still returns
  // one gateway with the first id.
  ASSERT_TRUE(w->save());
  QVector<TDovuzGatewayInfo> rows;
  ASSERT_TRUE(ReadDovuzGateways(db->conn(), &rows));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].id, id);
  EXPECT_EQ(rows[0].name, "Центр-2");
  EXPECT_EQ(rows[0].host, "gw.example");
  EXPECT_EQ(rows[0].port, 0);
  // The three paths are stored exactly as picked.
  EXPECT_EQ(rows[0].cert, pki->clientCert());
  EXPECT_EQ(rows[0].root_cert, pki->caCert());
  EXPECT_EQ(rows[0].key, pki->clientKey());
}

TEST_F(DovuzGWSetupTest, UnreadableFilesAreRefusedWhenPicked) {
  QTemporaryDir dir;
  const QString junk = dir.filePath("junk.crt");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a certificate");
  }
  const QString locked = dir.filePath("locked.crt");
  ASSERT_TRUE(QFile::copy(pki->clientCert(), locked));
  // With every permission cleared, an ordinary user can no longer open the copy but root still
  // can; the next line measures this, and that case's expected result follows it.
  QFile::setPermissions(locked, QFileDevice::Permissions());
  const bool rootReadsAnything = QFile(locked).open(QIODevice::ReadOnly);
  struct Case {
    Kind kind;
    QString path;
    bool accepted;
  };
  // An accepted path fills the matching edit and gives no message; a refused one leaves the edit
  // empty and gives exactly one message, which names the path.
  const Case kCases[] = {
      {Kind::Cert, pki->clientCert(), true},
      {Kind::RootCert, pki->caCert(), true},
      {Kind::Key, pki->clientKey(), true},
      {Kind::Cert, junk, false},
      {Kind::Cert, dir.filePath("missing.crt"), false},
      {Kind::Cert, dir.path(), false},
      {Kind::Key, pki->clientCert(), false},  // a certificate is no key
      {Kind::Cert, locked, rootReadsAnything},
  };
  auto w = make();
  w->addNew();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path.toStdString());
    messages.clear();
    // The edit is emptied first, so a refusal shows up as empty text rather than the previous
    // case's path.
    w->pathEdit(c.kind)->clear();
    picked = c.path;
    EXPECT_EQ(w->browse(c.kind), c.accepted);
    EXPECT_EQ(w->pathEdit(c.kind)->text(), c.accepted ? c.path : QString());
    EXPECT_EQ(messages.size(), c.accepted ? 0 : 1);
    if (!c.accepted && !messages.isEmpty()) EXPECT_TRUE(messages[0].contains(c.path));
  }
  // A bad path typed by hand is refused at save and nothing is written.
  w->pathEdit(Kind::Cert)->setText(junk);
  EXPECT_FALSE(w->save());
  EXPECT_EQ(db->scalar("select count(*) from dovuz_gateways"), 0);
}

TEST_F(DovuzGWSetupTest, RemovedGatewayStaysInTheTableButIsNotListed) {
  // Names are in reverse of id order, so ordering by name puts id 5 first.
  ASSERT_TRUE(db->conn().exec("insert into dovuz_gateways (id, name, host, port) values (4, 'Б', 'b', 1), (5, 'А', 'a', 2)"));
  auto w = make();
  w->list();
  ASSERT_EQ(w->gatewayList()->topLevelItemCount(), 2);
  EXPECT_EQ(w->currentId(), 5);  // first by name
  EXPECT_EQ(w->hostEdit()->text(), "a");
  // Row 1 is the second row by name, which is id 4.
  w->selectRow(1);
  EXPECT_EQ(w->currentId(), 4);
  ASSERT_TRUE(w->removeSelected());
  // The single confirmation quotes the selected gateway's name.
  EXPECT_EQ(questions, QStringList{"Вы подтверждаете удаления шлюза \"Б\"?"});
  // Removal sets deleted to 1 and keeps the row; the list then drops it, selection falls back to
  // id 5, and ReadDovuzGateways skips it as well.
  EXPECT_EQ(db->scalar("select deleted from dovuz_gateways where id = 4"), 1);
  ASSERT_EQ(w->gatewayList()->topLevelItemCount(), 1);
  EXPECT_EQ(w->currentId(), 5);
  QVector<TDovuzGatewayInfo> rows;
  ASSERT_TRUE(ReadDovuzGateways(db->conn(), &rows));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].id, 5);
  // "Отмена" after "Добавить ШПИ" writes nothing.
  w->addNew();
  w->cancel();
  EXPECT_FALSE(w->adding());
  // Two rows remain, deleted id 4 and id 5, so the cancelled add inserted nothing.
  EXPECT_EQ(db->scalar("select count(*) from dovuz_gateways"), 2);
}

TEST_F(DovuzGWSetupTest, RendersTheListAndEveryField) {
  // One row with the name, host, port and description columns filled.
  ASSERT_TRUE(db->conn().exec("insert into dovuz_gateways (name, host, port, description) values ('Центр', 'gw', 443, 'Основной')"));
  auto w = make();
  // The names passed are those of the list, the property group, every edit field and the three
  // buttons.
  CheckRendered(w.get(), "dovuzgwsetup.png",
                {"lvGW", "gbGWProp", "teName", "teHost", "tePort", "teDescr", "teCert", "teRootCert", "teKey", "teKeyPassword",
                 "btnSave", "btnDelSelected", "btnNew"});
}

}  // namespace
