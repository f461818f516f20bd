#pragma once
#include <QDialog>
#include <QMessageBox>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TACIDToDovuzTable;
class TDBConnection;

// "Таблица конвертации сигналов Ademco в коды системы Стрелец-Мониторинг": mes.dovuz_code for
// every message code 1..9999. Closing it, however, reloads the console's conversion map.
class TDovuzTableSetupForm : public QDialog {
  Q_OBJECT
 public:
  TDovuzTableSetupForm(TDBConnection* conn, TACIDToDovuzTable* map, QWidget* parent = nullptr);

  std::function<void(QMessageBox::Icon, const QString&)> message;
  std::function<bool(const QString&)> ask;

  void list();
  // Ends an edit of a row's code as typed.
  void setCodeText(int row, const QString& text);
  bool save();
  bool restoreDefaults();

  QTreeWidget* codes() const { return m_list; }
  bool changed(int row) const;
  int rowOf(int messageCode) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void endEdit(QTreeWidgetItem* item);
  void setChanged(QTreeWidgetItem* item, bool on);

  TDBConnection* m_conn;
  TACIDToDovuzTable* m_map;
  QTreeWidget* m_list;
  bool m_filling = false;
};
