/*
 * Declares the column-visibility dialog: a tab of check boxes per table, with loading, saving,
 * per-tab defaults and clearing, and saved() emitted once all files are written.
 */
#pragma once
#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

// "Колонки таблиц": which columns of "Сигналы" and "Охраняемые объекты" are shown.
class TColumnFormSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TColumnFormSettings(QWidget* parent = nullptr);
  void loadFromFiles();
  bool saveToFiles();
  void restoreDefaults(int page);
  void clearPage(int page);
  bool valid() const;
  QCheckBox* box(int page, const QString& field) const;
  bool changed() const { return m_changed; }

 signals:
  void saved();

 protected:
  void reject() override;

 private:
  void check();
  QTabWidget* m_pages;
  // Per tab, (field name, box) pairs in pageDefs() order.
  QList<QList<QPair<QString, QCheckBox*>>> m_boxes;
  QLabel* m_warning;
  QPushButton* m_save;
  // Set by user clicks, defaults and clearing; reset by loading and by a full save.
  bool m_changed = false;
};
