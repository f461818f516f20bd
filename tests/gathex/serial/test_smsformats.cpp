// The alarm SMS formats and the modem's message listing, including broken and garbage input.
#include <gtest/gtest.h>

#include "gathex/serial/smsformats.h"
#include "tests/gathex/serial/serialtesting.h"

namespace {

// Each case gives the number of messages parsed, how many of them are complete, the text left
// over, and the first message's fields. A header or body cut short still gives an incomplete entry
// with its partial text; a "+CMS ERROR" line gives no message and comes back as the rest without
// its CR LF; a bare "+CMGL:" counts as one complete message with empty fields.
TEST(SmsListing, MessagesAndWhatIsLeft) {
  struct Case {
    const char* name;
    QByteArray answer;
    int count;
    int complete;
    QString firstIndex, firstStatus, firstSender;
    QByteArray firstBody;
    QByteArray rest;
  };
  const Case kCases[] = {
      {"two",
       "AT+CMGL=\"ALL\"\r\r\n+CMGL: 1,\"REC UNREAD\",\"+79161234567\",,\"24/01/15,10:20:30+12\"\r\n113001003\r\n"
       "+CMGL: 12,\"REC READ\",\"+7916\",,\"24/01/15,10:20:30+12\"\r\nx\r\n\r\nOK\r\n",
       2, 2, "1", "REC UNREAD", "+79161234567", "113001003", ""},
      {"empty", "AT+CMGL=\"ALL\"\r\r\nOK\r\n", 0, 0, {}, {}, {}, {}, ""},
      {"header broken off", "\r\n+CMGL: 3,\"REC UNR", 1, 0, "3", "REC UNR", "", "", ""},
      {"body broken off", "\r\n+CMGL: 4,\"REC UNREAD\",\"+7\",,\"t\"\r\n11300", 1, 0, "4", "REC UNREAD", "+7", "11300",
       ""},
      {"garbage", "\r\n+CMS ERROR: 302\r\n", 0, 0, {}, {}, {}, {}, "+CMS ERROR: 302"},
      {"no fields", "+CMGL:\r\n\r\n", 1, 1, "", "", "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QByteArray rest;
    const QList<TListedSms> list = ParseCmglListing(c.answer, &rest);
    ASSERT_EQ(list.size(), c.count);
    int complete = 0;
    for (const auto& s : list) complete += s.complete ? 1 : 0;
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(rest, c.rest);
    // The first-message fields are checked only when something was listed.
    if (list.isEmpty()) continue;
    EXPECT_EQ(list[0].index, c.firstIndex);
    EXPECT_EQ(list[0].status, c.firstStatus);
    EXPECT_EQ(list[0].sender, c.firstSender);
    EXPECT_EQ(list[0].body, c.firstBody);
  }
}

// Groups of four hex digits come out as UCS-2 characters. A 16-digit Contact ID text, a body whose
// length is not a multiple of four, a body with a non-hex digit, and an empty body all come back
// unchanged.
TEST(SmsFormats, Ucs2BodiesAreUnpacked) {
  struct Case {
    QString body, unpacked;
  };
  const Case kCases[] = {
      {QStringLiteral("004E0031"), QStringLiteral("N1")},
      {QStringLiteral("041F0440"), QStringLiteral("Пр")},
      {QStringLiteral("1234181130000012"), QStringLiteral("1234181130000012")},  // 16: a Contact ID text
      {QStringLiteral("004E003"), QStringLiteral("004E003")},
      {QStringLiteral("004G0031"), QStringLiteral("004G0031")},
      {QString(), QString()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body.toStdString());
    EXPECT_EQ(UnpackSmsBody(c.body), c.unpacked);
  }
}

// The Satel body is nine characters: qualifier, three-digit event, two-digit group and three-digit
// zone. The "Event=" form adds a four-character object id before a comma; in the "11300" case the
// id is still written although the fields fail, and an id that cannot be read leaves objectId at
// -1.
TEST(SmsFormats, SatelAndEventForms) {
  struct Case {
    const char* body;
    bool eventForm;
    bool ok;
    int objectId;  // "Event=" only
    int qualifier, event, group, zone;
  };
  const Case kCases[] = {
      {"113001003", false, true, -1, 1, 130, 1, 3},
      {"313001003", false, true, -1, 3, 130, 1, 3},
      {"A1300A00F", false, true, -1, 3, 130, 0, 15},    // "A" is a zero; a zone that is not decimal is hex
      {"11300100", false, false, -1, 0, 0, 0, 0},       // 8 characters
      {"1X3001003", false, false, -1, 0, 0, 0, 0},      // event not a number
      {"1130ZZ003", false, false, -1, 0, 0, 0, 0},
      {"Event=0050,113001003;", true, true, 50, 1, 130, 1, 3},
      {"Event=00FF,113001003;", true, true, 10255, 1, 130, 1, 3},
      {"Event=00A1,113001003;", true, true, 1, 1, 130, 1, 3},  // "A" read as "0": decimal 0001
      {"Event=ZZZZ,113001003;", true, false, -1, 0, 0, 0, 0},
      {"Event=0050,11300;", true, false, 50, 0, 0, 0, 0},
      {"Event=", true, false, -1, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    TSatelFields f;
    // Starting at -1 shows whether ParseEventForm wrote an id at all.
    int objectId = -1;
    const bool ok = c.eventForm ? ParseEventForm(QString::fromLatin1(c.body), &objectId, &f)
                                : ParseSatelFields(QString::fromLatin1(c.body), &f);
    EXPECT_EQ(ok, c.ok);
    if (c.eventForm) EXPECT_EQ(objectId, c.objectId);
    if (!ok) continue;
    EXPECT_EQ(f.qualifier, c.qualifier);
    EXPECT_EQ(f.event, c.event);
    EXPECT_EQ(f.group, c.group);
    EXPECT_EQ(f.zone, c.zone);
  }
}

// The lookup knows only BA and FA, and one unknown code fails the whole SIA body even when its
// other blocks are valid. Each expected text ends in a checksum character after the 15 Contact ID
// characters.
TEST(SmsFormats, HungarianSiaAndContactId) {
  const TSiaLookup lookup = [](const QString& code) {
    if (code == QLatin1String("BA")) return 1301;
    if (code == QLatin1String("FA")) return 1101;
    return -1;
  };
  enum Format { Hungarian, Sia, ContactId };
  struct Case {
    const char* name;
    QString body;
    Format format;
    bool ok;
    QStringList texts;
  };
  // The length is given explicitly because the embedded NUL bytes would otherwise end the string
  // at the first one.
  const QString twoByte = QString::fromUtf8("C\0T\0I\0D\0#\0" "1\0" "2\0" "3\0" "4\0" "1\0" "1\0" "3\0" "0\0" "0\0" "0\0" "1\0", 32);
  const Case kCases[] = {
      {"hungarian", QStringLiteral("CTID#12341130001"), Hungarian, true, {QStringLiteral("123418113000001F")}},
      {"hungarian hex account", QStringLiteral("x CTID#0a1f3130007 y"), Hungarian, true,
       {QStringLiteral("0A1F18313000007B")}},
      {"hungarian two-byte", twoByte, Hungarian, true, {QStringLiteral("123418113000001F")}},
      {"hungarian short", QStringLiteral("CTID#1234113"), Hungarian, false, {}},
      {"hungarian letters in digits", QStringLiteral("CTID#1234113A001"), Hungarian, false, {}},
      {"sia one", QStringLiteral("1234#BA001#"), Sia, true, {QStringLiteral("123418113000001F")}},
      {"sia two, lower case", QStringLiteral("00ab#ba001#fa012#"), Sia, true,
       {QStringLiteral("00ab18113000001E"), QStringLiteral("00ab181110000129")}},
      {"sia unknown code", QStringLiteral("1234#BA001#ZZ001#"), Sia, false, {}},
      {"sia bad block", QStringLiteral("1234#B1A#"), Sia, false, {}},
      {"sia key too long", QStringLiteral("1234#BA1000#"), Sia, false, {}},
      {"sia no block", QStringLiteral("1234#BA001"), Sia, false, {}},
      {"sia bad account", QStringLiteral("zz#BA001#"), Sia, false, {}},
      {"contact id", QStringLiteral("Alarm 1234181130000012 end"), ContactId, true, {QStringLiteral("1234181130000012")}},
      {"contact id every second", QStringLiteral("1x2x3x4x1x8x1x1x3x0x0x0x0x0x1x2x"), ContactId, true,
       {QStringLiteral("1234181130000012")}},
      {"contact id none", QStringLiteral("123418113000"), ContactId, false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The parsers log into this capture, and its contents are not checked here.
    TCaptureLog log;
    QStringList texts;
    bool ok = false;
    switch (c.format) {
      case Hungarian:
        EXPECT_TRUE(IsHungarianSms(c.body));
        ok = HungarianTexts(c.body, log, &texts);
        break;
      case Sia:
        ok = SiaTexts(c.body, lookup, log, &texts);
        break;
      case ContactId:
        ok = ContactIdInSms(c.body, &texts);
        break;
    }
    EXPECT_EQ(ok, c.ok);
    // Texts are compared only for bodies that parsed.
    if (ok) EXPECT_EQ(texts, c.texts);
  }
}

// There are no expectations on the results; the test passes if every parser returns on noise.
TEST(SmsFormats, NoiseNeverCrashes) {
  // 160 characters of everything a broken modem may produce.
  QString noise;
  // Because 37 is odd, the 160 values of (i*37+11) mod 256 are all different, and they include NUL
  // and control characters.
  for (int i = 0; i < 160; ++i) noise += QChar(static_cast<char16_t>((i * 37 + 11) % 256));
  TCaptureLog log;
  QStringList texts;
  HungarianTexts(noise, log, &texts);
  SiaTexts(noise, [](const QString&) { return 1301; }, log, &texts);
  ContactIdInSms(noise, &texts);
  TSatelFields f;
  int id = 0;
  ParseEventForm(noise, &id, &f);
  // Only the first nine characters are passed, the length a Satel body has.
  ParseSatelFields(noise.left(9), &f);
  UnpackSmsBody(noise);
  // The listing parser takes bytes, so the noise is converted to Latin-1 first.
  ParseCmglListing(noise.toLatin1());
  SUCCEED();
}

}  // namespace
