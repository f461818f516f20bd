#pragma once
#include <QWidget>
#include <memory>

#include "tabulon/core/objecttree.h"
#include "tabulon/core/reportchoice.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TDBConnection;
class TDBConnectionPool;
class TPeriodPanel;
class TTabulonConfig;

// A report's settings panel: reads its saved values from config.ini when created and writes
// them back when freed.
class TReportPanel : public QWidget {
  Q_OBJECT
 public:
  TReportPanel(TTabulonConfig& config, QWidget* parent);
  ~TReportPanel() override;
  virtual TReportChoice choice() const;
  TPeriodPanel* periodPanel() const { return m_period; }

 protected:
  TTabulonConfig& m_config;
  TPeriodPanel* m_period;
};

// Period only.
class TformRDCfg : public TReportPanel {
  Q_OBJECT
 public:
  TformRDCfg(TTabulonConfig& config, QWidget* parent = nullptr);
};

// Period and the object tree: one object checked, or a number typed by hand.
class TformRCfg : public TReportPanel {
  Q_OBJECT
 public:
  TformRCfg(TTabulonConfig& config, TDBConnection* conn, QWidget* parent = nullptr);
  ~TformRCfg() override;
  TReportChoice choice() const override;
  QTreeWidget* tree() const { return m_tree; }
  QCheckBox* manualBox() const { return m_manual; }
  QSpinBox* numberBox() const { return m_number; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void itemChanged(QTreeWidgetItem* item);
  QTreeWidgetItem* checkedObject() const;
  bool m_updating = false;
  QTreeWidget* m_tree;
  QCheckBox* m_manual;
  QSpinBox* m_number;
};

// Period and an object name filter ("ObjFilter").
class TformRCfgFilter : public TReportPanel {
  Q_OBJECT
 public:
  TformRCfgFilter(TTabulonConfig& config, TDBConnectionPool* pool, QWidget* parent = nullptr);
  TReportChoice choice() const override;
  QLineEdit* filterEdit() const { return m_filter; }
  QTreeWidget* list() const { return m_list; }
  QLabel* foundLabel() const { return m_found; }
  void refill();  // what the 500 ms timer does

 private:
  TDBConnectionPool* m_pool;
  QLineEdit* m_filter;
  QTreeWidget* m_list;
  QLabel* m_found;
  QTimer* m_timer;
};
