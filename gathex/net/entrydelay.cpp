/*
 * Decides, per event, whether a terminal's event is stored now, held for the entry delay, or
 * dropped. Arming and opening events keep m_armed up to date per partition. The caller passes each
 * held decision to held(), then later drains held events with takeDue when they fall due or with
 * takeOfPartition when an opening cancels them.
 */
#include "gathex/net/entrydelay.h"

#include "gathex/net/v5protocol.h"

namespace {
const char* const kArming = "3402";
const char* const kOpening = "1402";
const char* const kBurglary = "1130";
}  // namespace

int TC9TimeOut::partitionOf(const QString& contactId) {
  bool ok = false;
  // Characters 11-12 of the text; a non-numeric pair gives partition 0.
  const int p = contactId.mid(10, 2).toInt(&ok);
  return ok ? p : 0;
}

QDateTime TC9TimeOut::releaseTime(const QDateTime& time, const QDateTime& now) const {
  const qint64 delayMs = qint64(m_delay) * 1000;
  // With a 30 s delay, an event 10 s old is released in 20 s. An event dated after now is clamped
  // to 0 and waits 30 s. One 40 s old is clamped to 30001 ms and falls due 1 ms before now, so it
  // is stored at once.
  const qint64 passed = qBound<qint64>(0, time.msecsTo(now), delayMs + 1);
  return now.addMSecs(delayMs - passed);
}

bool TC9TimeOut::noteKind(const QString& contactId) {
  const QString kind = ContactIdKind(contactId);
  if (kind == kArming) m_armed.insert(partitionOf(contactId));
  if (kind != kOpening) return false;
  m_armed.remove(partitionOf(contactId));
  return true;
}

TC9TimeOut::Decision TC9TimeOut::decideSingle(const QString& contactId, const QDateTime& time,
                                              const QDateTime& now) {
  Decision d;
  d.event = {contactId, time, {}, 0};
  if (!active()) return d;
  d.opening = noteKind(contactId);
  // Here a burglary is held whenever its release time is still ahead, whatever m_armed holds for
  // its partition.
  if (ContactIdKind(contactId) != kBurglary) return d;
  d.event.releaseAt = releaseTime(time, now);
  if (d.event.releaseAt > now) d.action = Action::Hold;
  return d;
}

QList<TC9TimeOut::Decision> TC9TimeOut::decideBatch(const QList<Event>& batch, const QDateTime& now) {
  QList<Decision> out;
  for (int i = 0; i < batch.size(); ++i) {
    Decision d;
    d.event = batch[i];
    if (!active()) {
      out.append(d);
      continue;
    }
    const QString kind = ContactIdKind(d.event.contactId);
    const int partition = partitionOf(d.event.contactId);
    if (kind == kBurglary && m_armed.contains(partition)) {
      bool cancelled = false;
      // An opening later in the same message, of the same partition and no more than the delay
      // after the burglary's time, drops the burglary outright.
      for (int k = i + 1; k < batch.size() && !cancelled; ++k)
        cancelled = ContactIdKind(batch[k].contactId) == kOpening &&
                    partitionOf(batch[k].contactId) == partition &&
                    d.event.time.msecsTo(batch[k].time) <= qint64(m_delay) * 1000;
      if (cancelled) {
        d.action = Action::Drop;
      } else {
        d.event.releaseAt = releaseTime(d.event.time, now);
        if (d.event.releaseAt > now) d.action = Action::Hold;
      }
    } else {
      d.opening = noteKind(d.event.contactId);
    }
    out.append(d);
  }
  return out;
}

QList<TC9TimeOut::Event> TC9TimeOut::takeDue(const QDateTime& now) {
  QList<Event> due, keep;
  // The comparison is strict, so an event due exactly at now stays until a later call.
  for (const Event& e : m_held) (e.releaseAt < now ? due : keep).append(e);
  m_held = keep;
  return due;
}

QList<TC9TimeOut::Event> TC9TimeOut::takeOfPartition(int partition) {
  QList<Event> of, keep;
  for (const Event& e : m_held) (partitionOf(e.contactId) == partition ? of : keep).append(e);
  m_held = keep;
  return of;
}
