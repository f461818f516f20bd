/*
 * V5Fixture builds the pieces in start: a database manager, a shared event writer unless
 * GX_WITHOUT_EVENT_WRITER is set, and a Vistrel-5 server bound to 127.0.0.1. The server's settings
 * hold raw pointers to the manager and writer. For that reason stop shuts the server down before
 * releasing them. The remaining helpers connect simulated terminals to the chosen port and poll
 * the test database or collect the log files.
 */
#include "tests/gathex/net/v5fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QThread>

#include "gathex/intake/intakeobjects.h"
#include "shared/db/statements.h"

// Sets the global RetryPauseMs to 50 before any server starts.
V5Fixture::V5Fixture(const QString& tag) : m_db(tag) { RetryPauseMs = 50; }

V5Fixture::~V5Fixture() { stop(); }

bool V5Fixture::start(const std::function<void(TVistrel5Settings&)>& adjust) {
  m_manager = std::make_unique<TDBManager>(50, DummyLogger(), m_db.params());
  if (!qEnvironmentVariableIsSet("GX_WITHOUT_EVENT_WRITER"))
    m_writer = std::make_unique<TEventBatchWriter>(m_db.params(), 2, DummyLogger(), nullptr);
  m_server = std::make_unique<TVistrel5Server>(DummyLogger());
  TVistrel5Settings s;
  // Port 0 lets the system pick a free port, which connect later reads from the server.
  s.port = 0;
  s.checkPassword = true;
  s.autoCreateObjects = false;
  s.keepAliveSec = 0;
  s.logDir = m_logDir.path() + "/";
  s.caption = "test server";
  s.db = m_manager.get();
  s.writer = m_writer.get();
  s.stop = &m_stop;
  // A frozen time of 0 means the system clock is used.
  s.clock = [this] {
    const qint64 f = m_frozen.load();
    return f ? QDateTime::fromMSecsSinceEpoch(f) : QDateTime::currentDateTime();
  };
  TTerminalTimeouts& t = s.timeouts;
  t.readyPauseMs = 1;
  t.commandReplyMs = 1500;
  t.drainMs = 2;
  t.partitionReplyMs = 400;
  t.gprsReadMs = 50;
  t.commandPauseMs = 5;
  t.replaceWaitStepMs = 20;
  t.dbPollMs = 0;
  t.delayPollMs = 0;
  // adjust runs last, so it can override any default above.
  if (adjust) adjust(s);
  return m_server->start(s, "127.0.0.1");
}

void V5Fixture::stop() {
  if (m_server) m_server->stop();
  m_server.reset();
  m_writer.reset();
  m_manager.reset();
}

void V5Fixture::addObject(int id, const QString& password, int i12) {
  addObjToDB(m_db.conn(), DummyLogger(), id, true, password);
  m_db.conn().exec("update obj set i12=:i12 where id=:id", {{"i12", i12}, {"id", id}});
}

std::unique_ptr<TV5TerminalClient> V5Fixture::connect(const TV5TerminalSpec& spec) {
  auto c = std::make_unique<TV5TerminalClient>(spec);
  if (!c->connectTo("127.0.0.1", m_server->port())) return nullptr;
  return c;
}

std::unique_ptr<TV5TerminalClient> V5Fixture::online(const TV5TerminalSpec& spec) {
  auto c = connect(spec);
  // Returns null both when the connection fails and when GPRS mode is not reached within 10 s.
  if (c && c->waitFor([](TVistrel5Terminal& t) { return t.inGprsMode(); }, 10000)) return c;
  return nullptr;
}

bool V5Fixture::waitCount(const QString& sql, qint64 expected, int timeoutMs) {
  // Queries every 20 ms, so 5000 ms allows up to 251 queries.
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    if (m_db.scalar(sql) == expected) return true;
    QThread::msleep(20);
  }
  return false;
}

qint64 V5Fixture::stored(const QString& contactId) {
  return m_db.scalar("select count(*) from sgn where Str1=:cid", {{"cid", contactId}});
}

QString V5Fixture::logs() const {
  QString all;
  QDirIterator it(m_logDir.path(), {"*.txt"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    // Each file's text is preceded by its path, so a search can tell which connection wrote it.
    if (f.open(QIODevice::ReadOnly)) all += it.filePath() + "\n" + QString::fromUtf8(f.readAll());
  }
  return all;
}
