#include "bridgell/core/inforeader.h"

#include "bridgell/core/database.h"
#include "bridgell/core/dovuzstate.h"
#include "bridgell/core/timings.h"

TDovuzInfoReader::TDovuzInfoReader(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state)
    : TBridgellWorker(env, QStringLiteral("TDovuzInfoReader")), m_db(db), m_state(state) {}

bool TDovuzInfoReader::reload() {
  m_db.withConnection([&](TDBConnection& c) { return m_state.codes.load(c) >= 0; });
  const bool objects = m_db.withConnection([&](TDBConnection& c) { return m_state.objects.load(c) >= 0; });
  QVector<TDovuzGatewayInfo> rows;
  // A failed read leaves the links as they are: an outage must not stop every link.
  if (!m_db.withConnection([&](TDBConnection& c) { return ReadDovuzGateways(c, &rows); })) return false;
  if (!keepGoing()) return false;
  m_state.gateways.refresh(rows);
  if (objects) m_state.infoLoaded = true;
  return objects;
}

void TDovuzInfoReader::work() {
  log(QStringLiteral("TDovuzInfoReader: started"));
  while (keepGoing()) {
    // The first reload comes at once: until the links exist no event can be judged.
    guarded([this] { reload(); });
    if (!pause(m_env.timings.infoPeriodMs)) break;
  }
}
