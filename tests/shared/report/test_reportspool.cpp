// The rows a two-pass report keeps between its passes come back exactly as they went in.
#include <gtest/gtest.h>

#include "shared/report/reportspool.h"

namespace {

TEST(ReportRowSpool, RowsComeBackAsWritten) {
  const QByteArray big(3 * 1024 * 1024 + 7, 'x');  // longer than the file is read at a time
  std::vector<TDBRow> rows = {
      {QByteArray("1"), std::nullopt, QByteArray("Тревога")},
      {QByteArray(), QByteArray("a\0b", 3), std::nullopt},
      {big, QByteArray("после"), QByteArray("2024-03-05 10:00:00")},
  };
  for (int i = 0; i < 20000; ++i) rows.push_back({QByteArray::number(i), std::nullopt, QByteArray(i % 50, 'z')});
  TReportRowSpool spool;
  ASSERT_TRUE(spool.open()) << spool.error().toStdString();
  for (const TDBRow& r : rows) ASSERT_TRUE(spool.write(r));
  EXPECT_EQ(spool.rows(), qint64(rows.size()));
  ASSERT_TRUE(spool.rewind()) << spool.error().toStdString();
  TDBRow row(3);
  size_t n = 0;
  while (spool.read(&row)) {
    ASSERT_LT(n, rows.size());
    ASSERT_EQ(row, rows[n]) << "row " << n;
    ++n;
  }
  EXPECT_EQ(n, rows.size());
  EXPECT_TRUE(spool.error().isEmpty()) << spool.error().toStdString();
  // Read again from the start: the same rows, none added by the reading.
  ASSERT_TRUE(spool.rewind());
  n = 0;
  while (spool.read(&row)) ASSERT_EQ(row, rows[n++]);
  EXPECT_EQ(n, rows.size());
  EXPECT_FALSE(spool.write(rows[0]));
}

}  // namespace
