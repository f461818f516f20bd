#pragma once
#include <QMainWindow>

#include "migrato/core/migrator.h"
#include "migrato/core/settings.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

// The copier's one window: settings, options, progress, and the report of the last copy.
class Tform_main : public QMainWindow {
  Q_OBJECT

 public:
  explicit Tform_main(const TMigratoSettings& initial, QWidget* parent = nullptr);
  ~Tform_main() override;

  // The settings as the fields and options hold them.
  TMigratoSettings settings() const;
  bool running() const { return m_running; }

 public slots:
  void start();
  void stop();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildUi(const TMigratoSettings& initial);
  void objectsOnlyToggled(bool on);
  void historyToggled(bool on);
  void showProgress();
  void copyFinished();
  // Back to idle: settings and "Старт" enabled, "Стоп" disabled, both bars at 0.
  void idle(const QString& action);
  void showReport();

  TMigratoSettings m_base;  // what the window has no field for
  TMigrator m_migrator;
  bool m_running = false;

  QGroupBox* m_settingsBox = nullptr;
  QLineEdit* m_fbPath = nullptr;
  QLineEdit* m_fbUser = nullptr;
  QLineEdit* m_fbPassword = nullptr;
  QLineEdit* m_myDatabase = nullptr;
  QLineEdit* m_myUser = nullptr;
  QLineEdit* m_myPassword = nullptr;
  QCheckBox* m_objectsOnly = nullptr;
  QCheckBox* m_history = nullptr;
  QCheckBox* m_fillHistory = nullptr;
  QLabel* m_action = nullptr;
  QProgressBar* m_current = nullptr;
  QProgressBar* m_overall = nullptr;
  QPlainTextEdit* m_report = nullptr;
  QAction* m_start = nullptr;
  QAction* m_stop = nullptr;
  QAction* m_exit = nullptr;
};
