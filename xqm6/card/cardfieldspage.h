#pragma once
#include <QList>
#include <QWidget>

#include "xqm6/card/cardcontext.h"

class QLabel;
class QLineEdit;
class QGridLayout;
class TObjectRow;

// A page of labelled boxes bound to columns of the card's object row: the "Объект"/"Клиент"
// fields, the reference and the medical data. Boxes write into the row as they change.
class TCardFieldsPage : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Line, Memo, Date, Choice, Shown };
  struct Field {
    QString column;
    QString caption;
    Kind kind = Kind::Line;
    int span = 1;  // columns of the two-column layout the box takes
  };

  TCardFieldsPage(const TCardContext* ctx, TObjectRow* row, const QList<Field>& fields, QWidget* parent = nullptr);

  // Fills the boxes from the row (choice lists from the values already used in the column).
  void load();
  void setReadOnly(bool on);
  // Dates typed in the masked boxes: false (box marked, focused, message shown) for a date that
  // is not blank and not valid; a valid date is written to the row, a blank one clears it.
  bool commitDates();
  QWidget* box(const QString& column) const;
  // Extra widgets below the boxes (the picture, the signal level...).
  void addWide(QWidget* w);

 private:
  void store(const QString& column, const QString& text);

  const TCardContext* m_ctx;
  TObjectRow* m_row;
  QList<Field> m_fields;
  QList<QWidget*> m_boxes;
  QGridLayout* m_grid = nullptr;
  int m_nextRow = 0;
  bool m_loading = false;
};

// A date of the row ("yyyy-MM-dd hh:mm:ss" or a date) as the masked box shows it, and back.
QString CardDateText(const QVariant& v);
extern const char* const kBlankDate;
