#pragma once
#include <QWidget>
#include <functional>

#include "xqm6/card/cardcontext.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class TDefGrid;
class TDefTableModel;

// One child table of the card (zones, partitions, persons, installation and mobile groups): a
// grid over its table definition, whose select parameters take the object row's values, with
// "Добавить" and "Удалить". On a read-only card the grid cannot be edited and both buttons are
// hidden.
class TCardChildTab : public QWidget {
  Q_OBJECT
 public:
  struct Texts {
    QString definition;
    QString addQuestion;
    QString deleteQuestion;
    QString duplicateMessage;  // shown instead of the database's "Duplicate entry" error
  };
  TCardChildTab(const TCardContext* ctx, const Texts& texts, QWidget* parent = nullptr);

  // The new row's values besides the definition's defaults (id_obj, numbers, names); a failing
  // check returns false after telling the operator.
  std::function<bool()> canAdd;
  std::function<TResult(TDefTableModel* model, int row)> fillNewRow;
  std::function<TResult(TDefTableModel* model, int row)> beforeDelete;

  // Loads the definition once and reads the object's rows.
  bool load(const QVariantMap& objectRow);
  bool refresh();
  virtual bool add(bool ask = true);
  virtual bool remove(bool ask = true);
  // Posts a pending edit; false (edit cancelled, message shown) when the database refuses it.
  // A refused duplicate keeps the row in editing when the tab says so, for the operator to mend.
  bool post();
  bool keepEditOnDuplicate = false;
  void setReadOnly(bool on);
  // Column order and widths back into the definition file.
  void writeBack();

  TDefGrid* grid() const { return m_grid; }
  TDefTableModel* model() const;
  QPushButton* addButton() const { return m_add; }
  QPushButton* deleteButton() const { return m_delete; }
  int objectId() const { return m_objectId; }
  QVBoxLayout* sideLayout() const { return m_side; }
  // The grid's column (notices below it).
  QVBoxLayout* mainLayout() const { return m_main; }

 protected:
  void reportFailure(const QString& error);
  const TCardContext* m_ctx;

 private:
  void updateButtons();

  Texts m_texts;
  TDefGrid* m_grid;
  QPushButton* m_add;
  QPushButton* m_delete;
  QVBoxLayout* m_side;
  QVBoxLayout* m_main;
  QVariantMap m_objectRow;
  int m_objectId = 0;
  bool m_defined = false;
  bool m_readOnly = false;
};

// The next number of a column among an object's rows (highest + 1, 1 for none).
TResult NextChildNumber(TDBConnection& conn, const QString& table, const QString& column, int objectId, int* next);
