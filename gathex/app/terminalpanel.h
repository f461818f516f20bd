#pragma once
#include <QString>
#include <QWidget>
#include <functional>

#include "gathex/settings/paneldesc.h"

class QLabel;
class QProgressBar;

// The settings panel of a terminal server (Vistrel or Vistrel-5): the controls described as data,
// "Применить настройки" (save, then restart or stop the listener) and "По умолчанию", and the
// progress line shown while the listener closes its connections.
class TTerminalServerPanel : public QWidget {
  Q_OBJECT
 public:
  // apply: starts, restarts or stops the listener from the values; its progress callback gets
  // the connections still open while they close.
  using ApplyFn = std::function<bool(const TPanelValues&, QString* error,
                                     const std::function<void(int remaining)>& progress)>;

  TTerminalServerPanel(const TPanelSpec& spec, QString iniPath, QString section, ApplyFn applyFn,
                       QWidget* parent = nullptr);

  QWidget* form() const { return m_form; }
  // The panel saves itself whenever it is hidden.
  bool save();
  bool apply();
  void resetToDefaults();

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  void showProgress(int remaining);

  QString m_iniPath;
  QString m_section;
  ApplyFn m_apply;
  QWidget* m_form = nullptr;
  QLabel* m_progressLabel = nullptr;
  QProgressBar* m_progress = nullptr;
};

// The two panels as the main window shows them (node 2 and node 4).
QWidget* BuildVistrelPanel(const QString& iniPath, QWidget* parent = nullptr);
QWidget* BuildVistrel5Panel(const QString& iniPath, QWidget* parent = nullptr);
// Makes the main window build nodes 2 and 4 with the panels above.
void RegisterTerminalPanels();
