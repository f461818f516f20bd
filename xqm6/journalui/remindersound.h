#pragma once
#include <QObject>
#include <QPointer>

class QSoundEffect;

// The reminder sound played in a loop: whenever a play ends the player starts again, until a
// stop is asked for. The player is the settings dialog's reminder player (not owned); without
// one, or without a file or an audio device, the loop is kept as state and nothing is heard.
class TReminderSound : public QObject {
  Q_OBJECT
 public:
  explicit TReminderSound(QSoundEffect* player = nullptr, QObject* parent = nullptr);

  void setPlayer(QSoundEffect* player);
  // Starts the loop unless it is running.
  void start();
  void stop();
  bool isLooping() const { return m_looping; }
  int starts() const { return m_starts; }

 private:
  void played();

  QPointer<QSoundEffect> m_player;
  bool m_looping = false;
  bool m_stopAsked = false;
  int m_starts = 0;
};
