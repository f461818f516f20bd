#include <QDateTime>

#include "gathex/periodic/arccopy.h"
#include "tests/gathex/intake/intakefixture.h"

namespace {

class ArcCopyDb : public IntakeFixture {
 protected:
  void TearDown() override {
    exec("drop trigger if exists arc_copy_fails");
    exec("drop trigger if exists sgn_delete_fails");
  }
  // Events with ids first..last in sgn (object 1234, message 1303 so that no state changes).
  void fillSgn(int first, int last) {
    exec(QStringLiteral("insert into sgn (id, id_mes, id_obj, razdel, zona, str1, areset1, areset2) "
                        "select seq, 1303, 1234, 1, seq mod 7, concat('e', seq), '2015-06-07 08:09:10', "
                        "'1999-01-01' from seq_%1_to_%2")
             .arg(first).arg(last).toUtf8().constData());
  }
  // The archive already holds events first..last, as an earlier run would have left it.
  void fillArc(int first, int last) {
    exec(QStringLiteral("insert into arc (id_sgn, id_mes, id_obj) select seq, 1303, 1234 from seq_%1_to_%2")
             .arg(first).arg(last).toUtf8().constData());
  }
  qint64 sgnMin() { return scalar("select min(id) from sgn"); }
  qint64 sgnCount() { return scalar("select count(*) from sgn"); }
  // Every event 1..n is in arc exactly once.
  void expectArchivedOnce(int first, int last) {
    EXPECT_EQ(scalar("select count(*) from arc where id_sgn is not null"), last - first + 1);
    EXPECT_EQ(scalar("select count(distinct id_sgn) from arc"), last - first + 1);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select min(id_sgn) from arc")), first);
    EXPECT_EQ(m_db.scalar(QStringLiteral("select max(id_sgn) from arc")), last);
  }
};

TEST_F(ArcCopyDb, FirstPassOfAnEmptyArchiveCopiesEverythingAndDeletesNothing) {
  fillSgn(1, 50);
  TArcCopy arc(m_db.conn(), log());
  ASSERT_TRUE(arc.pass());
  EXPECT_FALSE(arc.firstPass());
  EXPECT_EQ(arc.lastCopied(), 50);
  EXPECT_EQ(sgnCount(), 50);
  expectArchivedOnce(1, 50);
  // Columns come across, the reset times below 2001 become 2010-01-01.
  EXPECT_EQ(scalar("select count(*) from arc a join sgn s on s.id=a.id_sgn where a.str1=s.str1 and "
                   "a.zona=s.zona and a.areset1='2015-06-07 08:09:10' and a.areset2='2010-01-01' and "
                   "a.areset3='2010-01-01'"),
            50);
  // Nothing new: the next pass copies nothing.
  ASSERT_TRUE(arc.pass());
  expectArchivedOnce(1, 50);
}

TEST_F(ArcCopyDb, FullTableAlreadyCopiedIsOnlyTrimmed) {
  fillSgn(1001, 2200);
  fillArc(1001, 2200);
  TArcCopy arc(m_db.conn(), log());
  ASSERT_TRUE(arc.pass());
  EXPECT_EQ(arc.lastCopied(), 2200);
  EXPECT_EQ(sgnMin(), 1302);
  EXPECT_EQ(sgnCount(), 899);
  ASSERT_TRUE(arc.pass());
  EXPECT_EQ(sgnCount(), 899);
  expectArchivedOnce(1001, 2200);
}

TEST_F(ArcCopyDb, FullTablePartlyCopiedCopiesBeforeTrimming) {
  fillSgn(1001, 2200);
  fillArc(1001, 1200);
  TArcCopy arc(m_db.conn(), log());
  ASSERT_TRUE(arc.pass());
  EXPECT_EQ(arc.lastCopied(), 1301);
  EXPECT_EQ(sgnMin(), 1302);
  expectArchivedOnce(1001, 1301);
  // Below the limit now: the rest follows in the next pass and stays in sgn.
  ASSERT_TRUE(arc.pass());
  EXPECT_EQ(arc.lastCopied(), 2200);
  EXPECT_EQ(sgnCount(), 899);
  expectArchivedOnce(1001, 2200);
}

TEST_F(ArcCopyDb, FailedPassesLeaveNoDuplicatesAndLoseNothing) {
  fillSgn(1, 1200);
  TArcCopy arc(m_db.conn(), log());
  // The archive refuses one event in the middle of the copy: the pass fails as a whole.
  ASSERT_TRUE(exec("create trigger arc_copy_fails before insert on arc for each row "
                   "if new.id_sgn = 150 then signal sqlstate '45000' set message_text = 'disk full'; "
                   "end if"));
  EXPECT_FALSE(arc.pass());
  EXPECT_TRUE(arc.firstPass());
  EXPECT_EQ(scalar("select count(*) from arc"), 0);
  EXPECT_EQ(sgnCount(), 1200);
  ASSERT_TRUE(exec("drop trigger arc_copy_fails"));

  // Now the copy goes in but the trim fails after it, as if the process died in between.
  ASSERT_TRUE(exec("create trigger sgn_delete_fails before delete on sgn for each row "
                   "signal sqlstate '45000' set message_text = 'killed'"));
  EXPECT_FALSE(arc.pass());
  EXPECT_EQ(scalar("select count(*) from arc"), 0);
  EXPECT_EQ(sgnCount(), 1200);
  ASSERT_TRUE(exec("drop trigger sgn_delete_fails"));

  // Good passes: every event exactly once, sgn trimmed to its newest events.
  ASSERT_TRUE(arc.pass());
  ASSERT_TRUE(arc.pass());
  expectArchivedOnce(1, 1200);
  EXPECT_EQ(sgnMin(), 302);
  EXPECT_EQ(sgnCount(), 899);
}

TEST_F(ArcCopyDb, EventCommittedLateBelowTheLastCopiedIdIsStillArchived) {
  fillSgn(1, 10);
  fillSgn(12, 20);
  TArcCopy arc(m_db.conn(), log());
  ASSERT_TRUE(arc.pass());
  EXPECT_EQ(arc.lastCopied(), 20);
  // Id 11 was taken by a channel whose insert committed only now.
  fillSgn(11, 11);
  fillSgn(21, 21);
  ASSERT_TRUE(arc.pass());
  expectArchivedOnce(1, 21);
}

TEST_F(ArcCopyDb, ArchiveResumesFromItsHighestEventAfterARestart) {
  fillSgn(1, 30);
  {
    TArcCopy arc(m_db.conn(), log());
    ASSERT_TRUE(arc.pass());
  }
  fillSgn(31, 40);
  TArcCopy restarted(m_db.conn(), log());
  ASSERT_TRUE(restarted.pass());
  EXPECT_EQ(restarted.lastCopied(), 40);
  expectArchivedOnce(1, 40);
}

}  // namespace
