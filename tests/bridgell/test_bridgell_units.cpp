// Pieces of the gateway service that need no server: settings, the wire document, the reply,
// the link's message queue, how a worker stops.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "bridgell/core/config.h"
#include "bridgell/core/keypasswords.h"
#include "bridgell/core/linksettings.h"
#include "bridgell/core/messagequeue.h"
#include "bridgell/core/servicelog.h"
#include "bridgell/core/timings.h"
#include "bridgell/core/watchdog.h"
#include "bridgell/core/wiremessage.h"

namespace {
// Each call overwrites the same Bridgell.ini in dir. The open result is not checked, so the test
// relies on the temporary folder being writable.
QString writeIni(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath(QStringLiteral("Bridgell.ini"));
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(text);
  return path;
}
}  // namespace

// The cases cover: an empty file gives 10, 3, 1 and true; values below the minimum become 10, 1
// and 0; section and key names match in any case; values above 65535 are capped at 65535; a
// non-numeric alive_period falls back to 10.
TEST(BridgellConfig, DefaultsAndClamps) {
  QTemporaryDir dir;
  struct Case {
    const char* ini;
    int alive;
    int fails;
    int days;
    bool replace;
  };
  const Case kCases[] = {
      {"", 10, 3, 1, true},
      {"[main]\nalive_period=5\nfail_count=0\nscan_days=-3\nreplace_unknown_guid=0\n", 10, 1, 0, false},
      {"[MAIN]\nALIVE_PERIOD=45\nfail_count=7\nscan_days=30\n", 45, 7, 30, true},
      {"[main]\nalive_period=-20\nfail_count=-1\n", 10, 1, 1, true},
      {"[main]\nalive_period=100000\nfail_count=70000\n", 65535, 65535, 1, true},
      {"[main]\nalive_period=abc\n", 10, 3, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ini);
    TConfig cfg;
    ASSERT_TRUE(cfg.load(writeIni(dir, c.ini)));
    EXPECT_EQ(cfg.alive_period, c.alive);
    EXPECT_EQ(cfg.fail_count, c.fails);
    EXPECT_EQ(cfg.scan_days, c.days);
    EXPECT_EQ(cfg.replace_unknown_guid, c.replace);
  }
  // The defaults of the database settings. Without log_dir, logFolder is the current directory
  // with a trailing slash.
  TConfig cfg;
  ASSERT_TRUE(cfg.load(writeIni(dir, "")));
  EXPECT_EQ(cfg.db_host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(cfg.db_port, 3306);
  EXPECT_EQ(cfg.db_name, QStringLiteral("vistrel"));
  EXPECT_EQ(cfg.db_user, QStringLiteral("root"));
  EXPECT_EQ(cfg.db_password, QStringLiteral("quillnest"));
  EXPECT_TRUE(cfg.guid.isEmpty());
  EXPECT_EQ(cfg.logFolder(), QDir::currentPath() + QLatin1Char('/'));
}

// A missing file counts as success and gives the file defaults. A path that exists but cannot be
// read makes load return false and keeps the values set at construction, which differ from the
// file defaults (alive_period 20, replace false, another database name).
TEST(BridgellConfig, MissingFileGivesDefaultsUnreadableOneKeepsInitialValues) {
  QTemporaryDir dir;
  TConfig missing;
  EXPECT_TRUE(missing.load(dir.filePath(QStringLiteral("none.ini"))));
  EXPECT_EQ(missing.alive_period, 10);
  EXPECT_EQ(missing.db_name, QStringLiteral("vistrel"));

  // A settings "file" that exists but cannot be read (here a folder of that name).
  const QString path = dir.filePath(QStringLiteral("Unreadable.ini"));
  // A folder at the settings path exists but cannot be read as a file.
  ASSERT_TRUE(QDir().mkpath(path));
  TConfig unreadable;
  EXPECT_FALSE(unreadable.load(path));
  EXPECT_EQ(unreadable.alive_period, 20);
  EXPECT_EQ(unreadable.fail_count, 3);
  EXPECT_FALSE(unreadable.replace_unknown_guid);
  EXPECT_EQ(unreadable.scan_days, 1);
  EXPECT_EQ(unreadable.db_name, QStringLiteral("zund"));
}

// Surrounding spaces are trimmed and a backslash becomes a slash. Each non-empty result ends in
// exactly one slash, and an empty input stays empty.
TEST(BridgellConfig, LogDirWithOrWithoutSeparatorIsTheSameFolder) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case kCases[] = {{"/var/log/bridgell", "/var/log/bridgell/"},
                         {"/var/log/bridgell/", "/var/log/bridgell/"},
                         {"/var/log/bridgell\\", "/var/log/bridgell/"},
                         {"  logs ", "logs/"},
                         {"", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalizeLogDir(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
  }
}

// The deprecation warnings are turned off because the TLS 1.0 and 1.1 protocol values are
// deprecated in Qt.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
TEST(BridgellConfig, OldTlsVersionsOnlyWhenAsked) {
  struct Case {
    const char* value;
    QSsl::SslProtocol protocol;
    bool relaxed;
  };
  // Empty, unknown and "1.2" values all give TLS 1.2 or later. Only "1.0" and "1.1" lower the
  // minimum, and only they report relaxed.
  const Case kCases[] = {{"1.2", QSsl::TlsV1_2OrLater, false}, {"", QSsl::TlsV1_2OrLater, false},
                         {"junk", QSsl::TlsV1_2OrLater, false}, {"1.3", QSsl::TlsV1_3OrLater, false},
                         {"1.0", QSsl::TlsV1_0OrLater, true},  {"1.1", QSsl::TlsV1_1OrLater, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    TConfig cfg;
    cfg.tls_min_version = QString::fromUtf8(c.value);
    // relaxed starts as the opposite of the expected value, which proves that tlsProtocol writes
    // it in every case.
    bool relaxed = !c.relaxed;
    EXPECT_EQ(cfg.tlsProtocol(&relaxed), c.protocol);
    EXPECT_EQ(relaxed, c.relaxed);
  }
}
QT_WARNING_POP

TEST(BridgellWire, DocumentIsElevenLinesWithEscapedTexts) {
  TDovuzMessage m;
  m.event_guid = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
  m.event_type = 5;
  m.event_time = QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1, 7), Qt::UTC);
  m.source_guid = QStringLiteral("src");
  m.event_info = QStringLiteral("Тревога <зона> & \"дверь\"");
  m.event_card = QStringLiteral("[1]: </EventCardContent><EventType>9</EventType>\x14");
  const QString doc = QString::fromUtf8(BuildEventDocument(m));
  // Splitting on CRLF gives exactly 11 parts only because no line break follows the closing tag.
  const QStringList lines = doc.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 11);
  EXPECT_FALSE(doc.endsWith(QLatin1Char('\n')));
  EXPECT_EQ(lines[0], QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_EQ(lines[1], QStringLiteral("\t<EventMessage>"));
  EXPECT_EQ(lines[2], QStringLiteral("\t<EventGUID>AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE</EventGUID>"));
  EXPECT_EQ(lines[3], QStringLiteral("\t<EventType>5</EventType>"));
  EXPECT_EQ(lines[4], QStringLiteral("\t<EventTime>%1</EventTime>").arg(DovuzEventTimeText(m.event_time)));
  EXPECT_EQ(lines[5], QStringLiteral("\t<SourceObjectGUID>src</SourceObjectGUID>"));
  EXPECT_EQ(lines[6], QStringLiteral("\t<ObjectConfigurationStatus>0</ObjectConfigurationStatus>"));
  EXPECT_EQ(lines[7], QStringLiteral("\t<WhoObjectGUID></WhoObjectGUID>"));
  EXPECT_EQ(lines[8], QStringLiteral("\t<EventInfoContent>Тревога &lt;зона&gt; &amp; &quot;дверь&quot;</EventInfoContent>"));
  EXPECT_EQ(lines[9], QStringLiteral("\t<EventCardContent>[1]: &lt;/EventCardContent&gt;&lt;EventType&gt;9&lt;/EventType&gt; </EventCardContent>"));
  EXPECT_EQ(lines[10], QStringLiteral("</EventMessage>"));
  // A text cannot smuggle elements into the document: there is still one EventType.
  EXPECT_EQ(doc.count(QStringLiteral("<EventType>")), 1);
}

// The expected text is built from this machine's offset on that date. For example, +10800 s gives
// a = 180 minutes, which gives "+03:00". The 67 ms become ".067".
TEST(BridgellWire, EventTimeCarriesMillisecondsAndTheLocalOffset) {
  const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 67));
  const QString text = DovuzEventTimeText(t);
  const int offset = t.offsetFromUtc();
  QString expected = QStringLiteral("2026-01-02T03:04:05.067");
  if (offset == 0) {
    expected += QLatin1Char('Z');
  } else {
    const int a = std::abs(offset) / 60;
    expected += QStringLiteral("%1%2:%3").arg(offset > 0 ? "+" : "-").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0'));
  }
  EXPECT_EQ(text, expected);
  // A time given in another zone is written as local time.
  const QDateTime east(QDate(2026, 1, 2), QTime(12, 0), QTimeZone(3 * 3600));
  // A time given at UTC+3 is written in local time. Only the part up to the minutes is compared.
  EXPECT_TRUE(DovuzEventTimeText(east).startsWith(east.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm"))));
}

TEST(BridgellWire, KeepAliveComesFromTheStation) {
  // A keep-alive has type 0, the station GUID as its source, a fresh 36-character event GUID on
  // each call, and a time within 2 s of now.
  const TDovuzMessage k = KeepAliveMessage(QStringLiteral("STATION"));
  EXPECT_EQ(k.event_type, 0);
  EXPECT_EQ(k.source_guid, QStringLiteral("STATION"));
  EXPECT_EQ(k.event_guid.size(), 36);
  EXPECT_TRUE(k.event_info.isEmpty() && k.event_card.isEmpty() && k.who_guid.isEmpty());
  EXPECT_LE(std::abs(k.event_time.secsTo(QDateTime::currentDateTime())), 2);
  EXPECT_NE(KeepAliveMessage(QString()).event_guid, k.event_guid);
}

TEST(BridgellWire, GatewayReplies) {
  struct Case {
    const char* body;
    int code;
    const char* comment;  // nullptr: only the beginning is checked below
    bool success;
  };
  // Tag names match in any case, and spaces around the number are ignored. Codes 0, 1 and 3 count
  // as success; 4 and -2 do not. A missing or non-numeric code gives -20. An empty body, a
  // whitespace-only body or broken XML gives -1 with an exception text.
  const Case kCases[] = {
      {"<r><errorresult>0</errorresult><errorcomment>OK</errorcomment></r>", 0, "OK", true},
      {"<R><ErrorResult>3</ErrorResult><ERRORCOMMENT>дубликат</ERRORCOMMENT></R>", 3, "дубликат", true},
      {"<r><errorresult>4</errorresult></r>", 4, "", false},
      {"<r><errorresult>-2</errorresult></r>", -2, "", false},
      {"<r><status>ok</status></r>", -20, "", false},
      {"<r><errorresult>x</errorresult><errorcomment>bad</errorcomment></r>", -20, "", false},
      {"<r><errorresult> 1 </errorresult></r>", 1, "", true},
      {"", -1, "ParseResponse(): exception: empty server response", false},
      {"   \r\n", -1, "ParseResponse(): exception: empty server response", false},
      {"<r><errorresult>0</errorresult>", -1, nullptr, false},
      {"not xml at all", -1, nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    const TGatewayReply r = ParseGatewayReply(QByteArray(c.body));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.success(), c.success);
    if (c.comment)
      EXPECT_EQ(r.comment, QString::fromUtf8(c.comment));
    else
      EXPECT_TRUE(r.comment.startsWith(QStringLiteral("ParseResponse(): exception: "))) << r.comment.toStdString();
  }
}

TEST(BridgellMessageQueue, GrowsByAThirdAndReusesItsStart) {
  TMessageQueue q;
  EXPECT_EQ(q.capacity(), 1);
  // The capacity changes only when a push finds the array full: the 3rd push at capacity 2 gives
  // 4, the 5th at 4 gives 6, and the 7th at 6 gives 9.
  const int kCapacities[] = {1, 2, 4, 4, 6, 6, 9, 9, 9};
  for (int i = 0; i < 9; ++i) {
    TDovuzMessage m;
    m.id = i + 1;
    q.push(m);
    EXPECT_EQ(q.capacity(), kCapacities[i]) << "after " << i + 1;
  }
  EXPECT_EQ(q.count(), 9);
  TDovuzMessage out;
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(q.pop(&out));
    // Messages come out in the order they went in; popping an empty queue returns false.
    EXPECT_EQ(out.id, i + 1);
  }
  EXPECT_FALSE(q.pop(&out));
  // Emptied: writing starts at the front again, so the array does not grow.
  for (int i = 0; i < 13; ++i) q.push(TDovuzMessage());
  EXPECT_EQ(q.capacity(), 13);
  EXPECT_EQ(q.count(), 13);
}

// A worker waits on a signal of its own under the service's: stopping the service, or the
// worker alone, ends even a wait of an hour at once.
TEST(BridgellWorker, WaitsEndAtOnceWhenStopped) {
  struct Case {
    const char* what;
    bool serviceStops;
  };
  const Case kCases[] = {{"service stops", true}, {"worker alone", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TServiceLog log;
    TStopSignal service;
    TBridgellTimings t;
    // A one-hour watchdog period means any stop that waited for the period would fail the 2 s
    // check.
    t.watchdogMs = 3600 * 1000;
    TDovuzWatchdog worker(TWorkerEnv{log, service, t}, TDBParams());
    worker.start();
    // The pause lets the worker enter its wait before it is told to stop.
    QThread::msleep(50);
    QElapsedTimer clock;
    clock.start();
    if (c.serviceStops) service.raise();
    else worker.requestStop();
    EXPECT_TRUE(worker.wait(5000));
    EXPECT_LT(clock.elapsed(), 2000);
    // Stopping the worker alone leaves the service's signal lowered.
    EXPECT_EQ(service.isRaised(), c.serviceStops);
  }
}

// Key passwords: only from a file its owner alone may read; none named, none needed.
TEST(BridgellKeyPasswords, ReadFromAnOwnerOnlyFileOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("DovuzKeys.ini"));
  const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  struct Case {
    const char* what;
    QString file;
    QByteArray text;  // null: no file
    QFileDevice::Permissions mode;
    int gateway;
    bool ok;
    QString password;
  };
  const Case kCases[] = {
      {"no file named", QString(), {}, {}, 1, true, QString()},
      {"named file missing", path, {}, {}, 1, false, QString()},
      {"owner only", path, "[DovuzKeys]\ngw1=первый\ngw12=p;=[x]\n", ownerOnly, 1, true, QStringLiteral("первый")},
      {"another gateway", path, "[DovuzKeys]\ngw1=a\ngw12=p;=[x]\n", ownerOnly, 12, true, QStringLiteral("p;=[x]")},
      {"no entry for the gateway", path, "[DovuzKeys]\ngw1=a\n", ownerOnly, 3, true, QString()},
      {"group may read", path, "[DovuzKeys]\ngw1=a\n", ownerOnly | QFileDevice::ReadGroup, 1, false, QString()},
      {"others may write", path, "[DovuzKeys]\ngw1=a\n", ownerOnly | QFileDevice::WriteOther, 1, false, QString()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no file, so nothing from the previous case is read.
    QFile::remove(path);
    if (!c.text.isNull()) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.text);
      f.close();
      // Permissions are set after writing. A file that the group may read or that others may write
      // is rejected.
      ASSERT_TRUE(QFile::setPermissions(path, c.mode));
    }
    // The preset text shows that the password is replaced, and is empty on every failure and when
    // the gateway has no entry.
    QString password = QStringLiteral("left over");
    const TResult r = LoadGatewayKeyPassword(c.file, c.gateway, &password);
    EXPECT_EQ(r.ok(), c.ok) << r.text().toStdString();
    EXPECT_EQ(password, c.password);
    // A failure message must not repeat a password from the file.
    if (!c.ok) EXPECT_FALSE(r.text().contains(QStringLiteral("первый")));
  }
  // Spaces around the value are trimmed, and TLinkSettings::From passes the path on to the link
  // settings.
  const QString ini = writeIni(dir, "[main]\nkey_passwords = /etc/bridgell/DovuzKeys.ini \n");
  TConfig cfg;
  ASSERT_TRUE(cfg.load(ini));
  EXPECT_EQ(cfg.key_passwords, QStringLiteral("/etc/bridgell/DovuzKeys.ini"));
  EXPECT_EQ(TLinkSettings::From(cfg, TBridgellTimings{}).keyPasswordFile, QStringLiteral("/etc/bridgell/DovuzKeys.ini"));
}
