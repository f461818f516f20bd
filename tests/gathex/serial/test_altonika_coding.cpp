// The Altonika code table and the assumed receiver codings: every record survives its frame, and
// frames that are cut, altered or noise give the decoder's error codes.
#include <gtest/gtest.h>

#include "gathex/serial/altonikacoding.h"
#include "gathex/serial/altonikatable.h"

namespace {

// The pairs sit at the edges of runs, so codes inside a run map to consecutive results: 4 gives
// 110 and 12 gives 118, nine codes to nine values, and 13 starts again at 120. The runs need not
// rise: 150 gives 466 but 151 drops back to 411. Inputs of 0, 256 and -1 must all give -1.
TEST(AltonikaTable, RunsMapInOrderAndGapsHaveNoCode) {
  struct Case {
    int altonika;
    int contactId;
  };
  const Case kCases[] = {
      {0, -1},    {1, 100},   {3, 102},   {4, 110},   {12, 118},  {13, 120},  {19, 130},
      {36, 147},  {37, 150},  {46, 159},  {47, 161},  {49, 163},  {50, 200},  {56, 206},
      {57, 300},  {64, 307},  {65, 308},  {70, 313},  {71, 320},  {88, 339},  {89, 341},
      {92, 344},  {100, 357}, {101, 370}, {119, 389}, {120, 391}, {122, 393}, {123, 400},
      {132, 409}, {133, 441}, {134, 442}, {135, 450}, {150, 466}, {151, 411}, {156, 416},
      {157, 421}, {170, 434}, {171, 501}, {172, 520}, {179, 527}, {180, 531}, {181, 532},
      {182, 551}, {184, 553}, {185, 570}, {192, 577}, {193, 601}, {201, 609}, {202, 611},
      {207, 616}, {208, 621}, {219, 632}, {220, 641}, {221, 642}, {222, 651}, {225, 654},
      {226, 926}, {255, 955}, {256, -1},  {-1, -1},
  };
  for (const Case& c : kCases) {
    // Prints the input code with any failure, so a bad row in the table can be found.
    SCOPED_TRACE(c.altonika);
    EXPECT_EQ(AltonikaToContactId(c.altonika), c.contactId);
  }
}

TEST(AltonikaCoding, RecordsSurviveTheirFrames) {
  // A fixed time makes the poll command predictable: 2026-12-14 06:35:09 shows up below as
  // 261214063509, which is year, month, day, hour, minute and second at two digits each.
  const QDateTime now(QDate(2026, 12, 14), QTime(6, 35, 9));
  const auto rs201 = MakeRS201Decoder();
  const TRS201Record a{2, QChar('R'), 0xAB, 999, 0x130, 7, 0x3E7};
  TRS201Record a2;
  // decode returns 0 on success. ASSERT stops the test here so the field checks never read a
  // record that was not filled.
  ASSERT_EQ(rs201->decode(EncodeRS201Frame(a), now, a2), 0);
  EXPECT_EQ(a2.kind, 2);
  EXPECT_EQ(a2.mark, QChar('R'));
  EXPECT_EQ(a2.level, 0xAB);
  EXPECT_EQ(a2.object, 999);
  EXPECT_EQ(a2.eventCode, 0x130);
  EXPECT_EQ(a2.group, 7);
  EXPECT_EQ(a2.zone, 0x3E7);
  // The poll carries the time it was given, so the same now gives the same prefix.
  // IsRS201PollCommand must also recognise the station's own command.
  const QByteArray poll = rs201->pollCommand(now);
  EXPECT_TRUE(poll.startsWith("#P261214063509"));
  EXPECT_TRUE(IsRS201PollCommand(poll));

  const auto rs202 = MakeRS202BSDecoder();
  const TRS202BSRecord b{2, 3, 200, 0xFFFF, 255, 99, 1000, 17};
  TRS202BSRecord b2;
  // Only counter, object, code, zone and level are compared back. The object 0xFFFF and code 255
  // are the largest 16-bit and 8-bit values.
  ASSERT_EQ(rs202->decode(EncodeRS202BSFrame(b), now, b2), 0);
  EXPECT_EQ(b2.counter, 200);
  EXPECT_EQ(b2.object, 0xFFFF);
  EXPECT_EQ(b2.code, 255);
  EXPECT_EQ(b2.zone, 1000);
  EXPECT_EQ(b2.level, 17);

  const auto rs200 = MakeRS200PNDecoder();
  const TRS200PNRecord c{1, 0, 0, 321, 0x0A41};
  TRS200PNRecord c2;
  const QByteArray frame = EncodeRS200PNFrame(c);
  // This record encodes to 18 characters, while the all-zero record below encodes to 12. These are
  // the two frame lengths of this coding that the decoder accepts.
  EXPECT_EQ(frame.size(), 18);
  ASSERT_EQ(rs200->decode(frame, now, c2), 0);
  EXPECT_EQ(c2.object, 321);
  EXPECT_EQ(c2.flags, 0x0A41);
  EXPECT_EQ(EncodeRS200PNFrame({0, 0, 0, 0, 0}).size(), 12);
}

TEST(AltonikaCoding, DamagedFramesGiveErrorCodes) {
  // The decoder results expected here do not depend on the time, so the current time serves.
  const QDateTime now = QDateTime::currentDateTime();
  const QByteArray f201 = EncodeRS201Frame({0, QChar('N'), 1, 2, 3, 4, 5});
  const QByteArray f202 = EncodeRS202BSFrame({2, 1, 1, 60, 19, 1, 2, 30});
  const QByteArray f200 = EncodeRS200PNFrame({1, 0, 0, 7, 1});
  // Changes one character between '1' and '2', and any other character to '1'. The frame keeps its
  // length and shape, so only the checksum can catch the change.
  auto flip = [](QByteArray f, int at) {
    f[at] = f.at(at) == '1' ? '2' : '1';
    return f;
  };
  // Puts a letter inside a numeric field. The expected result is the checksum error, not
  // kDecodeBadField.
  auto letter = [](QByteArray f, int at) {
    f[at] = 'G';
    return f;
  };
  struct Case {
    const char* what;
    int model;  // 201, 202, 200
    QByteArray bytes;
    int code;
  };
  // Leading bytes before an RS-201 frame are skipped and the frame still decodes to 0. A missing
  // start character or a cut frame is a frame error. For RS-200 the 13-character line (tilde, ten
  // zeros, CR LF) is rejected as a frame. A short form with a non-zero pad is a field error. The
  // noise literal is given an explicit length of 13 so its embedded NUL byte is kept.
  const Case kCases[] = {
      {"201 empty", 201, "", kDecodeBadFrame},
      {"201 cut", 201, f201.mid(3), kDecodeBadFrame},
      {"201 too long is read from its end", 201, "garbage" + f201, 0},
      {"201 changed digit", 201, flip(f201, 6), kDecodeBadChecksum},
      {"201 letter in a number", 201, letter(f201, 6), kDecodeBadChecksum},
      {"201 no start", 201, "x" + f201.mid(1), kDecodeBadFrame},
      {"202 cut", 202, f202.left(10) + "\r\n", kDecodeBadFrame},
      {"202 changed digit", 202, flip(f202, 8), kDecodeBadChecksum},
      {"202 oversized line", 202, QByteArray(500, 'A') + "\r\n", kDecodeBadFrame},
      {"200 13 characters", 200, "~0000000000\r\n", kDecodeBadFrame},
      {"200 changed digit", 200, flip(f200, 9), kDecodeBadChecksum},
      {"200 short form with a non-zero pad", 200, "~000000151\r\n", kDecodeBadField},
      {"200 binary noise", 200, QByteArray("\x00\xff\x10\x13\x14\x15\x16\x17\x18\x19\r\n", 13), kDecodeBadFrame},
  };
  // A new decoder is made for every case, so no case depends on the one before.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int rc = -1;
    if (c.model == 201) {
      TRS201Record r;
      rc = MakeRS201Decoder()->decode(c.bytes, now, r);
    } else if (c.model == 202) {
      TRS202BSRecord r;
      rc = MakeRS202BSDecoder()->decode(c.bytes, now, r);
    } else {
      TRS200PNRecord r;
      rc = MakeRS200PNDecoder()->decode(c.bytes, now, r);
    }
    EXPECT_EQ(rc, c.code);
  }
}

}  // namespace
