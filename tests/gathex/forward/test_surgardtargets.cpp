/*
 * Checks how Surgard forwarding targets are read from and written to an INI file. Section names
 * become target numbers, and a name that is not a number falls back to one taken from the time.
 * Missing or invalid keys take their defaults, and a written target reads back unchanged. The last
 * delivered id can be updated on its own, and a section can be erased. The config locker creates
 * the file, while a write into a missing directory reports failure.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "gathex/forward/surgardtargets.h"
#include "shared/ini/inifile.h"

TEST(SurgardTargets, SectionNamesGiveTargetNumbers) {
  const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0, 600));
  // The fallback is computed as if the local time were UTC: 10:00:00.600 truncates to 10:00:00,
  // and the number expected is one second later.
  const qint64 nowSeconds = QDateTime(now.date(), now.time(), Qt::UTC).toSecsSinceEpoch() + 1;  // rounded
  struct Case {
    const char* section;
    qint64 number;
  };
  // Surrounding spaces are ignored, while text and an empty name both get the time-based number.
  const Case kCases[] = {{"17", 17}, {" 42 ", 42}, {"abc", nowSeconds}, {"", nowSeconds}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(SurgardTargetNumber(QString::fromLatin1(c.section), now), c.number);
  }
}

TEST(SurgardTargets, MissingKeysTakeTheDefaultsAndValuesRoundTrip) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tcp_surgard.ini");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Section 5 has a port that is not a number and a zero ack timeout; section abc has only a
    // name, so its number comes from the clock.
    f.write("[5]\nenabled=1\nport=abc\nprotoAckTimeout=0\n[abc]\nname=x\n");
  }
  const QVector<TSurgardTarget> all = ReadSurgardTargets(path);
  ASSERT_EQ(all.size(), 2);
  const TSurgardTarget& t = all[0];
  EXPECT_TRUE(t.enabled);
  EXPECT_EQ(t.number, 5);
  EXPECT_EQ(t.name, QString::fromUtf8(kSurgardDefaultName));
  EXPECT_EQ(t.host, "127.0.0.1");
  EXPECT_EQ(t.port, 10003);           // not a number: the default
  EXPECT_EQ(t.reconnectDelay, 30);
  EXPECT_EQ(t.protoAckTimeout, 1);    // at least one second
  EXPECT_EQ(t.fields().format, "5");
  EXPECT_EQ(t.fields().receiver, "01");
  EXPECT_EQ(t.fields().unit, "1");
  EXPECT_EQ(t.fields().prefix, "18");
  EXPECT_GT(all[1].number, 1700000000);

  TSurgardTarget w = t;
  w.name = "Пульт 2";
  w.lastDeliveredID = 12345;
  ASSERT_TRUE(WriteSurgardTarget(path, w).ok());
  const TSurgardTarget r = ReadSurgardTarget(path, "5");
  EXPECT_EQ(r.values(), w.values());
  ASSERT_TRUE(WriteLastDeliveredId(path, "5", 99).ok());
  EXPECT_EQ(ReadSurgardTarget(path, "5").lastDeliveredID, 99);
  ASSERT_TRUE(EraseSurgardTarget(path, "5").ok());
  EXPECT_EQ(ReadSurgardTargets(path).size(), 1);
}

TEST(SurgardTargets, LockerCreatesTheFileAndReportsWriteFailures) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tcp_surgard.ini");
  {
    TConfigLocker cfg(path);
    EXPECT_TRUE(QFile::exists(path));
  }
  // The directory does not exist, so the file cannot be written.
  const TResult bad = WriteLastDeliveredId(dir.filePath("missing/tcp_surgard.ini"), "1", 5);
  EXPECT_FALSE(bad.ok());
}
