// From the console to the gateway: the gateway and the object set up in the console's windows, one
// alarm handed over by hand from the alarm window, delivered by the gateway service to a gateway
// played by the test over HTTPS, and shown by the monitor.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <functional>

#include "bridgell/core/service.h"
#include "shared/dovuz/acidtodovuztable.h"
#include "tests/bridgell/testgateway.h"
#include "tests/bridgell/testpki.h"
#include "tests/support/qtprint.h"
#include "tests/support/testdb.h"
#include "xqm6/card/dovuztab.h"
#include "xqm6/dovuzui/dovuzform.h"
#include "xqm6/dovuzui/dovuzgwsetup.h"
#include "xqm6/feedui/dovuzhandover.h"
#include "xqm6/feedui/feedcontext.h"

namespace {

// Calls done() every 25 ms. Returns true as soon as it holds, and false once more than ms
// milliseconds have passed (60 s by default).
bool waitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(25);
  }
  return true;
}

TEST(DovuzEndToEnd, HandedOverAlarmIsDeliveredAndShownByTheMonitor) {
  TTestPki pki;
  ASSERT_TRUE(pki.ok()) << pki.error().toStdString();
  TestDatabase db(QStringLiteral("xqm6dovuze2e"));
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  TTestGateway gateway(pki.serverCert(), pki.serverKey(), pki.caCert());
  ASSERT_TRUE(gateway.startServing());
  TDBConnection& c = db.conn();
  ASSERT_TRUE(c.exec("insert into obj (id, obj, guid) values (10, 'Аптека', '')"));
  // Only message 1101 gets a dovuz code (1), so alarm 77 below is the only alarm that has one.
  ASSERT_TRUE(c.exec("update mes set dovuz_code = if(id = 1101, 1, -1)"));
  ASSERT_TRUE(c.exec("insert into sgn (id, id_obj, id_mes, razdel, zona, real_date) values (77, 10, 1101, 1, 2, now())"));

  // The gateway, as an administrator enters it.
  TDovuzGWSetup gw(&c, {});
  // Any message box raised while the gateway is set up fails the test.
  gw.message = [](QMessageBox::Icon, const QString& t) { ADD_FAILURE() << t.toStdString(); };
  QString picked;
  // Each browse() call takes the path stored in picked just before it.
  gw.pickFile = [&](TDovuzGWSetup::PathKind, const QString&) { return picked; };
  gw.list();
  gw.addNew();
  gw.nameEdit()->setText("ШПИ-1");
  gw.portEdit()->setText(QString::number(gateway.port()));
  for (auto [kind, path] : {std::pair{TDovuzGWSetup::PathKind::Cert, pki.clientCert()},
                            {TDovuzGWSetup::PathKind::RootCert, pki.caCert()},
                            {TDovuzGWSetup::PathKind::Key, pki.clientKey()}}) {
    picked = path;
    ASSERT_TRUE(gw.browse(kind));
  }
  ASSERT_TRUE(gw.save());

  // The object's card: gateway chosen, a GUID made, nothing sent automatically.
  TCardContext card;
  card.conn = &c;
  TCardDovuzTab tab(&card);
  ASSERT_TRUE(tab.load(10));
  tab.gateways()->setCurrentIndex(tab.gateways()->findText("ШПИ-1"));
  tab.generateGuid();
  ASSERT_TRUE(tab.save());

  // The alarm window's button.
  TACIDToDovuzTable codes;
  ASSERT_GT(codes.load(c), 0);
  TFeedContext fc;
  fc.conn = &c;
  fc.dovuzMode = true;
  fc.dovuzCodes = &codes;
  QPushButton button;
  QLabel error;
  TDovuzHandOver hand(&fc, &button, &error);
  hand.setAlarm(77);
  // The hand-over button is visible for alarm 77 before it is sent.
  ASSERT_FALSE(button.isHidden());
  ASSERT_TRUE(hand.send());

  TDovuzForm monitor(&c);
  monitor.refresh();
  // After the send, the monitor lists one queued row, with the gateway's name in column 2.
  ASSERT_EQ(monitor.queued()->topLevelItemCount(), 1);
  EXPECT_EQ(monitor.queued()->topLevelItem(0)->text(2), "ШПИ-1");

  QTemporaryDir logDir;
  TConfig cfg;
  const TDBParams p = db.params();
  cfg.db_host = p.host;
  cfg.db_port = p.port;
  cfg.db_name = p.database;
  cfg.db_user = p.user;
  cfg.db_password = p.password;
  // Short periods and timeouts let the service read, send and record within the wait below.
  cfg.tls_min_version = QStringLiteral("1.2");
  TBridgellTimings t;
  t.stepMs = 20;
  t.infoPeriodMs = 300;
  t.chargeMs = 0;
  t.readerPeriodMs = 100;
  t.scanPeriodMs = 100;
  t.watchdogMs = 500;
  t.retryPauseMs = 100;
  t.stopPauseMs = 0;
  t.connectTimeoutMs = 3000;
  t.replyTimeoutMs = 5000;
  // The service connects with the test database's own parameters, so it reads the row queued
  // above.
  auto service = std::make_unique<TBridgellService>(cfg, t);
  service->start(logDir.filePath("Bridgell.log"));
  // A row in dovuz_delivered for alarm 77 shows that the service got the gateway's answer.
  ASSERT_TRUE(waitFor([&] { return db.scalar("select count(*) from dovuz_delivered where sgn_id = 77") == 1; }));
  // The service is destroyed before the gateway stops serving.
  service.reset();
  gateway.stopServing();

  bool carried = false;
  // At least one post body must carry the GUID generated on the object's card.
  for (const auto& r : gateway.posts())
    carried |= QString::fromUtf8(r.body).contains(QStringLiteral("<SourceObjectGUID>%1</SourceObjectGUID>").arg(tab.guidEdit()->text()));
  EXPECT_TRUE(carried);
  monitor.refresh();
  EXPECT_EQ(monitor.queued()->topLevelItemCount(), 0);
  // Page 2 of the monitor holds the delivered list.
  monitor.pages()->setCurrentIndex(2);
  ASSERT_EQ(monitor.delivered()->topLevelItemCount(), 1);
  EXPECT_EQ(monitor.delivered()->topLevelItem(0)->text(4), "[10]: (код: 1101) Пожарная тревога, раздел 1, зона 2");
  // Delivered by hand once: never offered again.
  hand.setAlarm(77);
  EXPECT_TRUE(button.isHidden());
}

}  // namespace
