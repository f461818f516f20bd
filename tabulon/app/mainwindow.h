#pragma once
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "shared/db/connectionpool.h"
#include "shared/db/dbconnection.h"
#include "shared/report/reportdata.h"
#include "shared/report/reporttemplate.h"
#include "tabulon/core/simcorrection.h"
#include "tabulon/core/tabulonargs.h"
#include "tabulon/core/tabulonconfig.h"

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class TReportDesigner;
class TReportPanel;
class TReportPreview;

// "Мастер построения отчетов": the report list, the chosen report's settings panel, "Построить
// отчет", and the menu "База" (SIM correction, settings of the second database, exit).
class TFormMain_RM : public QMainWindow {
  Q_OBJECT
 public:
  TFormMain_RM(const TTabulonArgs& args, const QString& appDir, const QString& version, QWidget* parent = nullptr);
  ~TFormMain_RM() override;

  bool connected() const { return m_connected; }
  QListWidget* reportList() const { return m_list; }
  TReportPanel* panel() const { return m_panel; }
  QString selectedReport() const;
  void selectReport(int row);
  // Builds the selected report and opens its preview (nullptr when it failed: the error was shown
  // and the designer opened at its line).
  TReportPreview* buildReport();
  void correctSimNumbers();
  void openSettings();
  TReportDesigner* openDesigner(const TResult& error = TResult());
  TDBConnection& mainConnection() { return *m_main; }
  TDBConnection* secondConnection() { return m_second.get(); }

  // Message boxes and the SIM question, replaceable by tests (defaults: modal boxes).
  std::function<void(const QString& text, bool error)> message;
  std::function<TSimAnswer(int id, const QString& card, const QString& found)> askSim;
  // The settings dialog runs through this (default: exec()); tests fill and accept it.
  std::function<int(QDialog&)> runDialog;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void createMenus();
  void savePlace();
  void restorePlace();

  TTabulonArgs m_args;
  QString m_appDir;
  TTabulonConfig m_config;
  std::unique_ptr<TDBConnection> m_main;
  std::unique_ptr<TDBConnection> m_second;
  std::unique_ptr<TDBConnectionPool> m_pool;
  std::unique_ptr<TReportDatabases> m_data;
  bool m_connected = false;
  bool m_placeSaved = false;
  QListWidget* m_list;
  QLabel* m_name;
  QVBoxLayout* m_panelHolder;
  TReportPanel* m_panel = nullptr;
  QPushButton* m_build;
  QPushButton* m_cancel;
  QString m_path;  // the selected template
};
