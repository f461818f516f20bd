#pragma once
#include <QWidget>

#include "xqm6/search/searchquery.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Поиск": the search text, the kinds of "Параметры поиска" and "Искать"; a "(?)" spot shows how
// birth dates may be written.
class TSearchPanel : public QWidget {
  Q_OBJECT
 public:
  // socialKinds: also "Район" and "Дата рождения" (social mode).
  explicit TSearchPanel(bool socialKinds, QWidget* parent = nullptr);
  void setSocialKinds(bool on);
  TSearchKind kind() const;
  void setKind(TSearchKind kind);
  QString text() const;
  QLineEdit* textEdit() const { return m_text; }
  QPushButton* searchButton() const { return m_button; }

 signals:
  void searchRequested(TSearchKind kind, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* m_text = nullptr;
  QButtonGroup* m_kinds = nullptr;
  QRadioButton* m_radios[9] = {};
  QPushButton* m_button = nullptr;
  QLabel* m_helpSpot = nullptr;
  QFrame* m_help = nullptr;
};
