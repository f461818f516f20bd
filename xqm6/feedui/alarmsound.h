#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

class QSoundEffect;

// The alarm window's sound timer: every 5 s it rewinds and plays the alarm sound, only for users
// who may hear alarms. A file that cannot be played is said once in the log (and kept as
// problem()), so that a silent alarm is noticed; no audio device stays silent as well.
class TAlarmSound : public QObject {
  Q_OBJECT
 public:
  TAlarmSound(const QString& file, bool mayHear, QObject* parent = nullptr);

  void start();
  void stop();
  bool isActive() const { return m_timer.isActive(); }
  // One timer tick (public so the window and its tests can drive it).
  void tick();
  int playCount() const { return m_plays; }
  // Another file (the settings dialog changed it); takes effect at the next tick.
  void setFile(const QString& file);
  QString file() const { return m_file; }
  // Why the file does not play (empty while none is known).
  QString problem() const { return m_problem; }

 private:
  void report(const QString& problem);

  QTimer m_timer;
  QSoundEffect* m_effect = nullptr;
  QString m_file;
  QString m_problem;
  bool m_mayHear;
  int m_plays = 0;
};
