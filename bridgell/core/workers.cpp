/*
 * Four threads of the service share one TBridgellContext. The info reader reloads the codes, the
 * objects and the gateway links. The scanner turns new archive rows into queued messages, and the
 * event reader hands those messages to gateway links. The watchdog keeps a connection of its own
 * open. The scanner and the event reader stay idle until the info reader has set infoLoaded.
 */
#include "bridgell/core/workers.h"

#include "bridgell/core/context.h"
#include "shared/dovuz/dovuzqueue.h"

TBridgellWorker::TBridgellWorker(TBridgellContext& ctx, const QString& name)
    : m_ctx(ctx), m_name(name) {}

TBridgellWorker::~TBridgellWorker() {
  requestStop();
  wait();
}

void TBridgellWorker::run() {
  try {
    work();
  } catch (const std::exception& e) {
    log(QStringLiteral("%1: thread was killed due to error: %2 (%3)")
            .arg(m_name, QString::fromUtf8(e.what()), ExceptionClassName(e)));
  } catch (...) {
    log(QStringLiteral("%1: thread was killed due to error: %2 (%3)")
            .arg(m_name, QStringLiteral("unknown"), QStringLiteral("unknown")));
  }
  log(m_name + QStringLiteral(": stopped"));
}

// Either the worker's own flag or the context's running flag ends every loop below.
bool TBridgellWorker::keepGoing() const { return !m_stop && m_ctx.running; }

bool TBridgellWorker::pause(int ms) const {
  // The wait goes through the context with m_stop as an extra condition, so either a service stop
  // or this worker's stop cuts it short.
  return m_ctx.pause(ms, [this] { return m_stop.load(); });
}

void TBridgellWorker::log(const QString& text) const { m_ctx.log.write(text); }

void TBridgellWorker::guarded(const std::function<void()>& pass) {
  try {
    pass();
  } catch (const std::exception& e) {
    log(QStringLiteral("%1: error: %2 (%3)").arg(m_name, QString::fromUtf8(e.what()), ExceptionClassName(e)));
  }
}

// ---------------------------------------------------------------------------------------------

TDovuzInfoReader::TDovuzInfoReader(TBridgellContext& ctx)
    : TBridgellWorker(ctx, QStringLiteral("TDovuzInfoReader")) {}

bool TDovuzInfoReader::reload() {
  // The code table's result is ignored: a failed codes load still lets objects and gateways load,
  // and reload() can still return true.
  m_ctx.withConnection([&](TDBConnection& c) { return m_ctx.codes.load(c) >= 0; });
  const bool objects =
      m_ctx.withConnection([&](TDBConnection& c) { return m_ctx.objects.load(c) >= 0; });
  QVector<TDovuzGatewayInfo> rows;
  // A failed read leaves the links as they are: an outage must not stop every link.
  if (!m_ctx.withConnection([&](TDBConnection& c) { return ReadDovuzGateways(c, &rows); }))
    return false;
  // A stop during the reads skips the refresh, so links are not rebuilt while the service is going
  // down.
  if (!keepGoing()) return false;
  m_ctx.gateways.refresh(rows);
  // infoLoaded is set here only after both the objects and the gateways have been read.
  if (objects) m_ctx.infoLoaded = true;
  return objects;
}

void TDovuzInfoReader::work() {
  log(QStringLiteral("TDovuzInfoReader: started"));
  while (keepGoing()) {
    // The first reload comes at once: until the links exist no event can be judged.
    guarded([this] { reload(); });
    if (!pause(m_ctx.timings.infoPeriodMs)) break;
  }
}

// ---------------------------------------------------------------------------------------------

TDovuzEventReader::TDovuzEventReader(TBridgellContext& ctx)
    : TBridgellWorker(ctx, QStringLiteral("TDovuzEventReader")) {}

void TDovuzEventReader::readOnce() {
  // Nothing is read before the first good reload: without links, every message would look
  // undeliverable and be given up.
  if (!m_ctx.infoLoaded) return;
  TDovuzMessageArray batch;
  // last is a working copy: DovuzReadQueued moves it past the batch, and it is pulled back below
  // any message that must be read again.
  int last = m_lastId;
  if (!m_ctx.withConnection([&](TDBConnection& c) { return DovuzReadQueued(c, &last, &batch); }))
    return;
  for (const TDovuzMessage& m : batch) {
    // A link took the message.
    if (m_ctx.gateways.hand(m)) continue;
    // A gateway added since the last refresh gets its link within one period: wait for it.
    qint64 live = 0;
    m_ctx.withConnection([&](TDBConnection& c) {
      TIterator it;
      if (!c.open(QStringLiteral("select count(*) from dovuz_gateways where id = :id and deleted <> 1"),
                  {{QStringLiteral("id"), m.gateway_id}}, &it))
        return false;
      // If the count query fails, live stays 0 and the message is treated as having no gateway.
      live = it.next() ? it.getInt64(0) : 0;
      return true;
    });
    if (live > 0) {
      // With message id 57, last becomes 56, so the next pass reads 57 again. The rest of the
      // batch waits behind it, which keeps the order.
      last = std::min(last, m.id - 1);
      break;
    }
    // No running link for its gateway (deleted or never configured): the row is given up, and
    // kept in dovuz_failed so that the console still shows it.
    if (m_ctx.withConnection([&](TDBConnection& c) { return DovuzRecordFailed(c, m); })) {
      log(QStringLiteral("message %1 dropped: gateway %2 has no link").arg(m.event_guid).arg(m.gateway_id));
    } else {
      // Not recorded: read again at the next pass.
      last = std::min(last, m.id - 1);
      break;
    }
  }
  // Stored only here, so an early return at the read leaves m_lastId unchanged and the same rows
  // are read at the next pass.
  m_lastId = last;
}

void TDovuzEventReader::work() {
  log(QStringLiteral("TDovuzEventReader: charging..."));
  // A stop during the charge pause ends the thread before any read.
  if (!pause(m_ctx.timings.chargeMs)) return;
  log(QStringLiteral("TDovuzEventReader: started"));
  // Each run starts from 0, so every row still in the queue is read again after a start.
  m_lastId = 0;
  while (keepGoing()) {
    guarded([this] { readOnce(); });
    if (!pause(m_ctx.timings.readerPeriodMs)) break;
  }
}

// ---------------------------------------------------------------------------------------------

TDovuzSGNScanner::TDovuzSGNScanner(TBridgellContext& ctx)
    : TBridgellWorker(ctx, QStringLiteral("TDovuzSGNScanner")) {}

bool TDovuzSGNScanner::charge() {
  qint64 last = -1;
  if (!m_ctx.withConnection([&](TDBConnection& c) {
        // A negative value means the database could not tell the number, and that counts as a
        // failed charge.
        last = DovuzMaxHandledSgnId(c);
        return last >= 0;
      }))
    return false;
  m_last = last;
  return true;
}

int TDovuzSGNScanner::decide(int objectId, int messageCode, int* gatewayId) const {
  TDovuzObjectClass obj;
  // An object with no settings yields -1 and no message. So does an object whose gateway has no
  // type for the code, or whose settings do not send that type.
  if (!m_ctx.objects.find(objectId, &obj)) return -1;
  const int type = m_ctx.gateways.convertFor(obj.dovuz_gateway_id, messageCode);
  if (type < 0 || !obj.sends(type)) return -1;
  *gatewayId = obj.dovuz_gateway_id;
  return type;
}

int TDovuzSGNScanner::scanOnce() {
  if (!m_ctx.infoLoaded) return 0;
  // %1 takes the optional date filter. Rows come in id_sgn order, at most 200 per scan, so a
  // backlog is worked off over several passes.
  QString sql = QStringLiteral(
      "select s.id_sgn, s.id_obj as object_id, s.razdel as part_num, s.zona as zone_num, "
      "r.razdel as part_name, z.zon as zone_name, s.id_mes as message_id, m.mes as message_text, "
      "s.real_date as message_date, o.obj as object_name, o.guid as object_guid "
      "from arc as s "
      "left join razdel as r on r.n = s.razdel and r.id_obj = s.id_obj "
      "left join zon as z on z.id_key = s.zona and z.id_obj = s.id_obj "
      "left join mes as m on m.id = s.id_mes "
      "left join obj as o on o.id = s.id_obj "
      "where (s.id_sgn > :last) %1 order by s.id_sgn asc limit 200");
  TSqlParams params{{QStringLiteral("last"), m_last.load()}};
  // With scan_days 3, only events with sdate from three days before today onward are read. A value
  // of 0 or less removes the date limit.
  if (m_ctx.config.scan_days > 0) {
    sql = sql.arg(QStringLiteral("and (s.sdate >= subdate(curdate(), interval :days day))"));
    params.insert(QStringLiteral("days"), m_ctx.config.scan_days);
  } else {
    sql = sql.arg(QString());
  }
  TIterator it;
  // A failed query counts as nothing queued.
  if (!m_ctx.withConnection([&](TDBConnection& c) { return c.open(sql, params, &it); })) return 0;
  int queued = 0;
  // A stop also ends the loop; m_last then holds the last row handled, and the next scan goes on
  // from there.
  for (bool row = it.next(); row && keepGoing(); row = it.next()) {
    const qint64 sgnId = it.getInt64(QStringLiteral("id_sgn"));
    TDovuzEventRow ev;
    ev.sgnId = static_cast<int>(sgnId);
    ev.objectId = it.getInt(QStringLiteral("object_id"));
    ev.messageId = it.getInt(QStringLiteral("message_id"));
    ev.partNum = it.getInt(QStringLiteral("part_num"));
    ev.zoneNum = it.getInt(QStringLiteral("zone_num"));
    ev.partName = it.getString(QStringLiteral("part_name"));
    ev.zoneName = it.getString(QStringLiteral("zone_name"));
    ev.messageText = it.getString(QStringLiteral("message_text"));
    ev.objectGuid = it.getString(QStringLiteral("object_guid")).trimmed();
    ev.realDate = it.getDateTime(QStringLiteral("message_date"));
    int gatewayId = 0;
    const int type = decide(ev.objectId, ev.messageId, &gatewayId);
    // Rows that are not sent still advance m_last below, so they are not looked at again.
    if (type >= 0) {
      const TDovuzMessage m = BuildDovuzMessage(ev, type, gatewayId, true);
      // Not queued: the scan stops here and the next one reads this event again.
      if (!m_ctx.withConnection([&](TDBConnection& c) { return DovuzQueueMessage(c, m); })) break;
      ++queued;
    }
    // m_last only grows, and a handled row is passed over from then on, whether or not it was
    // queued.
    m_last = std::max(m_last.load(), sgnId);
  }
  return queued;
}

void TDovuzSGNScanner::work() {
  log(QStringLiteral("TDovuzSGNScanner: charging"));
  // Without the last handled number every old event would be queued again: keep asking.
  while (!charge())
    if (!pause(m_ctx.timings.scanPeriodMs)) return;
  log(QStringLiteral("TDovuzSGNScanner: last processed sgn_id=%1").arg(m_last.load()));
  // A stop during this wait, or during the charge retries above, ends the thread before the first
  // scan.
  if (!pause(m_ctx.timings.chargeMs)) return;
  log(QStringLiteral("TDovuzSGNScanner: started"));
  while (keepGoing()) {
    guarded([this] { scanOnce(); });
    if (!pause(m_ctx.timings.scanPeriodMs)) break;
  }
}

// ---------------------------------------------------------------------------------------------

TDovuzWatchdog::TDovuzWatchdog(TBridgellContext& ctx)
    : TBridgellWorker(ctx, QStringLiteral("TDovuzWatchdog")) {}

void TDovuzWatchdog::check() {
  if (m_module.isConnected() && m_module.provider().ping()) return;
  if (m_connecting) return;
  m_connecting = true;
  // The connection settings are taken from the config again at each attempt.
  const TDBParams p = m_ctx.config.dbParams();
  log(QStringLiteral("WATCHDOG: no connection with database (%1:%2, username=%3), connecting...")
          .arg(p.host)
          .arg(p.port)
          .arg(p.user));
  if (m_module.MyConnectDB(p))
    log(QStringLiteral("Connected to database"));
  else
    log(QStringLiteral("DB ERROR: ") + m_module.lastError().simplified());
  m_connecting = false;
}

void TDovuzWatchdog::work() {
  while (keepGoing()) {
    // The first check comes one full watchdog period after the start.
    if (!pause(m_ctx.timings.watchdogMs)) break;
    guarded([this] { check(); });
  }
  // On the way out the watchdog closes its own connection.
  if (m_module.isConnected()) {
    m_module.close();
    log(QStringLiteral("Disconnected from database"));
  }
}
