/*
 * Runs one gateway link as a thread. Messages handed in are queued under m_queueLock. loop() takes
 * one at a time into m_current, posts it over an HTTPS client built on demand, and records the
 * outcome before taking the next. An unreachable gateway keeps the message for a retry, while
 * refused answers count towards fail_count. An outcome that cannot be written stays in m_pending
 * and is retried before anything else is sent. When nothing is queued, a keep-alive goes out after
 * alive_period without sends.
 */
#include "bridgell/core/gateway.h"

#include <QDateTime>
#include "bridgell/core/database.h"
#include "bridgell/core/exceptionname.h"
#include "bridgell/core/httpsclient.h"
#include "bridgell/core/keypasswords.h"
#include "bridgell/core/servicelog.h"
#include "bridgell/core/timings.h"
#include "shared/dovuz/dovuzqueue.h"

namespace {
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Built once on first use and shared by every POST of every link.
const QList<QPair<QByteArray, QByteArray>>& postHeaders() {
  static const QList<QPair<QByteArray, QByteArray>> h = {
      {"Accept", "text/xml"},
      {"Content-Type", "text/xml; charset=UTF-8"},
      {"User-Agent", "DOZUvoriro"},
  };
  return h;
}
}  // namespace

TDovuzGateway::TDovuzGateway(TWorkerEnv env, TBridgellDatabase& db, const TLinkSettings& link,
                             const TDovuzGatewayInfo& info, TDeliveryTally& tally)
    : m_env(env), m_db(db), m_tally(tally), m_link(link), m_info(info), m_stop(&env.stop) {}

// Stops the thread and waits for run() to return, so no member is destroyed while the thread still
// uses it.
TDovuzGateway::~TDovuzGateway() {
  requestStop();
  wait();
}

void TDovuzGateway::enqueue(const TDovuzMessage& m) {
  std::lock_guard lock(m_queueLock);
  m_queue.push(m);
}

int TDovuzGateway::waiting() const {
  std::lock_guard lock(m_queueLock);
  return m_queue.count();
}

TGatewayFigures TDovuzGateway::figures() const {
  return {m_info.id, m_info.name, waiting(), m_sending.load(), m_linkDown.load()};
}

void TDovuzGateway::log(const QString& text) const { m_env.log.write(text); }

void TDovuzGateway::run() {
  log(QStringLiteral("TDovuzGateway: \"%1\" %2:%3 started").arg(m_info.name, m_info.host).arg(m_info.port));
  try {
    loop();
  } catch (const std::exception& e) {
    log(QStringLiteral("TDovuzGateway: \"%1\" was killed due to error: %2 (%3)")
            .arg(m_info.name, QString::fromUtf8(e.what()), ExceptionClassName(e)));
  } catch (...) {
    log(QStringLiteral("TDovuzGateway: \"%1\" was killed due to error: %2 (%3)")
            .arg(m_info.name, QStringLiteral("unknown"), QStringLiteral("unknown")));
  }
  // Once the loop has ended, the client is dropped and messages still waiting in the queue are
  // discarded.
  m_client.reset();
  {
    std::lock_guard lock(m_queueLock);
    m_queue.clear();
  }
  log(QStringLiteral("TDovuzGateway: \"%1\" stopped").arg(m_info.name));
}

bool TDovuzGateway::ensureClient() {
  if (m_client) return true;
  THttpsTarget t;
  t.host = m_info.host;
  t.port = m_info.port;
  t.certFile = m_info.cert;
  t.keyFile = m_info.key;
  t.rootCertFile = m_info.root_cert;
  // Read at every set-up: a password stored or mended by the console is taken without a restart.
  if (TResult r = LoadGatewayKeyPassword(m_link.keyPasswordFile, m_info.id, &t.keyPassword); !r) {
    const QString error = r.text();
    if (error != m_clientError) log(QStringLiteral("Gateway \"%1\": %2").arg(m_info.name, error));
    m_clientError = error;
    return false;
  }
  t.protocol = m_link.protocol;
  t.connectTimeoutMs = m_env.timings.connectTimeoutMs;
  t.replyTimeoutMs = m_env.timings.replyTimeoutMs;
  // The client gets keepGoing so it can tell when the link must stop.
  auto client = std::make_unique<THttpsClient>(t, [this] { return keepGoing(); });
  QString error;
  if (!client->setup(&error)) {
    // Logged once per distinct reason; the files are tried again before each send.
    if (error != m_clientError)
      log(QStringLiteral("Gateway \"%1\": %2").arg(m_info.name, error));
    m_clientError = error;
    return false;
  }
  m_clientError.clear();
  m_client = std::move(client);
  return true;
}

void TDovuzGateway::loop() {
  // One GET goes out before the loop when a client can be set up; its result is discarded.
  if (ensureClient()) m_client->request("GET", QByteArray(), {});  // its outcome does not matter
  while (keepGoing()) {
    try {
      // No new message is taken while an outcome is unwritten; a failed write is retried after
      // retryPauseMs.
      if (m_pending != Pending::None) {
        if (!finishPending()) pause(m_env.timings.retryPauseMs);
        continue;
      }
      if (!m_current) {
        std::lock_guard lock(m_queueLock);
        TDovuzMessage next;
        if (m_queue.pop(&next)) {
          m_current = next;
          m_sending = true;
          // Each message starts with its own count of refused answers.
          m_failCount = 0;
        }
      }
      if (m_current) {
        deliverCurrent();
        continue;
      }
      // m_lastSendMs moves with every send, deliveries included, so a keep-alive goes out only
      // after alivePeriodMs with no send at all. For example, with 10000 ms, the last send at t
      // gives the next keep-alive at t+10000 at the earliest.
      if (m_lastSendMs == 0 || nowMs() - m_lastSendMs >= m_link.alivePeriodMs) {
        bool linkFailure = false;
        const TGatewayReply reply =
            sendDocument(BuildEventDocument(KeepAliveMessage(m_link.guid)), &linkFailure);
        if (!reply.success()) {
          ++m_tally.keepAliveFailures;
          log(QStringLiteral("keep-alive message failed: code=%1, comment=%2").arg(reply.code).arg(reply.comment));
        }
      }
      // Idle: the queue is looked at again after a step.
      pause(m_env.timings.stepMs);
    } catch (const std::exception& e) {
      // An exception escaping a step is logged and the loop goes on after a pause, with m_current
      // and m_pending unchanged.
      log(QStringLiteral("ProcessPacket(): thread \"%1\": exception: net I/O error: %2")
              .arg(m_info.name, QString::fromUtf8(e.what())));
      pause(m_env.timings.retryPauseMs);
    }
  }
}

TGatewayReply TDovuzGateway::sendDocument(const QByteArray& doc, bool* linkFailure) {
  // The time is stamped even when the client cannot be built, so the idle loop does not retry the
  // keep-alive at every step.
  m_lastSendMs = nowMs();
  *linkFailure = false;
  if (!ensureClient()) {
    *linkFailure = true;
    ++m_tally.linkFailures;
    // An empty body stands for no answer.
    return ParseGatewayReply(QByteArray());
  }
  const THttpsClient::Result r = m_client->request("POST", doc, postHeaders());
  if (r.ok) return ParseGatewayReply(r.body);
  // Any other failure is not a link failure, so for a message it counts as a refused answer in
  // deliverCurrent().
  if (r.socketError || r.tlsError) {
    // The gateway cannot be reached (or refused our trust): not the message's fault.
    *linkFailure = true;
    ++m_tally.linkFailures;
    // Only the first failure of a run is logged, since deliverCurrent() keeps m_linkDown set until
    // a send gets through.
    if (!m_linkDown) log(QStringLiteral("Gateway \"%1\": %2").arg(m_info.name, r.error));
  } else {
    log(QStringLiteral("EXCEPTION: thread \"%1\": SendMessage(): %2").arg(m_info.name, r.error));
  }
  return ParseGatewayReply(QByteArray());
}

void TDovuzGateway::deliverCurrent() {
  TDovuzMessage& m = *m_current;
  // With replace_unknown_guid, the service's guid stands in for an empty source guid; the change
  // stays on m_current for any retry.
  if (m.source_guid.isEmpty() && m_link.replaceUnknownGuid) m.source_guid = m_link.guid;
  bool linkFailure = false;
  const TGatewayReply reply = sendDocument(BuildEventDocument(m), &linkFailure);
  if (reply.success()) {
    m_linkDown = false;
    log(QStringLiteral("event %1 was delivered: code=%2, comment=%3").arg(m.event_guid).arg(reply.code).arg(reply.comment));
    // The outcome is staged before it is written, so if the write fails, loop() retries it instead
    // of sending again.
    m_pending = Pending::Delivered;
    m_pendingCode = reply.code;
    m_archiveErrorLogged = false;
    ++m_tally.delivered;
    finishPending();
    return;
  }
  // A link failure neither counts towards fail_count nor ends the message: it stays current and is
  // sent again after the pause.
  if (linkFailure) {
    m_linkDown = true;
    pause(m_env.timings.retryPauseMs);
    return;
  }
  m_linkDown = false;
  log(QStringLiteral("unable to deliver event %1: code=%2, comment=%3").arg(m.event_guid).arg(reply.code).arg(reply.comment));
  ++m_failCount;
  ++m_tally.refusedAnswers;
  // With fail_count 3, the third refused answer gives the message up; earlier ones leave it
  // current for the next pass.
  if (m_failCount >= m_link.failCount) {
    ++m_tally.givenUp;
    log(QStringLiteral("message %1 skipped due to delivery errors").arg(m.event_guid));
    m_pending = Pending::Failed;
    finishPending();
  }
}

// Writes the outcome of the current message; the message stays current (and nothing is sent)
// until its outcome is in the database, so a row is never lost or sent twice for want of it.
bool TDovuzGateway::finishPending() {
  // With nothing current there is nothing to write, and the pending state is simply cleared.
  if (!m_current) {
    m_pending = Pending::None;
    return true;
  }
  const TDovuzMessage& m = *m_current;
  bool done = false;
  if (m_pending == Pending::Delivered) {
    const int code = m_pendingCode;
    done = m_db.withConnection([&](TDBConnection& c) { return DovuzRecordDelivered(c, m, code); });
    if (!done) {
      if (!m_archiveErrorLogged) log(QStringLiteral("unable to move delivered event to archive"));
      m_archiveErrorLogged = true;
      // It has been delivered: at least it must not be delivered again.
      done = m.id <= 0 || m_db.withConnection([&](TDBConnection& c) {
               qint64 affected = 0;
               return c.exec(QStringLiteral("delete from dovuz_queued where id = :id"),
                             {{QStringLiteral("id"), m.id}}, &affected);
             });
    }
  } else if (m_pending == Pending::Failed) {
    done = m_db.withConnection([&](TDBConnection& c) { return DovuzRecordFailed(c, m); });
  }
  // Only a written outcome frees the link for the next message; otherwise m_pending stays set.
  if (done) {
    m_pending = Pending::None;
    m_current.reset();
    m_sending = false;
    m_failCount = 0;
  }
  return done;
}
