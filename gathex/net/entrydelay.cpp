#include "gathex/net/entrydelay.h"

#include "gathex/net/v5protocol.h"

namespace {
const char* const kArming = "3402";
const char* const kOpening = "1402";
const char* const kBurglary = "1130";
}  // namespace

bool TC9TimeOut::expired(const QDateTime& time, const QDateTime& now) const {
  return time.msecsTo(now) > qint64(m_delay) * 1000;
}

void TC9TimeOut::noteKind(const QString& kind) {
  if (kind == kArming) m_armed = true;
  if (kind == kOpening) {
    m_armed = false;
    m_held.clear();
  }
}

bool TC9TimeOut::holdSingle(const QString& contactId, const QDateTime& time, const QDateTime& now) {
  if (!active()) return false;
  const QString kind = ContactIdKind(contactId);
  noteKind(kind);
  if (kind == kBurglary && !expired(time, now)) {
    m_held.append({contactId, time});
    return true;
  }
  return false;
}

QList<TC9TimeOut::Event> TC9TimeOut::filterBatch(const QList<Event>& batch, const QDateTime& now) {
  if (!active()) return batch;
  QList<Event> pass;
  for (int i = 0; i < batch.size(); ++i) {
    const Event& e = batch[i];
    const QString kind = ContactIdKind(e.contactId);
    if (kind == kBurglary && m_armed) {
      bool cancelled = false;
      for (int k = i + 1; k < batch.size() && !cancelled; ++k)
        cancelled = ContactIdKind(batch[k].contactId) == kOpening &&
                    e.time.msecsTo(batch[k].time) <= qint64(m_delay) * 1000;
      if (cancelled) continue;
      if (expired(e.time, now)) pass.append(e);
      else m_held.append(e);
      continue;
    }
    noteKind(kind);
    pass.append(e);
  }
  return pass;
}

QList<TC9TimeOut::Event> TC9TimeOut::takeDue(const QDateTime& now) {
  QList<Event> due;
  while (!m_held.isEmpty() && expired(m_held.first().time, now)) due.append(m_held.takeFirst());
  return due;
}

QList<TC9TimeOut::Event> TC9TimeOut::takeAll() {
  QList<Event> all = m_held;
  m_held.clear();
  return all;
}
