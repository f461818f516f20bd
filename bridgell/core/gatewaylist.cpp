/*
 * Keeps the running gateway links in a map by id under one lock, so the event reader's hand-off,
 * refreshes and status queries see the same set. A refresh starts links for new rows, replaces
 * finished ones and retires those left out. Retired links are asked to stop and kept in m_retired
 * until their threads end. waitStopped() and the destructor wait for them, so no thread object is
 * destroyed while it still runs.
 */
#include "bridgell/core/gatewaylist.h"

#include <algorithm>

#include "bridgell/core/timings.h"
#include "shared/db/dbconnection.h"
#include "shared/dovuz/acidtodovuztable.h"

TDovuzGatewayList::TDovuzGatewayList(TWorkerEnv env, TBridgellDatabase& db, const TLinkSettings& link,
                                     const TACIDToDovuzTable& codes, TDeliveryTally& tally)
    : m_env(env), m_db(db), m_link(link), m_codes(codes), m_tally(tally) {}

TDovuzGatewayList::~TDovuzGatewayList() {
  sweepAll();
  if (!waitStopped(m_env.timings.linkStopWaitMs)) {
    // A link stuck in a system call: the process is ending, so it is let go rather than freed.
    std::lock_guard lock(m_lock);
    // Each leaked shared_ptr keeps its link's count above zero, so the still-running thread object
    // is never destroyed.
    for (auto& link : m_retired) new std::shared_ptr<TDovuzGateway>(std::move(link));
    m_retired.clear();
  }
}

void TDovuzGatewayList::refresh(const QVector<TDovuzGatewayInfo>& rows) {
  std::lock_guard lock(m_lock);
  // Retired links that have finished are dropped first, keeping m_retired short across refreshes.
  reapLocked();
  for (const TDovuzGatewayInfo& row : rows) {
    // Rows with a negative id get no link.
    if (row.id < 0) continue;
    auto* existing = m_links.find(row.id);
    if (existing && (*existing)->isFinished()) {
      // A link that ended by itself (an error escaped it) is replaced.
      retireLocked(*existing);
      m_links.remove(row.id);
      existing = nullptr;
    }
    if (!existing) {
      auto link = std::make_shared<TDovuzGateway>(m_env, m_db, m_link, row, m_tally);
      link->setGeneration(m_generation);
      m_links.put(row.id, link);
      link->start();
    } else {
      (*existing)->setGeneration(m_generation);
    }
  }
  // With generation 5, every row read is stamped 5. A link still carrying 4 had no row this time
  // and is retired, and the next refresh uses 6.
  QList<qint64> stale;
  m_links.forEach([&](std::int64_t id, std::shared_ptr<TDovuzGateway>& link) {
    if (link->generation() != m_generation) stale.push_back(id);
  });
  for (qint64 id : stale) {
    retireLocked(*m_links.find(id));
    m_links.remove(id);
  }
  ++m_generation;
}

bool TDovuzGatewayList::isRunning(int gatewayId) const {
  std::lock_guard lock(m_lock);
  return m_links.find(gatewayId) != nullptr;
}

int TDovuzGatewayList::convertFor(int gatewayId, int messageCode) const {
  std::lock_guard lock(m_lock);
  if (!m_links.find(gatewayId)) return -1;
  return m_codes.convert(messageCode);
}

// Enqueueing under the list lock keeps the link from being retired between the lookup and the
// hand-off.
bool TDovuzGatewayList::hand(const TDovuzMessage& m) {
  std::lock_guard lock(m_lock);
  auto* link = m_links.find(m.gateway_id);
  if (!link) return false;
  (*link)->enqueue(m);
  return true;
}

void TDovuzGatewayList::sweepAll() {
  std::lock_guard lock(m_lock);
  m_links.forEach([&](std::int64_t, std::shared_ptr<TDovuzGateway>& link) { retireLocked(link); });
  m_links.clear();
  // Moving the generation on keeps a later refresh's stamps apart from those of the swept links.
  ++m_generation;
}

bool TDovuzGatewayList::waitStopped(int ms) {
  // The retired links are copied under the lock and waited on outside it, so hand() and refresh()
  // are not held up. Each wait can take up to ms, so n links can take n times ms.
  std::vector<std::shared_ptr<TDovuzGateway>> retired;
  {
    std::lock_guard lock(m_lock);
    retired = m_retired;
  }
  for (auto& link : retired) link->wait(QDeadlineTimer(ms));
  std::lock_guard lock(m_lock);
  reapLocked();
  return m_retired.empty();
}

int TDovuzGatewayList::generation() const {
  std::lock_guard lock(m_lock);
  return m_generation;
}

QList<int> TDovuzGatewayList::ids() const {
  std::lock_guard lock(m_lock);
  QList<int> out;
  // forEach is called through a const_cast on the map; the lambda only reads the ids.
  const_cast<TIntMap<std::shared_ptr<TDovuzGateway>>&>(m_links).forEach(
      [&](std::int64_t id, std::shared_ptr<TDovuzGateway>&) { out.push_back(static_cast<int>(id)); });
  return out;
}

QVector<TGatewayFigures> TDovuzGatewayList::figures() const {
  std::lock_guard lock(m_lock);
  QVector<TGatewayFigures> out;
  const_cast<TIntMap<std::shared_ptr<TDovuzGateway>>&>(m_links).forEach(
      [&](std::int64_t, std::shared_ptr<TDovuzGateway>& link) { out.push_back(link->figures()); });
  // Sorted by id so the status page lists the links in the same order each time.
  std::sort(out.begin(), out.end(), [](const TGatewayFigures& a, const TGatewayFigures& b) { return a.id < b.id; });
  return out;
}

// Holding the shared_ptr in m_retired keeps the thread object alive until reapLocked() sees it
// finished.
void TDovuzGatewayList::retireLocked(std::shared_ptr<TDovuzGateway> link) {
  link->requestStop();
  m_retired.push_back(std::move(link));
}

void TDovuzGatewayList::reapLocked() {
  std::erase_if(m_retired, [](const std::shared_ptr<TDovuzGateway>& l) { return l->isFinished(); });
}

bool ReadDovuzGateways(TDBConnection& conn, QVector<TDovuzGatewayInfo>* out) {
  out->clear();
  TIterator it;
  // On a failed query, out stays empty and false is returned.
  if (!conn.open(QStringLiteral("select * from dovuz_gateways where deleted <> 1 order by name"), {}, &it))
    return false;
  for (bool row = it.next(); row; row = it.next()) {
    TDovuzGatewayInfo g;
    g.id = it.getInt(QStringLiteral("id"));
    g.name = it.getString(QStringLiteral("name"));
    // Only the host is trimmed; the file paths are used exactly as stored.
    g.host = it.getString(QStringLiteral("host")).trimmed();
    g.port = it.getInt(QStringLiteral("port"));
    g.cert = it.getString(QStringLiteral("cert"));
    g.root_cert = it.getString(QStringLiteral("root_cert"));
    g.key = it.getString(QStringLiteral("key"));
    out->push_back(g);
  }
  return true;
}
