#pragma once
#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QTabWidget;

// "Обновление базы из скрипта": runs UpdateScript/Update_MySQL.sql statement by statement and
// lists the statements that failed.
class TFormDBUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TFormDBUpdate(QWidget* parent = nullptr);
  // Runs the script; false when it could not be loaded.
  bool runUpdate(const QString& path);
  QPlainTextEdit* errors() const { return m_errors; }
  QLabel* heading() const { return m_heading; }
  QPlainTextEdit* script() const { return m_script; }
  // Called once the script is on screen, before its first statement runs (tests look then).
  std::function<void()> onScriptShown;

 private:
  QTabWidget* m_tabs;
  QLabel* m_heading;
  QPlainTextEdit* m_script;
  QPlainTextEdit* m_errors;
};
