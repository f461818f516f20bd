/*
 * Plays the alarm sound on a 5-second timer for users allowed to hear alarms. The sound effect is
 * built on the first tick from the current file and reused until setFile drops it; a file problem,
 * from the file check or from playback status, is logged once through report and kept in
 * m_problem.
 */
#include "xqm6/feedui/alarmsound.h"

#include <QSoundEffect>
#include <QUrl>
#include <QtDebug>

#include "xqm6/core/soundfile.h"

TAlarmSound::TAlarmSound(const QString& file, bool mayHear, QObject* parent)
    : QObject(parent), m_file(file), m_mayHear(mayHear) {
  m_timer.setInterval(5000);
  connect(&m_timer, &QTimer::timeout, this, &TAlarmSound::tick);
}

void TAlarmSound::start() { m_timer.start(); }
void TAlarmSound::stop() {
  m_timer.stop();
  if (m_effect) m_effect->stop();
}

void TAlarmSound::setFile(const QString& file) {
  if (file == m_file) return;
  m_file = file;
  m_problem.clear();
  // Deleting the effect makes the next tick build a new one from the new file.
  delete m_effect;
  m_effect = nullptr;
}

void TAlarmSound::report(const QString& problem) {
  if (problem == m_problem) return;  // once per file and cause, not every 5 s
  m_problem = problem;
  qWarning().noquote() << QStringLiteral("Звук тревоги не воспроизводится: ") + problem;
}

void TAlarmSound::tick() {
  if (!m_mayHear) return;
  // The counter also grows when nothing sounds, for example when the file is broken.
  ++m_plays;
  if (!m_effect) {
    // Created on first use: headless machines have no audio device, and loading is slow.
    m_effect = new QSoundEffect(this);
    const QString problem = SoundFileProblem(m_file);
    if (!problem.isEmpty()) {
      report(problem);
    } else {
      connect(m_effect, &QSoundEffect::statusChanged, this, [this] {
        if (m_effect && m_effect->status() == QSoundEffect::Error)
          report(QStringLiteral("ошибка воспроизведения файла %1").arg(m_file));
      });
      m_effect->setSource(QUrl::fromLocalFile(m_file));
    }
  }
  // An effect whose file failed the check never gets a source, so each later tick returns here
  // until setFile is called with another file.
  if (m_effect->source().isEmpty()) return;
  // Stopping first restarts the sound from the beginning when the last play has not ended.
  m_effect->stop();
  m_effect->play();
}
