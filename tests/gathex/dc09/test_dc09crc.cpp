#include <gtest/gtest.h>

#include "gathex/dc09/dc09crc.h"

TEST(Dc09Crc, KnownValues) {
  struct Case {
    QByteArray data;
    quint16 crc;
    QByteArray text;
  };
  const Case kCases[] = {
      {"123456789", 0xBB3D, "BB3D"},  // the check value of this CRC
      {"", 0x0000, "0000"},
      {"A", 0x30C0, "30C0"},
      // Bodies of whole frames (the CRC field as the frames carry it).
      {"\"ADM-CID\"0009L0#1234[#1234|1131 01 015]_15:22:01,12-03-2024", 0x73C0, "73C0"},
      {"\"NULL\"0000R0L0#1234[]_20:00:00,01-01-2024", 0x0C68, "0C68"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.data.toStdString());
    EXPECT_EQ(Dc09Crc(c.data), c.crc);
    EXPECT_EQ(Dc09CrcText(c.data), c.text);
  }
}
