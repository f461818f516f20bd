#pragma once
#include <QWidget>

#include "xqm6/card/cardcontext.h"

class QLabel;
class QPushButton;
class TObjectRow;

// The card's picture ("Карта проезда", for clients and substations the photo): its full path is
// the row's s35. A path that no longer exists shows the "отсутствует" label, no error.
class TCardPicture : public QWidget {
  Q_OBJECT
 public:
  TCardPicture(const TCardContext* ctx, TObjectRow* row, QWidget* parent = nullptr);

  // Shows the picture of the row's stored path.
  void load();
  // "Загрузить" after the file dialog: false (and a message) for a refused or unreadable file.
  bool choose(const QString& path);
  // "Очистить".
  void clear();
  void setReadOnly(bool on);
  bool hasPicture() const;
  QLabel* missingLabel() const { return m_missing; }

 private:
  void showMissing();

  const TCardContext* m_ctx;
  TObjectRow* m_row;
  QLabel* m_image;
  QLabel* m_missing;
  QPushButton* m_load;
  QPushButton* m_clear;
};
