// C-Nord lines and Pyronix messages as the forwarders build them.
#include <gtest/gtest.h>

#include "gathex/serial/cnordline.h"
#include "gathex/serial/pyronixmessage.h"

namespace {

// From 1234181130010158 the key keeps 1130, puts XX where 01 stood and ends with 015. The line is
// 3, the account, four dashes and the code. Only BA is kept; an empty, one-character or
// three-character code gives XE. The 14-character id gives no key, and its line uses 7997 as the
// account.
TEST(CNordLine, KeysAndLines) {
  struct Case {
    QString contactId;
    QString key;
    QString code;
    QString line;
  };
  const Case kCases[] = {
      {"1234181130010158", "1130XX015", "BA", "31234----BA"},
      {"1234181130010158", "1130XX015", "", "31234----XE"},
      {"1234181130010158", "1130XX015", "ABC", "31234----XE"},
      {"00501834010020", "", "", "37997----XE"},  // too short: no key, no account
      {"005018340100203", "3401XX203", "7", "30050----XE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.contactId.toStdString());
    EXPECT_EQ(CNordKey(c.contactId), c.key);
    // The account, which is the first four characters, is passed only when the id has at least 15
    // characters; otherwise an empty one is passed.
    EXPECT_EQ(CNordLine(c.contactId.size() >= 15 ? c.contactId.left(4) : QString(), c.code), c.line);
  }
}

TEST(PyronixMessage, ChecksumAndMessages) {
  struct Case {
    QByteArray bytes;
    unsigned char sum;
  };
  // Three inputs and their expected sums fix the checksum byte that ends each message.
  const Case kCases[] = {{QByteArray("\x01\x02\x03", 3), 0x26}, {QByteArray("\xff\x02\x40", 3), 0x61},
                         {QByteArray("\x10\x20", 2), 0x30}};
  for (const Case& c : kCases) EXPECT_EQ(static_cast<unsigned char>(PyronixChecksum(c.bytes)), c.sum);

  const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
  QByteArray m;
  ASSERT_TRUE(PyronixEventMessage(QStringLiteral("1234181130010158"), at, &m));
  // At 2026-03-04 05:06:07 the date is written as 030426 and the time as 050607, with the parts
  // separated by double quotes.
  EXPECT_TRUE(m.startsWith("&030426\"050607\"01\"0001\"05001"));
  EXPECT_TRUE(m.contains(QByteArray("\x05") + "1234\"18113001015"));
  // The last byte of the message is the checksum of everything before it; the keep-alive is
  // checked the same way.
  EXPECT_EQ(m.right(1).at(0), PyronixChecksum(m.chopped(1)));
  const QByteArray k = PyronixKeepAlive(at);
  EXPECT_EQ(k.chopped(1), QByteArray("\x03" "030426\"050607\"01\"0000\""));
  EXPECT_EQ(k.right(1).at(0), PyronixChecksum(k.chopped(1)));
  struct Bad {
    const char* contactId;
    bool ok;
  };
  // A non-digit account, a hex-looking FFFF or an id cut to 11 characters is refused. 9999 and
  // 0000 are accepted.
  const Bad kAccounts[] = {{"00A1181130010158", false}, {"FFFF181130010158", false}, {"12341811300", false},
                           {"9999181130010158", true}, {"0000181130010158", true}};
  for (const Bad& b : kAccounts) {
    SCOPED_TRACE(b.contactId);
    QByteArray out;
    EXPECT_EQ(PyronixEventMessage(QString::fromLatin1(b.contactId), at, &out), b.ok);
  }
}

}  // namespace
