#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "gathex/core/clusterstatus.h"
#include "gathex/core/instanceguard.h"
#include "gathex/settings/setupsettings.h"
#include "gathex/core/startuphooks.h"

class TLogger;
class TDBManager;

// What the windows do at the steps of start-up and shutdown. The headless server uses this
// base, which does nothing; the desktop program overrides it (gathex/app).
class TServerUi {
 public:
  virtual ~TServerUi() = default;
  virtual void ShowError(const QString& text) { (void)text; }           // a message box
  virtual void SetupLoaded(TSetupSettings& setup) { (void)setup; }      // step 8: the panel
  virtual void CreateStationPanels() {}                                 // step 11
  virtual void AddStationNode(int kind, const QString& caption, bool running) {
    (void)kind, (void)caption, (void)running;
  }
  virtual void RemoveNodes(bool socMode) { (void)socMode; }             // step 15
  virtual void AddForwarderNode(qint64 number, const QString& section, const QString& caption,
                                bool enabled) {                         // step 16
    (void)number, (void)section, (void)caption, (void)enabled;
  }
  virtual void TreeComplete() {}                                        // step 16
  virtual void Started(const QString& title, const QString& text) { (void)title, (void)text; }
  virtual void ShutdownBegins() {}     // shutdown 1-2: tray handlers off, progress window, hide
  virtual void SavePanels() {}         // shutdown 4
  virtual void ClosingConnections(int count, int maximum) { (void)count, (void)maximum; }  // 7
  virtual void ShutdownTray() {}       // shutdown 8: tray timers, tray icon
};

// Start-up and orderly shutdown of the receiving server, the same with or without windows.
class TServerSpine {
 public:
  struct Options {
    QString exeDir;          // folder of the program (Server.ini and the default log root)
    QString iniPath;         // empty: exeDir + "Server.ini"
    QString runtimeDir;      // lock folder of the single-instance guard; empty: the default
    QStringList arguments;   // the command line
    bool headless = false;
  };
  enum class Result { Started, AlreadyRunning, Failed };

  explicit TServerSpine(TServerUi& ui);
  ~TServerSpine();

  Result Start(const Options& options);
  // The orderly shutdown (steps 1-9); runs once, later calls do nothing.
  void Shutdown();
  // After the main window has closed (frees what lives until then).
  void AfterClose();

  bool Stopped() const { return m_stopped; }
  const TSetupSettings& Setup() const { return m_ctx.setup; }
  QString IniPath() const { return m_ctx.iniPath; }
  TLogger& Log();
  TClusterService& Cluster() { return m_cluster; }

  // Longest wait for terminal connections to close at shutdown.
  static constexpr int kCloseConnectionsLimitMs = 30000;

 private:
  TServerUi& m_ui;
  TStartupContext m_ctx;
  std::unique_ptr<TLogger> m_log;
  TInstanceGuard m_guard;
  TClusterService m_cluster;
  TDBManager* m_manager = nullptr;
  bool m_started = false;
  bool m_stopped = false;
  bool m_closed = false;
};

// The main log of a run: RunLogDir + "Gathex.txt".
inline constexpr const char* kMainLogName = "Gathex.txt";
inline constexpr const char* kAlreadyRunning = "Данная программа уже исполняется!";
inline constexpr const char* kStartedText = "Сервер успешно запущен.";
