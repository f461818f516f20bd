#pragma once
#include <QMap>
#include <QString>
#include <QWidget>

#include "gathex/forward/tcpsurgardip.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

// The panel of one forwarding target (" Сигналы в TCP DSC Surgard"): the target's settings from
// tcp_surgard.ini, every change written at once, and the figures of its running forwarder,
// refreshed once a second and at once when another target is selected.
class TTCPSurgard : public QWidget {
  Q_OBJECT
 public:
  explicit TTCPSurgard(QString iniPath, QWidget* parent = nullptr);

  // Loads the target's section (defaults first, "Включить" unticked; nothing is saved meanwhile).
  void showTarget(const QString& section, qint64 number);
  // A new target: the defaults, not enabled, written as its section.
  void newTarget(const QString& section, qint64 number);
  QString section() const { return m_section; }
  // The section is gone: nothing is written for it any more.
  void forget(const QString& section);
  qint64 number() const { return m_number; }
  // Writes the whole section (lastDeliveredID only while the forwarder is off: it owns it then).
  void save();
  // "Применить настройки": save, and restart the forwarder when enabled.
  void apply();
  // "Последняя" / "По умолчанию": the newest archived id.
  void takeNewestId();
  // The figures of a snapshot; one of another target resets them.
  void showInfo(const TTCPSurgardInfo& info);
  void inspect();
  TSurgardTarget target() const;

 signals:
  void nameChanged(const QString& section, const QString& name);
  void enabledChanged(const QString& section, bool enabled);

 private:
  void setEnabledTick(bool on);
  void enableToggled(bool on);

  QString m_iniPath;
  QString m_section;
  qint64 m_number = 0;
  bool m_loading = false;
  QMap<QString, QLineEdit*> m_edits;
  QCheckBox* m_enabled = nullptr;
  QPushButton* m_newest = nullptr;
  QProgressBar* m_queue = nullptr;
  QLabel* m_connection = nullptr;
  QLabel* m_delivered = nullptr;
  QLabel* m_remaining = nullptr;
  QLabel* m_rate = nullptr;
  QLabel* m_lastSend = nullptr;
  QLabel* m_deliveryErrors = nullptr;
  QLabel* m_connectionErrors = nullptr;
  QLabel* m_skipped = nullptr;
  QListWidget* m_messages = nullptr;
  quint32 m_shownTag = 0;
  quint64 m_shownChange = 0;
  QTimer* m_inspector = nullptr;
};
