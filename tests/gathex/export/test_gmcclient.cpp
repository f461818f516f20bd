/*
 * Tests the export of alarms to a remote gateway over HTTP and HTTPS. Alarm rows go into sgn, a
 * TGMCClient is started against a local test server, and the tests check the XML it posts, the uid
 * it writes back to each alarm, its retries, its failure events and its log lines. The GMCExport
 * fixture owns the test database, a temporary directory for the log, the HTTP test server and the
 * stop signal. SetUp seeds the obj and alarmresult rows that the alarms refer to. Each test sets
 * the server's reply policy before it starts the client.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <thread>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <atomic>

#include "gathex/export/gmcclient.h"
#include "gathex/export/gmcrequest.h"
#include "shared/text/cp1251.h"
#include "tests/bridgell/testpki.h"
#include "tests/support/httptestserver.h"
#include "tests/support/testdb.h"

namespace {

// Wraps uid in the
// interactionResponse/interactionResult/responseDocument/eventInfoReceptionResponse path that
// ParseGMCUid accepts; answer("") gives an empty uid element.
QByteArray answer(const QString& uid) {
  return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><eom:interactionResponse xmlns:eom=\"urn:eis:sti4ei:eom:4.0\" "
          "xmlns:urn=\"urn:eis:lsm:cmc-titan:DataObjects\"><eom:interactionResult><eom:responseDocument>"
          "<urn:eventInfoReceptionResponse><urn:uid>" +
          uid + "</urn:uid></urn:eventInfoReceptionResponse></eom:responseDocument></eom:interactionResult>"
                "</eom:interactionResponse>")
      .toUtf8();
}

// The children of urn:eventInfoReception of a posted request.
QMap<QString, QString> fieldsOf(const QByteArray& body) {
  // A duplicate child name keeps the last value, because QMap::insert overwrites.
  QMap<QString, QString> out;
  QXmlStreamReader r(body);
  bool inside = false;
  while (!r.atEnd()) {
    r.readNext();
    // Elements are matched by local name only, so any namespace prefix on eventInfoReception
    // counts.
    if (r.isStartElement() && r.name() == QLatin1String("eventInfoReception")) {
      inside = true;
    } else if (r.isEndElement() && r.name() == QLatin1String("eventInfoReception")) {
      inside = false;
    } else if (inside && r.isStartElement()) {
      EXPECT_EQ(r.namespaceUri(), QLatin1String("urn:eis:lsm:cmc-titan:DataObjects"));
      // readElementText reads through the child's end tag, so only leaf children are expected; a
      // child with element content puts the reader into an error state, which the hasError check
      // reports.
      out.insert(r.name().toString(), r.readElementText());
    }
  }
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
  return out;
}

class GMCExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_TRUE(server.listen());
    // Object 5 (s4 '12', s5 '2', s13 '3') is expected to post house 12/3 and building 2. Object 6,
    // with empty s5 and s13, posts house 12. Together they cover both address shapes.
    ASSERT_TRUE(db.conn().exec(
        "insert into obj (id, obj, s3, s4, s5, s13, s15, s18) values "
        "(5, 'Иванова А. П.', 'ул. Ленина', '12', '2', '3', 'Центральный', '+79001234567'), "
        "(6, 'Петров', 'ул. Мира', '12', '', '', 'Северный', '')"));
    // Result 50 has id_send 1 and result 51 has id_send 0; only alarms with result 50 are expected
    // to be posted.
    ASSERT_TRUE(db.conn().exec("insert into alarmresult (id, alarmresult, id_send) values "
                               "(50, 'Помощь оказана', 1), (51, 'Не отправлять', 0)"));
  }
  // Inserts one sgn row with fixed raise, reset and result timestamps. An id of zero or less
  // passes NULL, so the database picks the id, and lastId records it.
  void alarm(int id, int obj, QVariant atype, QVariant alarm02, const QString& comment2,
             QVariant result = {}, const QString& comment3 = {}, int calltype = 1) {
    ASSERT_TRUE(db.conn().exec(
        "insert into sgn (id, id_obj, sdate, id_calltype, id_atype, id_alarm02, areset2, comment2, id_alarmres, "
        "areset3, comment3) values (:id, :obj, '2026-03-04 05:06:07', :ct, :at, :a2, '2026-03-04 05:10:00', :c2, "
        ":ar, '2026-03-04 06:00:00', :c3)",
        {{"id", id > 0 ? QVariant(id) : QVariant()}, {"obj", obj}, {"ct", calltype}, {"at", atype}, {"a2", alarm02}, {"c2", comment2},
         {"ar", result}, {"c3", comment3}}));
    lastId = db.conn().lastInsertId();
  }
  qint64 lastId = 0;
  // An address of localhost is pointed at the test server's port. The short pauses keep retry
  // tests fast. The injected clock lets a test move time on its own.
  void start(TGMCSettings s = {}, TGMCClient::Clock clock = {}) {
    if (s.address == "localhost") s.address = QString("http://127.0.0.1:%1/gmc").arg(server.port());
    s.replyTimeoutMs = 3000;
    TGMCClient::Options o;
    o.ownDb = true;
    o.db = db.params();
    o.logPath = dir.filePath("gmc.txt");
    o.passPauseMs = 10;
    o.failurePauseMs = 20;
    o.clock = std::move(clock);
    client = std::make_unique<TGMCClient>(s, o, &stop);
    ASSERT_TRUE(client->start().ok());
  }
  // Returns an empty string when no row has that id.
  QString uidOf(int id) {
    TIterator it = db.conn().select("select uid from sgn where id=:id", {{"id", id}});
    return it.next() ? it.getString("uid") : QString();
  }
  // Failure events are looked for in both sgn and arc, and the two counts are summed.
  qint64 failureEvents() {
    return db.scalar("select (select count(*) from sgn where id_mes=999501 and id_obj=9999) + "
                     "(select count(*) from arc where id_mes=999501 and id_obj=9999)");
  }
  QString logText() {
    QFile f(client->logFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  void waitAccepted(int n) {
    // Polls up to 500 × 10 ms, about 5 s.
    for (int i = 0; i < 500 && client->accepted() < n; ++i) QThread::msleep(10);
    ASSERT_GE(client->accepted(), n);
  }

  // Members are destroyed in reverse order, so client goes first and never outlives the stop
  // signal, server or database it uses.
  TestDatabase db{"gmc"};
  QTemporaryDir dir;
  THttpTestServer server;
  TStopSignal stop;
  std::unique_ptr<TGMCClient> client;
};

}  // namespace

TEST(GMCRequest, AnswersGiveTheIdentifier) {
  struct Case {
    const char* name;
    QByteArray body;
    const char* uid;
    bool accepted;
  };
  // "-1" and an empty uid parse but are not accepted. A uid that sits outside the expected path,
  // unreadable bytes, and a reply cut at 120 bytes all parse to an empty string.
  const Case kCases[] = {
      {"uid", answer("A-17"), "A-17", true},
      {"minus one", answer("-1"), "-1", false},
      {"empty", answer(""), "", false},
      {"no result", "<a><b><c><urn:uid xmlns:urn=\"u\">x</urn:uid></c></b></a>", "", false},
      {"uid not in the first element",
       "<r><interactionResult><responseDocument><first/><second><uid>x</uid></second></responseDocument>"
       "</interactionResult></r>",
       "", false},
      {"garbage", QByteArray("\x01\x02 not xml <<<", 16), "", false},
      {"cut", answer("A-17").left(120), "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseGMCUid(c.body), QString::fromLatin1(c.uid));
    EXPECT_EQ(GMCUidAccepted(ParseGMCUid(c.body)), c.accepted);
  }
}

TEST_F(GMCExport, FieldsOfAlarmsAndResults) {
  // Six alarms and four posts. Alarm 2's alarm02 row is missing, so it falls back to "другое" with
  // its comment joined by " : ". Alarm 3 takes its type and code from row 127. Alarm 4 is a
  // result, so it is closed and takes its time from areset3.
  alarm(1, 5, 11, QVariant(), "");                       // fire, no comment
  alarm(2, 6, 10, 999, "сосед сообщил");                 // type 10 whose alarm02 row is missing
  alarm(3, 5, 10, 127, "");                              // type 10 with its alarm02 row
  alarm(4, 5, QVariant(), QVariant(), "", 50, "приехали");  // a result marked for sending
  alarm(5, 5, QVariant(), QVariant(), "", 51, "");       // a result not for sending: never posted
  alarm(6, 5, 11, QVariant(), "", {}, {}, 2);            // call type 2: never posted
  server.setPolicy([](const THttpTestServer::Request&, int i) {
    THttpTestServer::Reply r;
    r.body = answer(QString("U%1").arg(i));
    return r;
  });
  start();
  waitAccepted(4);
  // The extra wait lets a wrongly posted fifth or sixth request arrive before the count is
  // checked.
  QThread::msleep(200);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4);
  struct Want {
    const char* what;
    const char* code;
    const char* closed;
    const char* description;
    const char* house;
    const char* regTime;
  };
  const Want kWant[] = {
      {"Пожар", "000127", "false", "Пожар", "12/3", "05:10:00"},
      {"другое", "000328", "false", "Происшествие : сосед сообщил", "12", "05:10:00"},
      {"Пожар", "000127", "false", "Происшествие", "12/3", "05:10:00"},
      {"другое", "000328", "true", "Помощь оказана : приехали", "12/3", "06:00:00"},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto f = fieldsOf(requests[i].body);
    EXPECT_EQ(f.value("what"), QString::fromUtf8(kWant[i].what));
    EXPECT_EQ(f.value("eventCode"), kWant[i].code);
    EXPECT_EQ(f.value("isClosed"), kWant[i].closed);
    EXPECT_EQ(f.value("eventDescription"), QString::fromUtf8(kWant[i].description));
    EXPECT_EQ(f.value("eventAddressHouse"), kWant[i].house);
    EXPECT_EQ(f.value("regDocTime"), kWant[i].regTime);
    EXPECT_EQ(f.value("docDate"), "04.03.2026");
    EXPECT_EQ(f.value("docTime"), "05:06:07");
    EXPECT_EQ(requests[i].contentType, "application/xml; charset=utf-8");
    EXPECT_TRUE(requests[i].head.startsWith("POST /gmc HTTP/1.0"));
    EXPECT_TRUE(requests[i].body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  }
  const auto f = fieldsOf(requests[0].body);
  EXPECT_EQ(f.value("fioInf"), "Иванова А. П.");
  EXPECT_EQ(f.value("eventAddressStreet"), "ул. Ленина");
  EXPECT_EQ(f.value("phoneInf"), "+79001234567");
  EXPECT_EQ(f.value("municipality"), "Центральный");
  EXPECT_EQ(f.value("eventAddressKorp"), "2");
  EXPECT_EQ(f.value("regDocDate"), "04.03.2026");
  // The server numbers requests from 0, so ids 1–4 holding U0–U3 shows the alarms were posted in
  // id order.
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(uidOf(id), QString("U%1").arg(id - 1));
  EXPECT_TRUE(uidOf(5).isEmpty());
  EXPECT_TRUE(uidOf(6).isEmpty());
}

// The first two replies are "-1" and the third is "OK-1". The same body is posted three times, and
// the "-1" replies do not count as failures.
TEST_F(GMCExport, MinusOneIsSentAgain) {
  alarm(1, 5, 11, QVariant(), "");
  server.setPolicy([](const THttpTestServer::Request&, int i) {
    THttpTestServer::Reply r;
    r.body = answer(i < 2 ? "-1" : "OK-1");
    return r;
  });
  start();
  waitAccepted(1);
  ASSERT_EQ(server.requests().size(), 3);
  EXPECT_EQ(server.requests()[0].body, server.requests()[2].body);
  EXPECT_EQ(uidOf(1), "OK-1");
  EXPECT_EQ(client->failures(), 0);
  EXPECT_TRUE(logText().contains(" Неверный Uid...пробую отослать заново"));
}

// Failures start at clock 0. Ten more come as the clock moves 10 × 2900 = 29000 ms, and together
// they give one event. Adding 1200 ms makes 30200 ms, past 30 s after the first event, so further
// failures give a second event.
TEST_F(GMCExport, TenFailuresWithinThirtySecondsWriteOneEvent) {
  alarm(1, 5, 11, QVariant(), "");
  std::atomic<qint64> now{0};
  // The server thread reads healthy while the test writes it, so it is atomic.
  std::atomic<bool> healthy{false};
  server.setPolicy([&](const THttpTestServer::Request&, int) {
    THttpTestServer::Reply r;
    r.status = healthy ? 200 : 500;
    r.body = healthy ? answer("Z") : QByteArray("boom");
    return r;
  });
  start({}, [&] { return now.load(); });
  ASSERT_TRUE(server.waitRequests(10, 10000));
  for (int i = 0; i < 10; ++i) {
    now += 2900;  // ten failures over 29 s
    QThread::msleep(30);
  }
  ASSERT_TRUE(server.waitRequests(20, 10000));
  EXPECT_EQ(failureEvents(), 1);
  now += 1200;  // more than 30 s after the first event
  const int before = server.requests().size();
  ASSERT_TRUE(server.waitRequests(before + 3, 10000));
  EXPECT_EQ(failureEvents(), 2);
  healthy = true;
  waitAccepted(1);
  EXPECT_EQ(uidOf(1), "Z");
  EXPECT_TRUE(logText().contains("!!! Ошибка (TGMCClient.Execute): HTTP/1.0 500"));
}

// Each case's first request gets a bad reply, and the resend gets ID<index>. The client is started
// once and keeps running across cases, so done counts accepted alarms cumulatively.
TEST_F(GMCExport, BadAnswersAreLoggedAndRetriedWithoutLosingOrDuplicating) {
  struct Case {
    const char* name;
    THttpTestServer::Reply::Kind kind;
    int status;
    QByteArray body;
    const char* log;
  };
  const Case kCases[] = {
      {"garbage bytes", THttpTestServer::Reply::Kind::Garbage, 200, {}, "malformed HTTP reply"},
      {"closed mid-answer", THttpTestServer::Reply::Kind::CloseMidway, 200, {}, "reply cut short"},
      {"HTTP 500", THttpTestServer::Reply::Kind::Normal, 500, "err", "HTTP/1.0 500"},
      {"huge body", THttpTestServer::Reply::Kind::Huge, 200, {}, "reply larger than"},
      {"not XML", THttpTestServer::Reply::Kind::Normal, 200, "\x01garbage", "Неверный Uid"},
  };
  int done = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The policy first: the running export may take the new alarm at once.
    const int first = server.requests().size();
    // first is captured by reference and read later on the server thread. It is set before the
    // alarm is inserted, so the bad reply lands on this alarm's first post.
    server.setPolicy([&](const THttpTestServer::Request&, int index) {
      THttpTestServer::Reply r;
      if (index == first) {
        r.kind = c.kind;
        r.status = c.status;
        r.body = c.body;
      } else {
        r.body = answer(QString("ID%1").arg(index));
      }
      return r;
    });
    alarm(0, 5, 11, QVariant(), "");  // the failure events take ids too
    const int id = static_cast<int>(lastId);
    if (!client) start();
    ++done;
    for (int i = 0; i < 500 && client->accepted() < done; ++i) QThread::msleep(10);
    ASSERT_EQ(client->accepted(), done);
    ASSERT_EQ(server.requests().size(), first + 2);  // the bad one and one resend
    EXPECT_EQ(server.requests()[first].body, server.requests()[first + 1].body);
    EXPECT_EQ(uidOf(id), QString("ID%1").arg(first + 1));
    EXPECT_TRUE(logText().contains(c.log)) << logText().right(2000).toStdString();
  }
  // Five cases give exactly five uids, which shows no alarm was lost or stored twice.
  EXPECT_EQ(db.scalar("select count(*) from sgn where uid like 'ID%'"), 5);
}

// The encoding setting changes both the Content-Type charset and the XML declaration.
TEST_F(GMCExport, SingleByteCodePageWhenChosenWithAMatchingDeclaration) {
  alarm(1, 5, 10, QVariant(), "комментарий");
  server.setPolicy([](const THttpTestServer::Request&, int) {
    THttpTestServer::Reply r;
    r.body = answer("W");
    return r;
  });
  TGMCSettings s;
  s.encoding = TGMCEncoding::Cp1251;
  start(s);
  waitAccepted(1);
  const auto q = server.requests().at(0);
  EXPECT_EQ(q.contentType, "application/xml; charset=windows-1251");
  EXPECT_TRUE(q.body.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
  // The reader decodes by the declaration: the texts come out as stored.
  const auto f = fieldsOf(q.body);
  EXPECT_EQ(f.value("eventDescription"), "Происшествие : комментарий");
  EXPECT_EQ(f.value("fioInf"), "Иванова А. П.");
  // Decoding alone would pass with either encoding, so this checks the raw bytes are in cp1251.
  EXPECT_TRUE(q.body.contains(cp1251::encode("Иванова")));
}

TEST_F(GMCExport, UnusableAddressesAreRefused) {
  // The cases are an unsupported scheme, a URL with no host, and HTTPS with a CA file that does
  // not exist.
  for (const char* address : {"ftp://x/", "http://", "https://127.0.0.1:1/"}) {
    SCOPED_TRACE(address);
    TGMCSettings s;
    s.address = address;
    s.caFile = dir.filePath("missing.pem");
    TGMCClient::Options o;
    o.logPath = dir.filePath("refused.txt");
    TGMCClient c(s, o, &stop);
    EXPECT_FALSE(c.start().ok());
  }
}

namespace {

// An HTTPS service on 127.0.0.1 with the given certificate: answers every POST with answer(uid).
class TTlsService {
 public:
  TTlsService(QString cert, QString key) : m_cert(std::move(cert)), m_key(std::move(key)) {}
  // The 50 ms poll timeout lets the thread see m_stop and exit. The listening socket is closed
  // only after the join, so the thread never polls a closed descriptor.
  ~TTlsService() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
  }
  bool listen() {
    // The address is zeroed, so port 0 lets the kernel choose a free port, which getsockname then
    // reads back. The thread starts only once the port is known.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0) return false;
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
    return true;
  }
  int port() const { return m_port; }
  int posts() const { return m_posts; }

 private:
  // Serves one connection at a time. If the certificate or key file cannot be opened, the thread
  // returns and no connection is completed.
  void run() {
    QFile c(m_cert), k(m_key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return;
    const QSslCertificate cert(c.readAll());
    const QSslKey key(k.readAll(), QSsl::Rsa);
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      QSslSocket s;
      s.setLocalCertificate(cert);
      s.setPrivateKey(key);
      if (!s.setSocketDescriptor(fd)) continue;
      s.startServerEncryption();
      // A post is counted only after a completed handshake. So a client that rejects the
      // certificate leaves posts at 0.
      if (!s.waitForEncrypted(3000)) continue;
      QByteArray in;
      while (!in.contains("</eom:interactionRequest>") && s.waitForReadyRead(3000)) in += s.readAll();
      ++m_posts;
      const QByteArray body = answer("TLS-1");
      // Sends an HTTP/1.0 reply with Content-Length, then closes the connection.
      s.write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
      s.waitForBytesWritten(3000);
      s.disconnectFromHost();
    }
  }
  QString m_cert, m_key;
  int m_listen = -1;
  int m_port = 0;
  // m_stop and m_posts are shared between the test thread and the service thread.
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_posts{0};
  std::thread m_thread;
};

}  // namespace

// HTTPS as the gateway service does it: the service's certificate must chain to the configured
// root and name the host; one that does not is refused before anything is posted.
TEST_F(GMCExport, HttpsPeersAreVerified) {
  TTestPki pki;
  ASSERT_TRUE(pki.ok()) << pki.error().toStdString();
  struct Case {
    const char* name;
    bool rogue;
    bool accepted;
  };
  const Case kCases[] = {{"signed by the configured root", false, true}, {"signed by another CA", true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clearing sgn means each case exports only its own alarm.
    ASSERT_TRUE(db.conn().exec("delete from sgn"));
    alarm(0, 5, 11, QVariant(), "");
    TTlsService service(c.rogue ? pki.rogueServerCert() : pki.serverCert(),
                        c.rogue ? pki.rogueServerKey() : pki.serverKey());
    ASSERT_TRUE(service.listen());
    TGMCSettings s;
    s.address = QString("https://127.0.0.1:%1/gmc").arg(service.port());
    s.caFile = pki.caCert();
    // The previous client is destroyed before the new one starts, so only one client runs at a
    // time.
    client.reset();
    start(s);
    if (c.accepted) {
      waitAccepted(1);
      EXPECT_EQ(uidOf(static_cast<int>(lastId)), "TLS-1");
    } else {
      // Waits up to 3 s for at least two failures, which shows the refusal repeats while nothing
      // is posted.
      for (int i = 0; i < 300 && client->failures() < 2; ++i) QThread::msleep(10);
      EXPECT_GE(client->failures(), 2);
      EXPECT_EQ(client->accepted(), 0);
      EXPECT_EQ(service.posts(), 0);
      EXPECT_TRUE(uidOf(static_cast<int>(lastId)).isEmpty());
      EXPECT_TRUE(logText().contains("TLS error")) << logText().right(1500).toStdString();
    }
    client->stop();
  }
}
