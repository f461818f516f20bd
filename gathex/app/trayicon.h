#pragma once
#include <QIcon>
#include <QObject>
#include <QVector>

class QMenu;
class QSystemTrayIcon;
class QTimer;

// The tray icon: tip with the connection counts every 2000 ms, a 42-step animation every
// 100 ms (icon 1 for 30 steps, then 2..7, 7..2), a balloon at start during which both timers
// rest. Only where the desktop has a tray.
class TTrayIcon : public QObject {
  Q_OBJECT
 public:
  explicit TTrayIcon(QMenu* menu, QObject* parent = nullptr);
  ~TTrayIcon() override;

  static bool Available();
  // The icon of a step of the animation cycle (0..41): 1..7.
  static int IconOfStep(int step);
  static QString TipText(int objects, int connections);

  void ShowBalloon(const QString& title, const QString& text);
  void DetachHandlers();   // clicks do nothing any more
  void StopTimers();
  void Remove();
  void ResetAnimation() { m_step = 0; }

 signals:
  void showRequested();

 private:
  void startTimers();
  void advance();
  void updateTip();

  QSystemTrayIcon* m_tray = nullptr;
  QVector<QIcon> m_icons;  // 1..7 at indexes 0..6
  QTimer* m_anim = nullptr;
  QTimer* m_tip = nullptr;
  int m_step = 0;
};
