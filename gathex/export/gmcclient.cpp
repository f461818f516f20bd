/*
 * Runs one worker thread that exports due events to the event-information service. start() checks
 * the address and the TLS roots, then launches run(). run() logs in to the database and repeats
 * pass() with short pauses. Each pass takes the oldest due event, posts it as XML over HTTP or
 * HTTPS, and stores the returned uid. A failing pass goes through failed(), which counts it and
 * writes a database event at most once per kFailureEventEveryMs, and then the loop reconnects.
 * stop(), also called by the destructor, raises the stop signal and joins the thread; the atomic
 * counters may be read from other threads meanwhile.
 */
#include "gathex/export/gmcclient.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>
#include <chrono>

#include "gathex/core/messageids.h"
#include "gathex/export/gmcsource.h"
#include "gathex/intake/intake.h"
#include "shared/db/dbconnection.h"
#include "shared/db/session.h"
#include "shared/http/httpexchange.h"
#include "shared/log/logger.h"

namespace {
const QString kClass = QStringLiteral("TGMCClient");
// Minimum spacing between two failure events written to the database; compared against now(), so
// an injected clock controls it.
constexpr qint64 kFailureEventEveryMs = 30000;
// Caps how much of an answer goes to the log: 64 KiB.
constexpr int kLoggedAnswerBytes = 64 * 1024;

// Monotonic time, so a change of the wall clock neither blocks nor hastens the next failure event.
qint64 steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Only forward-declared in the header, so the Qt SSL types stay out of it.
struct TGMCClient::Tls {
  QSslConfiguration config;
};

TGMCClient::TGMCClient(TGMCSettings settings, Options options, const TStopSignal* parent)
    : m_settings(std::move(settings)), m_options(std::move(options)), m_stop(parent),
      m_log(std::make_unique<TLogger>(m_options.logPath)), m_ssl(std::make_unique<Tls>()) {
  // An Options without a clock falls back to the steady clock.
  if (!m_options.clock) m_options.clock = steadyMs;
}

TGMCClient::~TGMCClient() { stop(); }

QString TGMCClient::logFileName() const { return m_log->FileName(); }

qint64 TGMCClient::now() const { return m_options.clock(); }

TResult TGMCClient::start() {
  QString address = m_settings.address.trimmed();
  if (!address.contains(QLatin1String("://"))) address = QStringLiteral("http://") + address;
  const QUrl url(address);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return TResult::Fail(kClass, QStringLiteral("неверный адрес: ") + m_settings.address);
  m_tls = scheme == QLatin1String("https");
  m_host = url.host();
  // An explicit port wins; otherwise 443 for https and 80 for http.
  m_port = url.port(m_tls ? 443 : 80);
  // The request target is the encoded path plus the query: "host/api?x=1" becomes "/api?x=1", and
  // an empty path becomes "/".
  m_path = url.path(QUrl::FullyEncoded).toLatin1();
  if (m_path.isEmpty()) m_path = "/";
  if (url.hasQuery()) m_path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  if (m_tls) {
    // As the gateway service does: the peer's certificate must chain to the trusted roots and
    // name the host.
    m_ssl->config = QSslConfiguration::defaultConfiguration();
    m_ssl->config.setProtocol(QSsl::TlsV1_2OrLater);
    m_ssl->config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // An empty caFile keeps the default configuration's roots; a named file must be readable and
    // hold at least one PEM certificate, or start fails before any thread exists.
    if (!m_settings.caFile.isEmpty()) {
      QFile f(m_settings.caFile);
      if (!f.open(QIODevice::ReadOnly))
        return TResult::Fail(kClass, QStringLiteral("cannot read the root certificate file ") + m_settings.caFile);
      const auto roots = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
      if (roots.isEmpty())
        return TResult::Fail(kClass, QStringLiteral("no certificate in ") + m_settings.caFile);
      m_ssl->config.setCaCertificates(roots);
    }
  }
  // A thread that is already running is not started a second time; the call still reports success.
  if (m_thread.joinable()) return {};
  m_thread = std::thread([this] { run(); });
  return {};
}

void TGMCClient::stop() {
  m_stop.raise();
  if (m_thread.joinable()) m_thread.join();
}

// m_lastFailureEvent moves only when the event row was written, so a failed write is retried at
// the next failure. Example: failures at 0, 10000 and 31000 ms write events at 0 and 31000,
// because 10000 is not more than 30000 past 0.
void TGMCClient::failed(TDBConnection& conn, const QString& error) {
  ++m_failures;
  WriteRoutineError(*m_log, kClass + QStringLiteral(".Execute"), error);
  const qint64 t = now();
  if (m_lastFailureEvent < 0 || t - m_lastFailureEvent > kFailureEventEveryMs) {
    if (MyWriteEventToDataBase(conn, *m_log, kClass, QString(), FlattenLines(error).left(1000), kWorkerHung,
                               kServerObjectId)) {
      ++m_failureEvents;
      m_lastFailureEvent = t;
    }
  }
}

// Returns true when there was nothing to send, when the service answered without a usable uid, or
// when stopping; the caller then simply waits passPauseMs.
bool TGMCClient::pass(TDBConnection& conn, QString* error) {
  TGMCAlarm alarm;
  bool found = false;
  if (!NextGMCAlarm(conn, &alarm, &found)) {
    *error = conn.lastError();
    return false;
  }
  if (!found) return true;
  const QByteArray body = BuildGMCRequest(alarm, m_settings.encoding);
  m_log->WriteLine(QStringLiteral("Получили тревогу из БД"));
  m_log->WriteLine(QStringLiteral("====================XML для отправки===================="));
  m_log->WriteLine(GMCRequestText(body, m_settings.encoding));
  m_log->WriteLine(QString(56, QLatin1Char('=')));
  THttpRequest q;
  q.host = m_host;
  q.port = m_port;
  q.path = m_path;
  q.method = "POST";
  q.body = body;
  q.headers = {{"Content-Type", GMCContentType(m_settings.encoding)}};
  q.tls = m_tls;
  q.connectTimeoutMs = m_settings.connectTimeoutMs;
  q.replyTimeoutMs = m_settings.replyTimeoutMs;
  q.maxReplyBytes = m_settings.maxReplyBytes;
  // Counted before the exchange, so posted() includes attempts that fail.
  ++m_posted;
  // The callback lets the exchange give up as soon as the stop signal is raised.
  const THttpReply reply = HttpExchange(q, m_ssl->config, [this] { return !m_stop.isRaised(); });
  // An exchange cut short by stopping is not reported as a failure, so shutdown writes no failure
  // event.
  if (m_stop.isRaised()) return true;
  if (!reply.ok) {
    *error = reply.error;
    return false;
  }
  // Any status outside 200–299 fails the pass, and the event is retried after failurePauseMs.
  if (reply.status < 200 || reply.status >= 300) {
    *error = QStringLiteral("HTTP/1.0 %1").arg(reply.status);
    return false;
  }
  m_log->WriteLine(QStringLiteral("Получили ответ "));
  m_log->WriteLine(QStringLiteral("||||||||||||||||||||XML ответ|||||||||||||||||||||||||||"));
  m_log->WriteLine(QString::fromUtf8(reply.body.left(kLoggedAnswerBytes)));
  m_log->WriteLine(QString(56, QLatin1Char('|')));
  const QString uid = ParseGMCUid(reply.body);
  // The row keeps its empty uid, so the next pass selects the same oldest event and posts it
  // again.
  if (!GMCUidAccepted(uid)) {
    m_log->WriteLine(QStringLiteral(" Неверный Uid...пробую отослать заново"));
    return true;
  }
  m_log->WriteLine(QStringLiteral("Uid= ") + uid);
  if (!StoreGMCUid(conn, alarm.id, uid)) {
    *error = conn.lastError();
    return false;
  }
  ++m_accepted;
  return true;
}

// Each round of the outer loop opens a fresh connection. Breaking out of the inner loop, or any
// exception, discards it and logs in again.
void TGMCClient::run() {
  m_log->WriteLine(m_settings.caption);
  while (!m_stop.isRaised()) {
    try {
      TDBConnection conn;
      const bool own = m_options.ownDb;
      // ownDb chooses between connecting with Options::db and the process's own login; either way
      // the loop retries every loginPauseMs until it succeeds or the thread stops.
      while (!m_stop.isRaised() && !(own ? conn.MyConnectDB(m_options.db) : MyLoginDB(conn, *m_log))) {
        if (own) WriteRoutineError(*m_log, QStringLiteral("MyLoginDB"), conn.lastError());
        m_stop.waitFor(m_options.loginPauseMs);
      }
      while (!m_stop.isRaised()) {
        QString error;
        if (!pass(conn, &error)) {
          failed(conn, error);
          // The service or the database is in trouble: start over after a pause, not at once.
          m_stop.waitFor(m_options.failurePauseMs);
          break;
        }
        m_stop.waitFor(m_options.passPauseMs);
      }
    } catch (const std::exception& e) {
      WriteRoutineError(*m_log, kClass + QStringLiteral(".Execute"), QString::fromUtf8(e.what()));
      m_stop.waitFor(m_options.failurePauseMs);
    } catch (...) {
      WriteRoutineError(*m_log, kClass + QStringLiteral(".Execute"), QStringLiteral("unknown"));
      m_stop.waitFor(m_options.failurePauseMs);
    }
  }
  m_log->WriteLine(QStringLiteral("Поток завершил работу"));
}
