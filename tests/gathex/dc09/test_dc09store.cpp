// The accounts table as the console edits it through its definition file and as the receiver
// reads it.
#include <gtest/gtest.h>

#include "gathex/dc09/dc09store.h"
#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"
#include "tests/support/resultcheck.h"
#include "xqm6/core/queryassembly.h"
#include "xqm6/core/tabledef.h"

namespace {

const QString kKey128 = "2B7E151628AED2A6ABF7158809CF4F3C";
const QString kKey256 = "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4";

TDc09Header headerOf(const QByteArray& account, int receiver, int line) {
  TDc09Header h;
  h.account = account;
  h.hasReceiver = receiver > 0;
  h.receiver = receiver;
  h.line = line;
  return h;
}

std::optional<TDc09Account> lookUp(TDBConnection& conn, const TDc09Header& h) {
  std::optional<TDc09Account> a;
  TDBTransaction tr(conn);
  EXPECT_TRUE(LockDc09Account(conn, h, &a)) << conn.lastError().toStdString();
  return a;
}

}  // namespace

TEST(Dc09Store, TheConsoleDefinitionEditsWhatTheReceiverReads) {
  TestDatabase db("dc09store");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  TTableDef def;
  ASSERT_TRUE(Succeeded(LoadTableDef(QStringLiteral(GX_INSTALL_DIR "/options"), QStringLiteral("Счета SIA DC-09"), &def)));
  TQueryTexts q;
  ASSERT_TRUE(Succeeded(AssembleQuery(def, TQueryUser{}, &q)));

  // As a table window sends a new row: empty cells are no value.
  TSqlParams row{{"id", 1},           {"account", " abc12 "}, {"receiver", QVariant()}, {"line", 2},
                 {"id_obj", 1234},    {"aes_key", kKey128},   {"encrypted", 1},         {"supervision", QVariant()},
                 {"comment", "hall"}, {"obj", QVariant()},    {"d_online", QVariant()}, {"sv_alarm", QVariant()}};
  ASSERT_TRUE(db.conn().exec(q.insert, row)) << db.conn().lastError().toStdString();
  TIterator it = db.conn().select(q.select);
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString("account"), "ABC12");
  EXPECT_EQ(it.getInt("receiver", -1), 0);
  EXPECT_EQ(it.getInt("supervision", -1), 0);

  std::optional<TDc09Account> a = lookUp(db.conn(), headerOf("ABC12", 0, 2));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->objectId, 1234);
  EXPECT_EQ(a->crypto.key.bits(), 128);
  EXPECT_TRUE(a->crypto.encryptionRequired);
  EXPECT_EQ(a->lastSequence, -1);
  EXPECT_FALSE(lookUp(db.conn(), headerOf("ABC12", 1, 2)));  // another receiver
  EXPECT_FALSE(lookUp(db.conn(), headerOf("ABC12", 0, 3)));  // another line
  EXPECT_FALSE(lookUp(db.conn(), headerOf("ABC1", 0, 2)));

  // One account on one receiver and line only once.
  row["id"] = 2;
  EXPECT_FALSE(db.conn().exec(q.insert, row));
  row["receiver"] = 5;
  EXPECT_TRUE(db.conn().exec(q.insert, row)) << db.conn().lastError().toStdString();

  row["id"] = 1;
  row["receiver"] = 0;
  row["aes_key"] = kKey256;
  row["encrypted"] = 0;
  row["supervision"] = 90;
  ASSERT_TRUE(db.conn().exec(q.update, row)) << db.conn().lastError().toStdString();
  a = lookUp(db.conn(), headerOf("ABC12", 0, 2));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->crypto.key.bits(), 256);
  EXPECT_FALSE(a->crypto.encryptionRequired);
  EXPECT_EQ(a->supervisionSec, 90);

  // A key that is no key is reported without the text itself, and the account has no key.
  row["aes_key"] = "not-a-key-" + kKey128;
  ASSERT_TRUE(db.conn().exec(q.update, row));
  a = lookUp(db.conn(), headerOf("ABC12", 0, 2));
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->crypto.key.valid());
  EXPECT_FALSE(a->keyProblem.isEmpty());
  EXPECT_FALSE(a->keyProblem.contains(kKey128));
}
