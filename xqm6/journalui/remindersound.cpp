/*
 * Loops a QSoundEffect by playing it again each time playingChanged reports that it stopped, until
 * stop() disconnects and halts it. m_stopAsked keeps a late playingChanged from restarting the
 * sound after a stop.
 */
#include "xqm6/journalui/remindersound.h"

#include <QSoundEffect>

TReminderSound::TReminderSound(QSoundEffect* player, QObject* parent) : QObject(parent) { setPlayer(player); }

void TReminderSound::setPlayer(QSoundEffect* player) {
  // A running loop is carried over to the new player; a stopped one stays stopped.
  const bool was = m_looping;
  stop();
  m_player = player;
  if (was) start();
}

void TReminderSound::start() {
  if (m_looping) return;
  m_looping = true;
  m_stopAsked = false;
  ++m_starts;
  if (!m_player) return;
  // Told when a play ends, to start the next one.
  connect(m_player, &QSoundEffect::playingChanged, this, &TReminderSound::played, Qt::UniqueConnection);
  m_player->play();
}

void TReminderSound::played() {
  if (m_player && !m_player->isPlaying() && !m_stopAsked) m_player->play();
}

void TReminderSound::stop() {
  m_stopAsked = true;
  m_looping = false;
  if (!m_player) return;
  disconnect(m_player, &QSoundEffect::playingChanged, this, &TReminderSound::played);
  m_player->stop();
}
