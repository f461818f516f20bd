// What a message means once its account is known, for messages from the simulated panel: each
// token kind in clear and with each key size, extended data, the timestamp window and its
// edges, wrong and missing keys.
#include <gtest/gtest.h>

#include "gathex/dc09/dc09frame.h"
#include "gathex/dc09/dc09limits.h"
#include "gathex/dc09/dc09reading.h"
#include "tools/dc09-sim/dc09panel.h"

namespace {

// Keys of 16, 24 and 32 bytes. An empty QString in the loops below means a panel and an account
// without a key.
const QString kKey128 = "000102030405060708090A0B0C0D0E0F";
const QString kKey192 = "000102030405060708090A0B0C0D0E0F1011121314151617";
const QString kKey256 = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
// One fixed clock for the simulated panel and for ReadDc09Message, so timestamp offsets are exact
// to the second.
const QDateTime kNow(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);

// Simulated panel for account 1234 whose clock always returns kNow; with an empty key it sends in
// clear.
TDc09Panel panelWith(const QString& key) {
  TDc09PanelSpec s;
  s.account = "1234";
  s.keyHex = key;
  TDc09Panel p(s);
  p.setClock([] { return kNow; });
  return p;
}

// Parses bytes into a frame; a frame that does not read is recorded as a test failure without
// ending the test.
TDc09Frame frameOf(const QByteArray& bytes) {
  const TDc09FrameResult r = ParseDc09Frame(bytes);
  EXPECT_TRUE(r.ok()) << r.text.toStdString();
  return r.frame;
}

// Reads a message with account settings built from the given key, at kNow; required makes the
// account refuse clear messages.
TDc09Reading readWith(const QByteArray& bytes, const QString& key, bool required = false) {
  TDc09AccountCrypto a;
  a.key = TDc09Key::fromHex(key);
  a.encryptionRequired = required;
  return ReadDc09Message(frameOf(bytes), a, kNow);
}

}  // namespace

TEST(Dc09Reading, EveryTokenInClearAndWithEveryKeySize) {
  struct Token {
    QByteArray token, data;
    int items;
    TDc09Item::Kind kind;
  };
  const Token kTokens[] = {
      {"ADM-CID", "1131 01 015", 1, TDc09Item::Kind::ContactId},
      {"SIA-DCS", "Nri1/BA01/BR02", 2, TDc09Item::Kind::Sia},
      {"NULL", "", 0, TDc09Item::Kind::Undecoded},
  };
  // The empty key runs every token in clear, and each other key runs it encrypted.
  for (const QString& key : {QString(), kKey128, kKey192, kKey256}) {
    for (const Token& t : kTokens) {
      SCOPED_TRACE((key + " " + QString::fromLatin1(t.token)).toStdString());
      TDc09Panel panel = panelWith(key);
      const QByteArray frame = panel.message(t.token, t.data, {"X030E12.34", "Y059N45.67"});
      const TDc09Frame f = frameOf(frame);
      EXPECT_EQ(f.header.encrypted, !key.isEmpty());
      // An encrypted frame must not show the data; NULL has no data, so the first extended block
      // is searched for instead.
      if (!key.isEmpty()) EXPECT_FALSE(frame.contains(t.data.isEmpty() ? "X030" : t.data));  // nothing in clear
      const TDc09Reading r = readWith(frame, key);
      ASSERT_EQ(r.answer, TDc09Answer::Ack) << r.reason.toStdString();
      EXPECT_FALSE(r.undecodable);
      EXPECT_EQ(r.content.data, t.data);
      EXPECT_EQ(r.content.extended, (QList<QByteArray>{"X030E12.34", "Y059N45.67"}));
      EXPECT_EQ(Dc09ExtendedNote(r), "[X030E12.34][Y059N45.67]");
      // The reading's text must not hold the key; in clear there is no key, so the search is for a
      // control byte instead.
      EXPECT_FALSE(r.text.contains(key.isEmpty() ? "\x01" : key));  // the key never shows
      // One Contact ID line gives one item, each SIA event gives one item (two here), and NULL
      // gives none.
      const QList<TDc09Item> items = Dc09Items(f, r);
      ASSERT_EQ(items.size(), t.items);
      for (const TDc09Item& i : items) EXPECT_EQ(i.kind, t.kind);
    }
  }
}

TEST(Dc09Reading, TimestampWindowOfEncryptedMessages) {
  struct Case {
    int offset;
    TDc09Answer answer;
  };
  // kDc09AheadSec and kDc09BehindSec are inclusive edges. A timestamp exactly that far from kNow
  // is accepted, and one second more gets NAK.
  const Case kCases[] = {
      {0, TDc09Answer::Ack},
      {kDc09AheadSec, TDc09Answer::Ack},
      {kDc09AheadSec + 1, TDc09Answer::Nak},
      {-kDc09BehindSec, TDc09Answer::Ack},
      {-kDc09BehindSec - 1, TDc09Answer::Nak},
      {-3600, TDc09Answer::Nak},
      {86400 * 365, TDc09Answer::Nak},
  };
  for (const QString& key : {kKey128, kKey256}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.offset);
      TDc09Panel panel = panelWith(key);
      TDc09Fault f;
      f.clockOffsetSec = c.offset;
      EXPECT_EQ(readWith(panel.contactId(1, 130, 1, 1, f), key).answer, c.answer);
    }
  }
  TDc09Panel panel = panelWith(kKey128);
  TDc09Fault none;
  none.noTimestamp = true;
  // An encrypted message must carry a timestamp; without one the answer is NAK, and the reason
  // names it.
  const TDc09Reading r = readWith(panel.contactId(1, 130, 1, 1, none), kKey128);
  EXPECT_EQ(r.answer, TDc09Answer::Nak);
  EXPECT_TRUE(r.reason.contains("timestamp"));
  // In clear the timestamp is optional and an old one is no reason to refuse.
  TDc09Panel clear = panelWith({});
  TDc09Fault old;
  old.clockOffsetSec = -3600;
  EXPECT_EQ(readWith(clear.contactId(1, 130, 1, 1, old), {}).answer, TDc09Answer::Ack);
  EXPECT_EQ(readWith(clear.contactId(1, 130, 1, 1, none), {}).answer, TDc09Answer::Ack);
}

TEST(Dc09Reading, KeysThatDoNotFit) {
  struct Case {
    const char* name;
    QString panelKey;
    TDc09Fault fault;
    QString accountKey;
    bool required;
    TDc09Answer answer;
  };
  // 32 hex digits of 7s give a wrong key of the right size; the 256-bit key is of the wrong size
  // for a 128-bit account.
  TDc09Fault wrong;
  wrong.wrongKeyHex = QString(32, '7');
  TDc09Fault wrongSize;
  wrongSize.wrongKeyHex = kKey256;
  TDc09Fault clear;
  clear.clear = true;
  // Each of these gets DUH, not NAK: a key that does not fit, an encrypted message to an account
  // with no key, and a clear message where encryption is required. A clear message to an account
  // that has a key but does not require it is accepted.
  const Case kCases[] = {
      {"wrong key", kKey128, wrong, kKey128, false, TDc09Answer::Duh},
      {"key of another size", kKey128, wrongSize, kKey128, false, TDc09Answer::Duh},
      {"encrypted, account has no key", kKey128, {}, {}, false, TDc09Answer::Duh},
      {"in clear, account requires encryption", {}, {}, kKey128, true, TDc09Answer::Duh},
      {"in clear from a panel with a key, required", kKey128, clear, kKey128, true, TDc09Answer::Duh},
      {"in clear, key known but not required", {}, {}, kKey128, false, TDc09Answer::Ack},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TDc09Panel panel = panelWith(c.panelKey);
    const TDc09Reading r = readWith(panel.contactId(1, 130, 1, 1, c.fault), c.accountKey, c.required);
    EXPECT_EQ(r.answer, c.answer) << r.reason.toStdString();
    if (c.answer != TDc09Answer::Ack) EXPECT_FALSE(r.reason.isEmpty());
  }
}

TEST(Dc09Reading, ClearContentThatDoesNotDecodeIsKeptAsItCame) {
  struct Case {
    QByteArray frame;
    bool undecodableContent;  // the content form itself, not only the event data
  };
  // In the first and third cases the content is well formed but the event data does not decode.
  // The second case never closes the data and the fourth has hour 99, so there the content form
  // itself fails.
  const Case kCases[] = {
      {WrapDc09Frame("\"ADM-CID\"0001L0#1234[#1234|GARBAGE]"), false},
      {WrapDc09Frame("\"ADM-CID\"0001L0#1234[#1234|1131 01 015"), true},
      {WrapDc09Frame("\"SIA-DCS\"0001L0#1234[#1234|N12/34]"), false},
      {WrapDc09Frame("\"SIA-DCS\"0001L0#1234[#1234|NBA01]_99:00:00,01-01-2024"), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.frame.toStdString());
    const TDc09Frame f = frameOf(c.frame);
    const TDc09Reading r = ReadDc09Message(f, {}, kNow);
    EXPECT_EQ(r.answer, TDc09Answer::Ack);
    EXPECT_EQ(r.undecodable, c.undecodableContent);
    const QList<TDc09Item> items = Dc09Items(f, r);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, TDc09Item::Kind::Undecoded);
    // The kept text starts with the header as it came, so a stored row shows the message as
    // received.
    EXPECT_TRUE(r.text.startsWith("\"" + f.header.tokenText + "\"0001L0#1234["));
  }
  // A token nobody takes is not understood.
  EXPECT_EQ(ReadDc09Message(frameOf(WrapDc09Frame("\"FOO\"0001L0#1234[]")), {}, kNow).answer, TDc09Answer::Duh);
  // ACK is an answer, not a message token, so it is answered with DUH like any unknown token.
  EXPECT_EQ(ReadDc09Message(frameOf(WrapDc09Frame("\"ACK\"0001L0#1234[]")), {}, kNow).answer, TDc09Answer::Duh);
}

TEST(Dc09Reading, RepeatsCarryTheSameDigestAndNewMessagesAnother) {
  for (const QString& key : {QString(), kKey192}) {
    SCOPED_TRACE(key.toStdString());
    TDc09Panel panel = panelWith(key);
    const QByteArray first = panel.contactId(1, 130, 1, 1);
    const QByteArray again = panel.repeat();
    // Each encrypted send draws a new pad, so the repeated bytes differ even though the message is
    // the same.
    if (!key.isEmpty()) EXPECT_NE(first, again);  // a new pad: the cipher text differs
    const TDc09Reading a = readWith(first, key), b = readWith(again, key);
    EXPECT_EQ(frameOf(first).header.sequence, frameOf(again).header.sequence);
    // The digest must match across a repeat even when the encrypted bytes differ, and must change
    // when only the zone changes.
    EXPECT_EQ(a.digest, b.digest);
    const TDc09Reading c = readWith(panel.contactId(1, 130, 1, 2), key);
    EXPECT_NE(a.digest, c.digest);
  }
}

TEST(Dc09Reading, EventTimeComesFromTheHBlockElseTheTimestamp) {
  // local has no time spec, so it is local time. Dc09EventTime returns it when the message has
  // neither an H block nor a timestamp.
  const QDateTime local = QDateTime(QDate(2024, 6, 1), QTime(14, 0, 0));
  TDc09Panel panel = panelWith({});
  TDc09Reading r = readWith(panel.message("ADM-CID", "1131 01 015", {"H11:30:00,06-01-2024"}), {});
  // The H block gives the event time; it is read as UTC, returned in local time, and left out of
  // the extended note.
  EXPECT_EQ(Dc09EventTime(r, local), QDateTime(QDate(2024, 6, 1), QTime(11, 30, 0), Qt::UTC).toLocalTime());
  EXPECT_EQ(Dc09ExtendedNote(r), "");
  r = readWith(panel.message("ADM-CID", "1131 01 015"), {});
  // Without an H block, the content timestamp is used; the panel sets it to kNow.
  EXPECT_EQ(Dc09EventTime(r, local), kNow.toLocalTime());
  TDc09Fault none;
  none.noTimestamp = true;
  r = readWith(panel.message("ADM-CID", "1131 01 015", {}, none), {});
  EXPECT_EQ(Dc09EventTime(r, local), local);
}
