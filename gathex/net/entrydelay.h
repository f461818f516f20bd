#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

// Entry delay of a terminal (the system calls it TC9TimeOut): a burglary alarm shortly after the
// partition was armed is kept back for `delay` seconds, because the opening that follows it in
// time means a user walked in and disarmed.
class TC9TimeOut {
 public:
  struct Event {
    QString contactId;
    QDateTime time;
  };

  void setEnabled(bool on) { m_enabled = on; }
  void setDelay(int seconds) { m_delay = seconds; }
  bool enabled() const { return m_enabled; }
  bool active() const { return m_enabled && m_delay > 0; }
  bool armed() const { return m_armed; }

  // One event of a single message: true when it is held (the caller stores it otherwise).
  bool holdSingle(const QString& contactId, const QDateTime& time, const QDateTime& now);
  // The events of one packed message: those to store now, in order; the rest are held or dropped.
  QList<Event> filterBatch(const QList<Event>& batch, const QDateTime& now);
  // Held events whose delay has run out, in order (removed from the held list).
  QList<Event> takeDue(const QDateTime& now);
  // Everything still held (when the connection ends nothing may stay behind).
  QList<Event> takeAll();
  int heldCount() const { return static_cast<int>(m_held.size()); }

 private:
  void noteKind(const QString& kind);
  bool expired(const QDateTime& time, const QDateTime& now) const;

  bool m_enabled = false;
  int m_delay = 0;
  bool m_armed = false;
  QList<Event> m_held;
};
