/*
 * Runs the zone and consumer helpers of a substation against a shared test database: next free
 * numbers, adding, renaming and renumbering zones, and reading the zone signs and institution
 * names. SetUp refills zon before every test, so each test starts with object 5 holding zones 1
 * and 4 and object 6 holding zone 9. The zones() helper reads an object's zones back in key order
 * as text, which is what most checks compare against.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/support/testdb.h"
#include "xqm6/substation/consumerzones.h"

namespace {

// Created once for the whole suite and deleted in TearDownTestSuite, so every test shares one
// connection.
TestDatabase* db = nullptr;

class ConsumerZonesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6consumerzones"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    // Empties both tables before reseeding, so rows one test adds cannot reach the next.
    for (const char* t : {"zon", "dts_info"}) ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    ASSERT_TRUE(c.exec("insert into zon (id_obj, id_key, zon, i1, id_pic) values (5, 1, 'Выход', 3, 0), (5, 4, 'Школа', 9, 22),"
                       "(6, 9, 'Чужая', 9, 22)"));
  }
  // "key:name:sign:picture" of the object's zones in number order.
  QStringList zones(int objectId) {
    QStringList out;
    // A null sign shows as -1, so a missing i1 cannot pass as 0.
    TIterator it = db->conn().select("select id_key, zon, coalesce(i1, -1), id_pic from zon where id_obj = :o order by id_key",
                                     {{"o", objectId}});
    while (it.next())
      out << QStringLiteral("%1:%2:%3:%4").arg(it.getInt(0)).arg(it.getString(1)).arg(it.getInt(2)).arg(it.getInt(3));
    return out;
  }
};

TEST_F(ConsumerZonesTest, NextNumbersAndANewConsumerZone) {
  int next = 0;
  // The next zone is the highest key plus one: object 5 has up to 4, giving 5, and object 7 has
  // none, giving 1.
  ASSERT_TRUE(NextZoneNumber(db->conn(), 5, &next));
  EXPECT_EQ(next, 5);
  ASSERT_TRUE(NextZoneNumber(db->conn(), 7, &next));
  EXPECT_EQ(next, 1);
  ASSERT_TRUE(db->conn().exec("insert into dts_info (id_obj, zone_num, num) values (5, 4, 3)"));
  // Consumer numbers come from dts_info.num the same way: 3 gives 4, and no rows give 1.
  ASSERT_TRUE(NextConsumerNumber(db->conn(), 5, &next));
  EXPECT_EQ(next, 4);
  ASSERT_TRUE(NextConsumerNumber(db->conn(), 6, &next));
  EXPECT_EQ(next, 1);
  // A blank name is replaced by "Зона охраны № 5". Every new zone gets sign 9 and picture 22, and
  // a name with quotes is stored exactly as written.
  ASSERT_TRUE(AddConsumerZone(db->conn(), 5, 5, "  "));
  ASSERT_TRUE(AddConsumerZone(db->conn(), 5, 6, "Детсад'); drop table zon; --"));
  EXPECT_EQ(zones(5), (QStringList{"1:Выход:3:0", "4:Школа:9:22", "5:Зона охраны № 5:9:22",
                                   "6:Детсад'); drop table zon; --:9:22"}));
  // The new zones leave s1 null.
  EXPECT_EQ(db->scalar("select count(*) from zon where id_obj = 5 and s1 is not null"), 0);
}

TEST_F(ConsumerZonesTest, RenumberingOntoAnExistingZoneKeepsItAndMarksIt) {
  TRenumberOutcome done;
  // Key 1 already exists, so it is kept and given sign 9 while its picture 0 stays, and zone 4 is
  // removed.
  ASSERT_TRUE(RenumberConsumerZone(db->conn(), 5, 4, 1, "Школа", &done));
  EXPECT_TRUE(done.reusedExisting);
  EXPECT_EQ(done.message, "Уже существующая зона №1 теперь связана с измененным потребителем, а зона №4 удалена.");
  EXPECT_EQ(zones(5), QStringList{"1:Выход:9:0"});
  EXPECT_EQ(zones(6), QStringList{"9:Чужая:9:22"});  // another object's zones are not touched
}

TEST_F(ConsumerZonesTest, RenumberingOntoAFreeNumberCreatesTheZone) {
  TRenumberOutcome done;
  // Key 9 is free, so it is created with the new name, sign 9 and picture 22, and zone 4 is
  // removed.
  ASSERT_TRUE(RenumberConsumerZone(db->conn(), 5, 4, 9, "Школа №2", &done));
  EXPECT_FALSE(done.reusedExisting);
  EXPECT_EQ(done.message, "Для измененного потребителя создана новая зона №9, а зона №4 удалена.");
  EXPECT_EQ(zones(5), (QStringList{"1:Выход:3:0", "9:Школа №2:9:22"}));
  // Renumbering a zone onto its own number changes nothing and leaves the message empty.
  ASSERT_TRUE(RenumberConsumerZone(db->conn(), 5, 9, 9, "x", &done));
  EXPECT_TRUE(done.message.isEmpty());
  EXPECT_EQ(zones(5), (QStringList{"1:Выход:3:0", "9:Школа №2:9:22"}));
}

// A failing second step leaves the first undone: the old zone is not lost.
TEST_F(ConsumerZonesTest, RenumberingIsAllOrNothing) {
  TDBConnection& c = db->conn();
  ASSERT_TRUE(c.exec("drop trigger if exists zon_refuse"));
  // The trigger refuses only key 13, so the delete of zone 4 succeeds but the insert that follows
  // fails.
  ASSERT_TRUE(c.exec("create trigger zon_refuse before insert on zon for each row "
                     "begin if new.id_key = 13 then signal sqlstate '45000' set message_text = 'refused'; end if; end"));
  TRenumberOutcome done;
  EXPECT_FALSE(RenumberConsumerZone(c, 5, 4, 13, "Школа", &done));
  ASSERT_TRUE(c.exec("drop trigger zon_refuse"));
  EXPECT_EQ(zones(5), (QStringList{"1:Выход:3:0", "4:Школа:9:22"}));
}

TEST_F(ConsumerZonesTest, RenameZoneSignsAndInstitutions) {
  // Renaming touches only the name; the sign and picture stay 9 and 22.
  ASSERT_TRUE(RenameZone(db->conn(), 5, 4, "Школа №1"));
  EXPECT_EQ(zones(5).value(1), "4:Школа №1:9:22");
  bool exists = false;
  ASSERT_TRUE(ZoneExists(db->conn(), 5, 4, &exists));
  EXPECT_TRUE(exists);
  ASSERT_TRUE(ZoneExists(db->conn(), 5, 9, &exists));
  EXPECT_FALSE(exists);

  QList<QPair<int, QString>> signs;
  ASSERT_TRUE(ReadZoneSigns(db->conn(), &signs));
  QStringList names;
  for (const auto& s : signs) names << s.second;
  // The test expects these eight sign names in exactly this order.
  EXPECT_EQ(names, (QStringList{"Выход АВТ ТР1", "Выход АВТ ТР2", "Выход ВКЛ ТР1", "Выход ВКЛ ТР2", "Выход ТР1", "Выход ТР2",
                                "Охранная зона", "Пожарная зона"}));

  ASSERT_TRUE(db->conn().exec("insert into dts_info (id_obj, zone_num, inst) values (5, 1, 'Школа'), (5, 2, ''),"
                              "(5, 3, null), (6, 1, 'Больница'), (6, 2, 'Школа')"));
  QStringList inst;
  ASSERT_TRUE(ReadInstitutions(db->conn(), &inst));
  // Empty and null names are dropped, "Школа" from two objects appears once, and the list comes
  // back sorted.
  EXPECT_EQ(inst, (QStringList{"Больница", "Школа"}));
}

}  // namespace
