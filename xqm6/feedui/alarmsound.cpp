#include "xqm6/feedui/alarmsound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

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

void TAlarmSound::tick() {
  if (!m_mayHear) return;
  ++m_plays;
  if (!m_effect) {
    // Created on first use: headless machines have no audio device, and loading is slow.
    m_effect = new QSoundEffect(this);
    if (QFileInfo::exists(m_file)) m_effect->setSource(QUrl::fromLocalFile(m_file));
  }
  if (m_effect->source().isEmpty()) return;
  m_effect->stop();
  m_effect->play();
}
