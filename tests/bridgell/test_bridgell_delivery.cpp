// Delivery of queued messages to a gateway played by the test over real HTTPS on 127.0.0.1,
// with certificates made at test time, through the whole service against the real server.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "bridgell/core/service.h"
#include "tests/bridgell/testgateway.h"
#include "tests/bridgell/testpki.h"
#include "tests/support/gathexprocess.h"
#include "tests/support/statusfetch.h"
#include "tests/support/testdb.h"

namespace {

// The station GUID given to the service, sent as SourceObjectGUID for objects whose own guid is
// empty.
const char kStation[] = "5A5A5A5A-0000-1111-2222-333333333333";

// Polls done every 25 ms until it holds or ms milliseconds pass (60 s by default). Tests wait on
// database rows and log text this way instead of fixed sleeps.
bool waitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(25);
  }
  return true;
}

class DeliveryTest : public ::testing::Test {
 protected:
  // The certificates are made once and shared by every test of the suite; SetUp stops each test if
  // making them failed.
  static void SetUpTestSuite() { pki = new TTestPki; }
  static void TearDownTestSuite() {
    delete pki;
    pki = nullptr;
  }

  // Runs before each test; a failed PKI or test database stops the test at once, before any rows
  // are inserted.
  void SetUp() override {
    ASSERT_TRUE(pki->ok()) << pki->error().toStdString();
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    // Object 10 sends type 1 (fire alarm 1101) to gateway 1; it has no GUID of its own.
    ASSERT_TRUE(db.conn().exec(QStringLiteral(
        "insert into obj (id, obj, guid, dovuz_gateway_id, dovuz_messages_mask) values (10, 'Аптека', '', 1, 2)")));
    // All message codes other than 1101 get -1.
    ASSERT_TRUE(db.conn().exec(QStringLiteral("update mes set dovuz_code = if(id = 1101, 1, -1)")));
  }

  void TearDown() override {
    service.reset();
    if (gateway) gateway->stopServing();
  }

  void addGateway(int id, const QString& name, quint16 port) {
    ASSERT_TRUE(db.conn().exec(
        QStringLiteral("insert into dovuz_gateways (id, name, host, port, cert, root_cert, `key`) "
                       "values (:id, :name, '127.0.0.1', :port, :cert, :root, :key)"),
        {{"id", id}, {"name", name}, {"port", port}, {"cert", pki->clientCert()},
         {"root", pki->caCert()}, {"key", pki->clientKey()}}));
  }

  // The gateway object is made only once per test, so later calls start serving again with the
  // same certificates and settings. rogue gives a server certificate from another authority;
  // legacyTls gives an old TLS version that the default minimum refuses.
  void startGateway(bool rogue = false, quint16 port = 0, bool legacyTls = false) {
    if (!gateway)
      gateway = std::make_unique<TTestGateway>(rogue ? pki->rogueServerCert() : pki->serverCert(),
                                               rogue ? pki->rogueServerKey() : pki->serverKey(),
                                               pki->caCert(), legacyTls);
    ASSERT_TRUE(gateway->startServing(port));
  }

  // Inserts an arc event of object 10, message 1101, section 1, zone 2. sgnId becomes its id_sgn,
  // which the checks look up as sgn_id.
  void addEvent(int sgnId) {
    ASSERT_TRUE(db.conn().exec(
        QStringLiteral("insert into arc (id_sgn, id_obj, id_mes, razdel, zona, real_date) "
                       "values (:sgn, 10, 1101, 1, 2, now())"),
        {{"sgn", sgnId}}));
  }

  // failCount is the number of counted failures after which a message is given up, aliveMs is the
  // keep-alive period, and tls is the lowest TLS version allowed. Every timing is cut to tens or
  // hundreds of milliseconds so that each test ends in seconds.
  void startService(int failCount = 3, int aliveMs = 60000, const QString& tls = QStringLiteral("1.2")) {
    TConfig cfg;
    cfg.tls_min_version = tls;
    const TDBParams p = db.params();
    cfg.db_host = p.host;
    cfg.db_port = p.port;
    cfg.db_name = p.database;
    cfg.db_user = p.user;
    cfg.db_password = p.password;
    cfg.guid = QString::fromLatin1(kStation);
    cfg.replace_unknown_guid = true;
    cfg.fail_count = static_cast<quint16>(failCount);
    cfg.metrics_port = metricsPort;
    cfg.key_passwords = keyPasswords;
    TBridgellTimings t;
    t.stepMs = 20;
    t.infoPeriodMs = 300;
    t.chargeMs = 0;
    t.readerPeriodMs = 100;
    t.scanPeriodMs = 100;
    t.watchdogMs = 500;
    t.alivePeriodMs = aliveMs;
    t.retryPauseMs = 100;
    t.stopPauseMs = 0;
    t.connectTimeoutMs = 3000;
    t.replyTimeoutMs = 5000;
    service = std::make_unique<TBridgellService>(cfg, t);
    service->start(logPath());
  }

  QString logPath() const { return logDir.filePath(QStringLiteral("Bridgell.log")); }
  // Reads the whole log on each call. A log not yet written gives an empty string, so waits on it
  // simply keep polling.
  QString logText() const {
    QFile f(logPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Returns the single value of any one-value query, so count("select result_code ...") gives the
  // code rather than a count.
  qint64 count(const QString& sql) { return db.scalar(sql); }
  // POSTs that carried an event message (keep-alives are type 0).
  QList<TTestGateway::Request> eventPosts() const {
    QList<TTestGateway::Request> out;
    for (const auto& r : gateway->posts())
      if (!r.body.contains("<EventType>0</EventType>")) out.push_back(r);
    return out;
  }

  static TTestPki* pki;
  int metricsPort = 0;  // the status page's, when a test wants it
  QString keyPasswords;  // [main] key_passwords
  TestDatabase db{QStringLiteral("dovuzdel")};
  QTemporaryDir logDir;
  std::unique_ptr<TTestGateway> gateway;
  std::unique_ptr<TBridgellService> service;
};
TTestPki* DeliveryTest::pki = nullptr;

TEST_F(DeliveryTest, DeliveredMessageIsRecordedWithTheGatewaysCode) {
  startGateway();
  // The gateway answers with code 3, which must come back in dovuz_delivered.result_code.
  gateway->setReplyCode(3);
  addGateway(1, QStringLiteral("ШПИ-1"), gateway->port());
  addEvent(501);
  startService();

  // Waits for the delivery row, then checks that the message left the queue and never reached the
  // failed table.
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_delivered") == 1; }))
      << logText().toStdString();
  EXPECT_EQ(count("select result_code from dovuz_delivered where sgn_id = 501"), 3);
  EXPECT_EQ(count("select count(*) from dovuz_queued"), 0);
  EXPECT_EQ(count("select count(*) from dovuz_failed"), 0);

  // Exactly one event was posted, however many keep-alives went out.
  const auto posts = eventPosts();
  ASSERT_EQ(posts.size(), 1);
  const QByteArray head = posts[0].head;
  // The request line and headers are checked on the raw head: HTTP/1.0 and XML content.
  EXPECT_TRUE(head.startsWith("POST / HTTP/1.0\r\n")) << head.constData();
  for (const char* header : {"Host: 127.0.0.1:", "Accept: text/xml", "Content-Type: text/xml; charset=UTF-8",
                             "User-Agent: DOZUvoriro"})
    EXPECT_TRUE(head.contains(header)) << header;
  const QString body = QString::fromUtf8(posts[0].body);
  EXPECT_TRUE(body.contains(QStringLiteral("<EventType>1</EventType>")));
  // The object has no GUID: the station's stands in.
  EXPECT_TRUE(body.contains(QStringLiteral("<SourceObjectGUID>%1</SourceObjectGUID>").arg(kStation)));
  // The card text joins the object id, message code, message name, section and zone of the event
  // inserted by addEvent.
  EXPECT_TRUE(body.contains(QStringLiteral("<EventCardContent>[10]: (код: 1101) Пожарная тревога, раздел 1, зона 2</EventCardContent>")));
  // The link opened with a GET.
  ASSERT_FALSE(gateway->requests().isEmpty());
  EXPECT_TRUE(gateway->requests().first().head.startsWith("GET / HTTP/1.0"));
  EXPECT_TRUE(logText().contains(QStringLiteral("was delivered: code=3, comment=ok")));
  // The client key's text is never written to the log.
  EXPECT_FALSE(logText().contains(QStringLiteral("PRIVATE KEY")));
}

TEST_F(DeliveryTest, GatewayDownThenUpGetsTheMessageLater) {
  startGateway();
  const quint16 port = gateway->port();
  // The port is remembered and then closed, so the gateway row points at a port with no listener.
  gateway->stopServing();
  addGateway(1, QStringLiteral("gw"), port);
  addEvent(601);
  startService(1);  // even one counted failure would give the message up

  ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Gateway \"gw\": Socket Error")); }))
      << logText().toStdString();
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_queued") == 1; }));
  QThread::msleep(600);  // several more attempts against the closed port
  // Connection errors are not counted toward fail_count: even with a limit of 1 the message is not
  // given up.
  EXPECT_EQ(count("select count(*) from dovuz_failed"), 0);

  // Serving again on the same port; the running service reaches it without a restart.
  ASSERT_TRUE(gateway->startServing(port));
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_delivered where sgn_id = 601") == 1; }))
      << logText().toStdString();
  EXPECT_EQ(count("select count(*) from dovuz_queued"), 0);
  EXPECT_EQ(count("select count(*) from dovuz_failed"), 0);
  // The outage is logged once by the message loop, not at every attempt.
  EXPECT_EQ(logText().count(QStringLiteral("unable to deliver event")), 0);
}

// The status page a monitoring system reads: deliveries, queues and the link's state as the
// database and the gateway see them, through an outage and back.
TEST_F(DeliveryTest, StatusPageShowsDeliveriesQueuesAndOutages) {
  startGateway();
  const quint16 port = gateway->port();
  addGateway(1, QStringLiteral("ШПИ \"1\""), port);
  addEvent(801);
  metricsPort = FreeLoopbackPort();
  startService(1);
  // The status page must listen on the free port the test picked.
  ASSERT_EQ(service->statusPort(), metricsPort) << logText().toStdString();
  // Quotes in the gateway name are escaped inside the label value, so ШПИ "1" appears with
  // backslashes before each quote.
  const QString up = QStringLiteral("bridgell_gateway_up{gateway=\"1\",name=\"ШПИ \\\"1\\\"\"}");
  const QString queue = QStringLiteral("bridgell_gateway_queue_length{gateway=\"1\",name=\"ШПИ \\\"1\\\"\"}");
  const auto metrics = [&] { return HttpGetLoopback(metricsPort, "/metrics"); };

  // The link counts the delivery a moment before it lets go of the message.
  ASSERT_TRUE(waitFor([&] {
    const QByteArray m = metrics();
    return MetricValue(m, "bridgell_messages_delivered_total") == 1 && MetricValue(m, queue) == 0;
  })) << metrics().toStdString() << logText().toStdString();
  EXPECT_EQ(count("select count(*) from dovuz_delivered where sgn_id = 801"), 1);
  // After the delivery everything reads healthy: nothing queued or failed, and both the gateway
  // and the database are up.
  QByteArray m = metrics();
  EXPECT_EQ(MetricValue(m, "bridgell_queued_rows"), 0) << m.toStdString();
  EXPECT_EQ(MetricValue(m, up), 1) << m.toStdString();
  EXPECT_EQ(MetricValue(m, queue), 0);
  EXPECT_EQ(MetricValue(m, "bridgell_messages_failed_total"), 0);
  EXPECT_EQ(MetricValue(m, "bridgell_database_up"), 1);
  // The scanner's last sgn id is the event's, 801.
  EXPECT_EQ(MetricValue(m, "bridgell_last_scanned_sgn_id"), 801);
  EXPECT_EQ(MetricValue(m, "bridgell_worker_alive{worker=\"TDovuzSGNScanner\"}"), 1) << m.toStdString();
  // /health answers with a JSON status of ok while everything is up.
  const QByteArray health = HttpGetLoopback(metricsPort, "/health");
  EXPECT_TRUE(health.startsWith("HTTP/1.1 200 OK")) << health.toStdString();
  EXPECT_TRUE(health.contains("\"status\":\"ok\"")) << health.toStdString();

  // The gateway goes away: the next message waits, in the table and in the link's hand.
  gateway->stopServing();
  addEvent(802);
  // The gateway-up gauge drops to 0 once the link fails.
  ASSERT_TRUE(waitFor([&] { return MetricValue(metrics(), up) == 0; })) << metrics().toStdString();
  m = metrics();
  // The queued-rows gauge equals the table's own count, and the link's queue holds that same
  // single message.
  EXPECT_EQ(MetricValue(m, "bridgell_queued_rows"), count("select count(*) from dovuz_queued"));
  EXPECT_EQ(MetricValue(m, "bridgell_queued_rows"), 1);
  EXPECT_EQ(MetricValue(m, queue), 1);
  // At least one, because the exact number of retries depends on timing.
  EXPECT_GE(MetricValue(m, "bridgell_link_failures_total"), 1);

  ASSERT_TRUE(gateway->startServing(port));
  ASSERT_TRUE(waitFor([&] {
    const QByteArray m = metrics();
    return MetricValue(m, "bridgell_messages_delivered_total") == 2 && MetricValue(m, up) == 1 &&
           MetricValue(m, "bridgell_queued_rows") == 0;
  })) << metrics().toStdString();
  m = metrics();
  EXPECT_EQ(MetricValue(m, up), 1);
  EXPECT_EQ(MetricValue(m, "bridgell_queued_rows"), 0);
  EXPECT_EQ(count("select count(*) from dovuz_delivered"), 2);
  // Any other path answers 404.
  EXPECT_EQ(HttpGetLoopback(metricsPort, "/").left(24), "HTTP/1.1 404 Not Found\r\n");
}

TEST_F(DeliveryTest, RepeatedFailuresEndInFailedTable) {
  startGateway();
  gateway->setReplyBody("<Response><Status>busy</Status></Response>");  // no errorresult: -20
  addGateway(1, QStringLiteral("gw"), gateway->port());
  addEvent(701);
  startService(2);

  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_failed where sgn_id = 701") == 1; }))
      << logText().toStdString();
  EXPECT_EQ(count("select count(*) from dovuz_queued"), 0);
  EXPECT_EQ(count("select count(*) from dovuz_delivered"), 0);
  // Two attempts for fail_count 2, each posted and answered, before the row moves to dovuz_failed.
  EXPECT_EQ(eventPosts().size(), 2);
  const QString log = logText();
  // Each answered but refused attempt is logged, unlike the socket outage in the test above.
  EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("unable to deliver event \\S+: code=-20, comment="))), 2);
  EXPECT_TRUE(log.contains(QStringLiteral("skipped due to delivery errors")));
}

TEST_F(DeliveryTest, IdleLinkSendsKeepAlives) {
  startGateway();
  addGateway(1, QStringLiteral("gw"), gateway->port());
  // No events are added, so the link sends only keep-alives, every 400 ms here.
  startService(3, 400);

  // At least three posts give two gaps to measure.
  ASSERT_TRUE(waitFor([&] { return gateway->posts().size() >= 3; })) << logText().toStdString();
  const auto posts = gateway->posts();
  for (int i = 1; i < posts.size(); ++i)  // each after the period of silence, never sooner
    EXPECT_GE(posts[i].receivedMs - posts[i - 1].receivedMs, 350) << i;
  // Every post, the first included, is a keep-alive carrying the station GUID and an empty info
  // content.
  for (const auto& r : posts) {
    const QString body = QString::fromUtf8(r.body);
    EXPECT_TRUE(body.contains(QStringLiteral("<EventType>0</EventType>")));
    EXPECT_TRUE(body.contains(QStringLiteral("<SourceObjectGUID>%1</SourceObjectGUID>").arg(kStation)));
    EXPECT_TRUE(body.contains(QStringLiteral("<EventInfoContent></EventInfoContent>")));
  }
  EXPECT_FALSE(logText().contains(QStringLiteral("keep-alive message failed")));
}

TEST_F(DeliveryTest, GatewayWithCertificateOfAnotherAuthorityIsRefused) {
  // The gateway presents a server certificate not signed by the CA that the gateway row trusts.
  startGateway(true);
  addGateway(1, QStringLiteral("impostor"), gateway->port());
  addEvent(801);
  startService(1);

  ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Gateway \"impostor\": TLS error")); }))
      << logText().toStdString();
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_queued") == 1; }));
  // Time for further attempts, none of which may reach the gateway's request handling.
  QThread::msleep(500);
  EXPECT_TRUE(gateway->requests().isEmpty());  // nothing was sent to it
  EXPECT_EQ(count("select count(*) from dovuz_delivered"), 0);
  EXPECT_EQ(count("select count(*) from dovuz_failed"), 0);  // kept for when it is put right
}

TEST_F(DeliveryTest, GatewaysComeAndGoWithTheirRows) {
  startGateway();
  addGateway(1, QStringLiteral("first"), gateway->port());
  startService();
  // The service logs each gateway it starts from a row; this wait confirms gateway 1 is running.
  ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("TDovuzGateway: \"first\" 127.0.0.1:")); }));

  // Added while the service runs, and picked up without a restart.
  addGateway(2, QStringLiteral("second"), gateway->port());
  ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("TDovuzGateway: \"second\" 127.0.0.1:")); }))
      << logText().toStdString();

  // Setting the deleted flag stops that gateway's link only.
  ASSERT_TRUE(db.conn().exec(QStringLiteral("update dovuz_gateways set deleted = 1 where id = 1")));
  ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("TDovuzGateway: \"first\" stopped")); }))
      << logText().toStdString();
  EXPECT_FALSE(logText().contains(QStringLiteral("TDovuzGateway: \"second\" stopped")));

  // A message for the deleted gateway leaves the queue, kept as failed; the other is delivered.
  ASSERT_TRUE(db.conn().exec(QStringLiteral(
      "insert into dovuz_queued (event_guid, event_type, gateway_id, sgn_id, automatic) values "
      "('A0000000-0000-0000-0000-000000000001', 1, 1, 901, 0), "
      "('A0000000-0000-0000-0000-000000000002', 1, 2, 902, 0)")));
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_queued") == 0; })) << logText().toStdString();
  // There is one row per table, so the scalar is the sgn_id itself.
  EXPECT_EQ(count("select sgn_id from dovuz_failed"), 901);
  EXPECT_EQ(count("select sgn_id from dovuz_delivered"), 902);
}

TEST_F(DeliveryTest, MessageHeldByALinkSurvivesARestart) {
  startGateway();
  const quint16 port = gateway->port();
  gateway->stopServing();
  addGateway(1, QStringLiteral("gw"), port);
  addEvent(1001);
  startService();
  ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Gateway \"gw\": Socket Error")); }));
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_queued") == 1; }));
  service.reset();  // stopped while the link held the message

  ASSERT_TRUE(gateway->startServing(port));
  startService();
  // After the restart the message the link held is still delivered, once.
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_delivered where sgn_id = 1001") == 1; }))
      << logText().toStdString();
  QThread::msleep(500);  // the scanner has run again meanwhile: the event is not queued twice
  EXPECT_EQ(count("select count(*) from dovuz_queued"), 0);
  EXPECT_EQ(count("select count(*) from dovuz_delivered"), 1);
  // Only one event POST in total, so the restarted service did not send it again.
  EXPECT_EQ(eventPosts().size(), 1);
}

TEST_F(DeliveryTest, OldTlsGatewayIsReachedOnlyWhenTheInstallationAllowsIt) {
  startGateway(false, 0, true);
  addGateway(1, QStringLiteral("old"), gateway->port());
  addEvent(1101);
  startService(1);
  // With the default minimum of 1.2 the handshake fails, and the message stays queued rather than
  // failed.
  ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Gateway \"old\": TLS error")); }))
      << logText().toStdString();
  EXPECT_TRUE(eventPosts().isEmpty());
  EXPECT_EQ(count("select count(*) from dovuz_failed"), 0);
  // Stopped, then started again with minimum 1.0 against the same gateway and the same queued
  // message.
  service.reset();

  startService(1, 60000, QStringLiteral("1.0"));
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_delivered where sgn_id = 1101") == 1; }))
      << logText().toStdString();
  // Allowing 1.0 is logged as a warning.
  EXPECT_TRUE(logText().contains(QStringLiteral("WARNING: gateways may use TLS 1.0")));
}

// An encrypted client key is opened with the password the console keeps for the gateway in its
// owner-only file. The file is read again at every link set-up, so mending it needs no restart.
TEST_F(DeliveryTest, EncryptedClientKeyIsOpenedWithThePasswordFromTheOwnerOnlyFile) {
  startGateway();
  addGateway(1, QStringLiteral("enc"), gateway->port());
  // Replaces the plain client key with the encrypted one.
  ASSERT_TRUE(db.conn().exec(QStringLiteral("update dovuz_gateways set `key` = :k where id = 1"),
                             {{"k", pki->clientKeyEncrypted()}}));
  // This path reaches the service as key_passwords when startService runs.
  keyPasswords = logDir.filePath(QStringLiteral("DovuzKeys.ini"));
  // Rewrites the file, then sets its mode; either step failing fails the test.
  auto writeKeys = [&](const QByteArray& text, QFileDevice::Permissions mode) {
    QFile f(keyPasswords);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    ASSERT_TRUE(QFile::setPermissions(keyPasswords, mode));
  };
  const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // The right password, but with group and other read bits set, so the first step sees the file
  // refused.
  writeKeys("[DovuzKeys]\ngw1=" + QByteArray(TTestPki::kEncryptedKeyPassword) + "\n",
            ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  addEvent(701);
  startService();
  struct Step {
    const char* what;
    QByteArray file;
    QFileDevice::Permissions mode;
    const char* logLine;
  };
  // Each step mends one problem and brings in the next. The first keeps the file as written, the
  // second leaves an entry for gw2 only, and the third gives gw1 a wrong password. Each must
  // produce its log line while nothing is posted.
  const Step kSteps[] = {
      {"file readable by others", {}, {}, "must be readable by its owner only"},
      {"no password for this gateway", "[DovuzKeys]\ngw2=other\n", ownerOnly,
       "the key is encrypted and no password is set for it"},
      {"a wrong password", "[DovuzKeys]\ngw1=wrong\n", ownerOnly, "the key is encrypted and its password does not open it"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    // An empty file field leaves the file and its mode as they are.
    if (!step.file.isEmpty()) writeKeys(step.file, step.mode);
    ASSERT_TRUE(waitFor([&] { return logText().contains(QString::fromUtf8(step.logLine)); })) << logText().toStdString();
    EXPECT_TRUE(eventPosts().isEmpty());
  }
  // The password reaches the log in none of the steps.
  EXPECT_FALSE(logText().contains(QString::fromLatin1(TTestPki::kEncryptedKeyPassword)));
  // Mended with an owner-only mode and the right password, so the queued event now goes out.
  writeKeys("[DovuzKeys]\ngw1=" + QByteArray(TTestPki::kEncryptedKeyPassword) + "\n", ownerOnly);
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from dovuz_delivered where sgn_id = 701") == 1; }))
      << logText().toStdString();
  EXPECT_EQ(count("select count(*) from dovuz_failed"), 0);
  EXPECT_FALSE(logText().contains(QString::fromLatin1(TTestPki::kEncryptedKeyPassword)));
}

}  // namespace
