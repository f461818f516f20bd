/*
 * Shows the program in the system tray with an animated icon and a tooltip of connection counts.
 * One timer advances the animation every 100 ms and another rewrites the tooltip every 2 s. A
 * balloon stops both until it is clicked or 5 s pass, and the shutdown flag keeps them from
 * restarting.
 */
#include "gathex/app/trayicon.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include "gathex/core/serverstate.h"

namespace {
// TRAY_ICON1..7: a ring that brightens and widens from icon 2 to 7.
QIcon makeIcon(int n) {
  QPixmap pix(32, 32);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(20, 90, 170));
  p.setPen(Qt::NoPen);
  p.drawEllipse(4, 4, 24, 24);
  // Icon 1 is the bare disc. From icon 2 on, a ring is added whose green falls by 30 per icon: 225
  // at n = 2 with pen 2 and radius 7, and 75 at n = 7 with pen 4 and radius 14.5.
  if (n > 1) {
    p.setPen(QPen(QColor(255, 255 - 30 * (n - 1), 0), 1 + n / 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 16), 4 + 1.5 * n, 4 + 1.5 * n);
  }
  return QIcon(pix);
}
}  // namespace

TTrayIcon::TTrayIcon(QMenu* menu, QObject* parent) : QObject(parent) {
  for (int i = 1; i <= 7; ++i) m_icons.push_back(makeIcon(i));
  m_tray = new QSystemTrayIcon(m_icons[0], this);
  m_tray->setToolTip(QStringLiteral("Gathex"));
  m_tray->setContextMenu(menu);
  connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) emit showRequested();
  });
  connect(m_tray, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::startTimers);
  m_anim = new QTimer(this);
  m_anim->setInterval(100);
  connect(m_anim, &QTimer::timeout, this, &TTrayIcon::advance);
  m_tip = new QTimer(this);
  m_tip->setInterval(2000);
  connect(m_tip, &QTimer::timeout, this, &TTrayIcon::updateTip);
  m_tray->show();
  startTimers();
}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Steps 0..29 show icon 1, which is 3 s at 100 ms. Steps 30..41 index tail, so step 35 gives
// tail[5] = 7 and step 41 gives 2.
int TTrayIcon::IconOfStep(int step) {
  static const int tail[12] = {2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2};
  step %= 42;
  return step < 30 ? 1 : tail[step - 30];
}

QString TTrayIcon::TipText(int objects, int connections) {
  return QStringLiteral("Gathex") + QStringLiteral(" (подключений: %1/%2)").arg(objects).arg(connections);
}

void TTrayIcon::ShowBalloon(const QString& title, const QString& text) {
  m_anim->stop();
  m_tip->stop();
  m_tray->showMessage(title, text, QSystemTrayIcon::Information, 5000);
  // A click on the balloon may restart the timers earlier; starting a QTimer that is already
  // running simply restarts it.
  QTimer::singleShot(5000, this, &TTrayIcon::startTimers);
}

void TTrayIcon::DetachHandlers() {
  disconnect(m_tray, &QSystemTrayIcon::activated, nullptr, nullptr);
  m_tray->setContextMenu(nullptr);
}

void TTrayIcon::StopTimers() {
  m_anim->stop();
  m_tip->stop();
}

void TTrayIcon::Remove() {
  StopTimers();
  m_tray->hide();
}

void TTrayIcon::startTimers() {
  if (ShuttingDown) return;
  m_anim->start();
  m_tip->start();
}

void TTrayIcon::advance() {
  m_step = (m_step + 1) % 42;
  m_tray->setIcon(m_icons[IconOfStep(m_step) - 1]);
}

void TTrayIcon::updateTip() {
  m_tray->setToolTip(TipText(KnownObjectConnections, Vistrel5Connections));
}
