/*
 * Converts archived events from arc into gateway messages and queues them in the database in id
 * order. charge() must succeed first: it seeds the gap watch with the highest handled id. Each
 * scanOnce() first reads the ids still open in gaps below that top, then up to 200 rows above it.
 * handleRows() passes each row through the gap watch and decide(), queues it, then marks its id
 * taken. m_last mirrors the watch's top in an atomic so lastProcessed() can be read from other
 * threads.
 */
#include "bridgell/core/sgnscanner.h"

#include "bridgell/core/database.h"
#include "bridgell/core/dovuzstate.h"
#include "bridgell/core/timings.h"
#include "shared/dovuz/dovuzqueue.h"

// Uses the default gap limits and clock.
TDovuzSGNScanner::TDovuzSGNScanner(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state, int scanDays)
    : TDovuzSGNScanner(std::move(env), db, state, scanDays, TIdGapWatch::Limits{}) {}

TDovuzSGNScanner::TDovuzSGNScanner(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state, int scanDays,
                                   TIdGapWatch::Limits gaps, TIdGapWatch::Clock clock)
    : TBridgellWorker(env, QStringLiteral("TDovuzSGNScanner")), m_db(db), m_state(state), m_scanDays(scanDays),
      m_gaps(0, gaps, std::move(clock)) {}

bool TDovuzSGNScanner::charge() {
  qint64 last = -1;
  if (!m_db.withConnection([&](TDBConnection& c) {
        last = DovuzMaxHandledSgnId(c);
        // A negative id counts as failure, and work() keeps retrying.
        return last >= 0;
      }))
    return false;
  m_gaps.reset(last);
  m_last = last;
  return true;
}

int TDovuzSGNScanner::decide(int objectId, int messageCode, int* gatewayId) const {
  TDovuzObjectClass obj;
  // Returns -1 for an unknown object, an unconverted code or a type the object does not send.
  // gatewayId is written only on success.
  if (!m_state.objects.find(objectId, &obj)) return -1;
  const int type = m_state.gateways.convertFor(obj.dovuz_gateway_id, messageCode);
  if (type < 0 || !obj.sends(type)) return -1;
  *gatewayId = obj.dovuz_gateway_id;
  return type;
}

bool TDovuzSGNScanner::handleRows(TIterator& it, int* queued) {
  for (bool row = it.next(); row && keepGoing(); row = it.next()) {
    const qint64 sgnId = it.getInt64(QStringLiteral("id_sgn"));
    // Rows the gap watch does not want, such as ids already taken, are skipped without being
    // queued.
    if (!m_gaps.wanted(sgnId)) continue;  // handled before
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
    if (type >= 0) {
      const TDovuzMessage m = BuildDovuzMessage(ev, type, gatewayId, true);
      // Not queued: the scan stops here and the next one reads this event again.
      if (!m_db.withConnection([&](TDBConnection& c) { return DovuzQueueMessage(c, m); })) return false;
      ++*queued;
    }
    // Taken even when nothing was queued, so an event meant for no gateway is not read again.
    m_gaps.take(sgnId);
    m_last = m_gaps.top();
  }
  return true;
}

int TDovuzSGNScanner::scanOnce() {
  // Until the information reader has loaded the objects, no event can be judged, so nothing is
  // scanned.
  if (!m_state.infoLoaded) return 0;
  QString sql = QStringLiteral(
      "select s.id_sgn, s.id_obj as object_id, s.razdel as part_num, s.zona as zone_num, "
      "r.razdel as part_name, z.zon as zone_name, s.id_mes as message_id, m.mes as message_text, "
      "s.real_date as message_date, o.obj as object_name, o.guid as object_guid "
      "from arc as s "
      "left join razdel as r on r.n = s.razdel and r.id_obj = s.id_obj "
      "left join zon as z on z.id_key = s.zona and z.id_obj = s.id_obj "
      "left join mes as m on m.id = s.id_mes "
      "left join obj as o on o.id = s.id_obj "
      "where %1 %2 order by s.id_sgn asc limit 200");
  TSqlParams params;
  QString age;
  // The age filter is added only when scanDays is positive, and the same clause goes into both
  // queries.
  if (m_scanDays > 0) {
    age = QStringLiteral("and (s.sdate >= subdate(curdate(), interval :days day))");
    params.insert(QStringLiteral("days"), m_scanDays);
  }
  int queued = 0;
  // Events archived late, below the last one handled, first.
  const QVector<qint64> gaps = m_gaps.openGaps(500);
  for (qint64 id : m_gaps.takeGivenUp())
    log(QStringLiteral("TDovuzSGNScanner: sgn_id=%1 never came, given up").arg(id));
  if (!gaps.isEmpty()) {
    TSqlParams p = params;
    const QString in = SqlIdList(gaps, &p);
    TIterator late;
    if (!m_db.withConnection([&](TDBConnection& c) {
          return c.open(sql.arg(QStringLiteral("(s.id_sgn in ") + in + QLatin1Char(')'), age), p, &late);
        }))
      return 0;
    // If a message cannot be queued, the scan ends there and returns the number queued so far.
    if (!handleRows(late, &queued)) return queued;
  }
  params.insert(QStringLiteral("last"), m_gaps.top());
  TIterator it;
  if (!m_db.withConnection([&](TDBConnection& c) {
        return c.open(sql.arg(QStringLiteral("(s.id_sgn > :last)"), age), params, &it);
      }))
    return queued;
  // Its result is not needed: the scan ends either way, and an unqueued row is read again next
  // time.
  handleRows(it, &queued);
  return queued;
}

void TDovuzSGNScanner::work() {
  log(QStringLiteral("TDovuzSGNScanner: charging"));
  // Without the last handled number every old event would be queued again: keep asking.
  while (!charge())
    if (!pause(m_env.timings.scanPeriodMs)) return;
  log(QStringLiteral("TDovuzSGNScanner: last processed sgn_id=%1").arg(m_last.load()));
  if (!pause(m_env.timings.chargeMs)) return;
  log(QStringLiteral("TDovuzSGNScanner: started"));
  while (keepGoing()) {
    guarded([this] { scanOnce(); });
    if (!pause(m_env.timings.scanPeriodMs)) break;
  }
}
