/*
 * Implements the DC-09 test fixture. start() builds a database manager, an optional shared event
 * writer and a receiver on free loopback ports with short time-outs, and stop() tears them down in
 * that reverse order. Helpers add objects, accounts and SIA codes, send single frames, count
 * stored rows and gather logs. The clock is real unless frozen, and both the receiver and the
 * panels from Dc09PanelOf read it, so a test moves time for both sides at once.
 */
#include "tests/gathex/dc09/dc09fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <vector>

#include "gathex/intake/intakeobjects.h"
#include "shared/db/statements.h"
#include "shared/log/logger.h"

// Sets the global RetryPauseMs to 50 for the whole process, not only for this fixture.
Dc09Fixture::Dc09Fixture(const QString& tag) : m_db(tag) { RetryPauseMs = 50; }

Dc09Fixture::~Dc09Fixture() { stop(); }

QDateTime Dc09Fixture::now() const {
  const qint64 f = m_frozen.load();
  // A frozen value of 0 means not frozen, so the real clock is used.
  return f ? QDateTime::fromMSecsSinceEpoch(f) : QDateTime::currentDateTime();
}

bool Dc09Fixture::start(const std::function<void(TDc09Settings&)>& adjust) {
  m_manager = std::make_unique<TDBManager>(10, DummyLogger(), m_db.params());
  // With the variable set, m_writer stays null, and so does s.writer below.
  if (!qEnvironmentVariableIsSet("GX_WITHOUT_EVENT_WRITER"))
    m_writer = std::make_unique<TEventBatchWriter>(m_db.params(), 2, DummyLogger(), nullptr);
  m_receiver = std::make_unique<TDc09Receiver>(DummyLogger());
  TDc09Settings s;
  s.tcpPort = 0;
  s.udpPort = 0;
  s.keepAliveSec = 0;
  s.logDir = m_logDir.path() + "/";
  s.caption = "test receiver";
  s.db = m_manager.get();
  s.writer = m_writer.get();
  s.stop = &m_stop;
  // The receiver keeps this lambda, which reaches the fixture through this. stop() ends the
  // receiver before the fixture goes.
  s.clock = [this] { return now(); };
  s.timeouts.frameMs = 1500;
  s.timeouts.idleSec = 3;
  s.timeouts.sendMs = 1000;
  s.timeouts.supervisionCheckMs = 100;
  s.timeouts.stopMs = 5000;
  // Runs after every default is set, so a test can override any of them.
  if (adjust) adjust(s);
  return m_receiver->start(s, "127.0.0.1");
}

void Dc09Fixture::stop() {
  // The receiver goes before the writer because s.writer is a raw pointer into m_writer, which the
  // receiver's connections may still use.
  if (m_receiver) m_receiver->stop();
  m_receiver.reset();
  m_writer.reset();
  // A connection thread that the stop stopped waiting for (a loaded machine) may still give its
  // slot back: the manager stays until the process ends, as the receiving server's does.
  static std::vector<std::unique_ptr<TDBManager>> retired;
  // stop() may run twice, explicitly and from the destructor. The second time every pointer is
  // already null and nothing happens.
  if (m_manager) retired.push_back(std::move(m_manager));
}

void Dc09Fixture::addObject(int id) { addObjToDB(m_db.conn(), DummyLogger(), id, true, "pass"); }

void Dc09Fixture::addAccount(const QString& account, int objectId, const QString& keyHex, bool required, int receiver,
                             int line, int supervisionSec) {
  m_db.conn().exec("insert into dc09_accounts (account, receiver, line, id_obj, aes_key, encrypted, supervision) "
                   "values (:a, :r, :l, :o, :k, :e, :s)",
                   {{"a", account}, {"r", receiver}, {"l", line}, {"o", objectId}, {"k", keyHex},
                    {"e", required ? 1 : 0}, {"s", supervisionSec}});
}

void Dc09Fixture::addSia(const QString& code, int messageId) {
  m_db.conn().exec("insert into sia (sia, id_mes) values (:s, :m)", {{"s", code}, {"m", messageId}});
}

QByteArray Dc09Fixture::overTcp(const QByteArray& frame, int timeoutMs) {
  TDc09TcpClient c;
  // An empty answer covers both a failed connection and no reply.
  if (!c.connectTo("127.0.0.1", m_receiver->tcpPort())) return {};
  return c.exchange(frame, timeoutMs);
}

QByteArray Dc09Fixture::overUdp(const QByteArray& frame, int timeoutMs) {
  TDc09UdpClient c;
  if (!c.open("127.0.0.1", m_receiver->udpPort())) return {};
  return c.exchange(frame, timeoutMs);
}

qint64 Dc09Fixture::stored(const QString& contactId) {
  return m_db.scalar("select count(*) from sgn where Str1=:cid", {{"cid", contactId}});
}

bool Dc09Fixture::waitCount(const QString& sql, qint64 expected, int timeoutMs) {
  // Polls every 20 ms for an exact match. The <= bound allows one last poll at timeoutMs itself.
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    if (m_db.scalar(sql) == expected) return true;
    QThread::msleep(20);
  }
  return false;
}

QString Dc09Fixture::logs() const {
  QString all;
  QDirIterator it(m_logDir.path(), {"*.txt"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    // Each file's text follows its path, so a failing check can show which log said what.
    if (f.open(QIODevice::ReadOnly)) all += it.filePath() + "\n" + QString::fromUtf8(f.readAll());
  }
  return all;
}

TDc09Panel Dc09PanelOf(Dc09Fixture& f, const QByteArray& account, const QString& keyHex) {
  TDc09PanelSpec s;
  s.account = account;
  s.keyHex = keyHex;
  TDc09Panel p(s);
  // The panel reads the fixture's clock in UTC and holds f by reference, so it must not outlive
  // the fixture.
  p.setClock([&f] { return f.now().toUTC(); });
  return p;
}
