#pragma once
#include <QDialog>

class QLabel;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TDBConnection;
class TIterator;

// "Отправка событий в Стрелец-Мониторинг": the queued, failed and delivered messages of the
// gateway service. Only the active tab is refreshed: on show, on a tab change and every fifth
// tick of a one-second timer while visible. A failed refresh keeps what the lists show.
class TDovuzForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDovuzForm(TDBConnection* conn, QWidget* parent = nullptr);

  void refresh();
  // One tick of RefreshData.
  void tick();

  QTabWidget* pages() const { return m_pc; }
  QTreeWidget* queued() const { return m_queued; }
  QTreeWidget* failed() const { return m_failed; }
  QTreeWidget* delivered() const { return m_delivered; }
  QLabel* queueLength() const { return m_queueLength; }
  QLabel* failedCount() const { return m_failedCount; }
  QLabel* deliveredCount() const { return m_deliveredCount; }
  int lastDeliveredId() const { return m_lastDeliveredId; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool refreshMerged(const QString& sql, QTreeWidget* list, QLabel* count, bool withResult);
  bool refreshDelivered();

  TDBConnection* m_conn;
  int m_ticks = 0;
  int m_lastDeliveredId = 0;
  QTabWidget* m_pc;
  QTreeWidget* m_queued;
  QTreeWidget* m_failed;
  QTreeWidget* m_delivered;
  QLabel* m_queueLength;
  QLabel* m_failedCount;
  QLabel* m_deliveredCount;
  QTimer* m_timer;
};
