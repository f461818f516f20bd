#pragma once
#include <QDialog>

class TDefTableModel;
class QTabWidget;

// "Свойства: " - one row of a table window as labelled fields on pages (field 12 of each
// column), edits written into the row and posted on closing.
class Tform_tabs : public QDialog {
  Q_OBJECT
 public:
  Tform_tabs(TDefTableModel* model, int row, QWidget* parent = nullptr);
  QTabWidget* pages() const { return m_pages; }
  int row() const { return m_row; }

 protected:
  void done(int r) override;

 private:
  void build();
  bool postPending();

  TDefTableModel* m_model;
  int m_row;
  QTabWidget* m_pages;
};
