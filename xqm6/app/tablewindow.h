#pragma once
#include <QMainWindow>
#include <QVariantMap>

#include "xqm6/widgets/defgrid.h"

class QAction;

// A table window over one definition (opened from the main menu): tool bar with the navigator,
// "Добавить", "Удалить", "Обновить", "Подробнее", "Экспорт в Excel", "Закрыть"; menu "Документ".
// Created on first use and kept; opening it again fills it again.
class Tform_block : public QMainWindow {
  Q_OBJECT
 public:
  Tform_block(const QString& definition, bool withToolBar, QWidget* parent = nullptr);
  ~Tform_block() override;

  // Fills the window: definition, columns, saved state, parameters from the opener's row, rows.
  bool fill(const QVariantMap& openerRow = {});
  TDefGrid* grid() const { return m_grid; }
  QString definition() const { return m_definition; }

  // The tool-bar commands; "ask" = put the question to the operator first.
  bool addRow(bool ask = true);
  bool deleteRow(bool ask = true);
  bool refresh();
  bool post();
  void showDetails();
  bool exportToExcel(QString* file = nullptr);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void updateButtons();
  void fail(const QString& error);

  QString m_definition;
  TDefGrid* m_grid;
  QAction* m_delete = nullptr;
  QAction* m_details = nullptr;
  QAction* m_onTop = nullptr;
  bool m_stateRestored = false;
};
