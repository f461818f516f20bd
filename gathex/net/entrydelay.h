#pragma once
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

// Entry delay of a terminal (the system calls it TC9TimeOut): a burglary alarm shortly after the
// partition was armed is kept back, because an opening that follows it in time means a user
// walked in and disarmed. The terminal has been told "stored" for a held event, so the caller
// writes each one to the database before it is added here (see THeldEvent); this class only
// decides and keeps the in-memory list of what is held.
class TC9TimeOut {
 public:
  struct Event {
    QString contactId;
    QDateTime time;        // the event's own time, as the terminal gave it
    QDateTime releaseAt;   // server clock: when a held event is stored after all
    qint64 heldId = 0;     // its row in the held-events table
  };
  enum class Action { Store, Hold, Drop };
  struct Decision {
    Event event;
    Action action = Action::Store;
    bool opening = false;  // an opening: held events of its partition are cancelled first
  };

  void setEnabled(bool on) { m_enabled = on; }
  void setDelay(int seconds) { m_delay = seconds; }
  bool enabled() const { return m_enabled; }
  bool active() const { return m_enabled && m_delay > 0; }
  int delay() const { return m_delay; }

  // One event of a single message.
  Decision decideSingle(const QString& contactId, const QDateTime& time, const QDateTime& now);
  // The events of one packed message, in order.
  QList<Decision> decideBatch(const QList<Event>& batch, const QDateTime& now);

  // A held event whose row is written.
  void held(const Event& e) { m_held.append(e); }
  // Held events whose delay has run out, in order (removed from the list).
  QList<Event> takeDue(const QDateTime& now);
  // Held events of a partition that an opening cancels (removed from the list).
  QList<Event> takeOfPartition(int partition);
  int heldCount() const { return static_cast<int>(m_held.size()); }

  static int partitionOf(const QString& contactId);

 private:
  // Notes arming and opening; true for an opening.
  bool noteKind(const QString& contactId);
  // When a burglary of `time` would be due, on the server's clock. The delay runs from the
  // event's own time, but a terminal clock running ahead never holds it longer than the delay.
  QDateTime releaseTime(const QDateTime& time, const QDateTime& now) const;

  bool m_enabled = false;
  int m_delay = 0;
  QSet<int> m_armed;  // partitions armed as far as the terminal has told
  QList<Event> m_held;
};
