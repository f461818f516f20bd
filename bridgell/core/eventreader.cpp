#include "bridgell/core/eventreader.h"

#include "bridgell/core/database.h"
#include "bridgell/core/dovuzstate.h"
#include "bridgell/core/timings.h"
#include "shared/dovuz/dovuzqueue.h"

TDovuzEventReader::TDovuzEventReader(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state)
    : TBridgellWorker(env, QStringLiteral("TDovuzEventReader")), m_db(db), m_state(state) {}

void TDovuzEventReader::readOnce() {
  if (!m_state.infoLoaded) return;
  TDovuzMessageArray batch;
  int last = m_lastId;
  if (!m_db.withConnection([&](TDBConnection& c) { return DovuzReadQueued(c, &last, &batch); }))
    return;
  for (const TDovuzMessage& m : batch) {
    if (m_state.gateways.hand(m)) continue;
    // A gateway added since the last refresh gets its link within one period: wait for it.
    qint64 live = 0;
    m_db.withConnection([&](TDBConnection& c) {
      TIterator it;
      if (!c.open(QStringLiteral("select count(*) from dovuz_gateways where id = :id and deleted <> 1"),
                  {{QStringLiteral("id"), m.gateway_id}}, &it))
        return false;
      live = it.next() ? it.getInt64(0) : 0;
      return true;
    });
    if (live > 0) {
      last = std::min(last, m.id - 1);
      break;
    }
    // No running link for its gateway (deleted or never configured): the row is given up, and
    // kept in dovuz_failed so that the console still shows it.
    if (m_db.withConnection([&](TDBConnection& c) { return DovuzRecordFailed(c, m); })) {
      log(QStringLiteral("message %1 dropped: gateway %2 has no link").arg(m.event_guid).arg(m.gateway_id));
    } else {
      // Not recorded: read again at the next pass.
      last = std::min(last, m.id - 1);
      break;
    }
  }
  m_lastId = last;
}

void TDovuzEventReader::work() {
  log(QStringLiteral("TDovuzEventReader: charging..."));
  if (!pause(m_env.timings.chargeMs)) return;
  log(QStringLiteral("TDovuzEventReader: started"));
  m_lastId = 0;
  while (keepGoing()) {
    guarded([this] { readOnce(); });
    if (!pause(m_env.timings.readerPeriodMs)) break;
  }
}
