#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// "Идёт обработка информации": the SIM correction's progress, with "Прервать".
class TSimProgressWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TSimProgressWindow(QWidget* parent = nullptr);
  // Shows the step; false once "Прервать" was pressed.
  bool step(const QString& text, int position, int maximum);
  bool aborted() const { return m_aborted; }
  QPushButton* abortButton() const { return m_abort; }

 private:
  QLabel* m_text;
  QProgressBar* m_bar;
  QPushButton* m_abort;
  bool m_aborted = false;
};
