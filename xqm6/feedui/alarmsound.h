#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

class QSoundEffect;

// The alarm window's sound timer: every 5 s it rewinds and plays the alarm sound, only for users
// who may hear alarms. A sound file that does not load (or no audio device) stays silent.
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

 private:
  QTimer m_timer;
  QSoundEffect* m_effect = nullptr;
  QString m_file;
  bool m_mayHear;
  int m_plays = 0;
};
