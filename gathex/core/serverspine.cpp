#include "gathex/core/serverspine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QThread>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/settings/globalsettings.h"
#include "gathex/core/serverstate.h"
#include "shared/db/dbmanager.h"
#include "shared/db/dbparams.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

TServerSpine::TServerSpine(TServerUi& ui) : m_ui(ui), m_log(std::make_unique<TLogger>()) {}

TServerSpine::~TServerSpine() {
  Shutdown();
  AfterClose();
}

TLogger& TServerSpine::Log() { return *m_log; }

TServerSpine::Result TServerSpine::Start(const Options& o) {
  // 1. Start instant (the statistics window belongs to the periodic thread's part).
  SetStartInstant(QDateTime::currentDateTime());
  std::srand(QRandomGenerator::system()->generate());
  SetExeDir(o.exeDir);
  m_ctx.iniPath = o.iniPath.isEmpty() ? ExeDir() + QStringLiteral("Server.ini") : o.iniPath;
  m_ctx.headless = o.headless;
  m_ctx.stop = &ServerStopSignal();
  m_ctx.addStationNode = [this](int kind, const QString& caption, bool running) {
    m_ui.AddStationNode(kind, caption, running);
  };
  m_ctx.addForwarderNode = [this](qint64 number, const QString& section, const QString& caption, bool enabled) {
    m_ui.AddForwarderNode(number, section, caption, enabled);
  };
  // 2 and 4 (tray icon, caption) are the windows' own. 3. The command line.
  ParseCommandLine(o.arguments);

  // 5. The Global section.
  ReadGlobalSettings(m_ctx.iniPath);

  // 6. Single instance.
  if (Global().CheckRunApp) {
    QString error;
    const QString folder = o.runtimeDir.isEmpty() ? TInstanceGuard::DefaultFolder() : o.runtimeDir;
    const auto r = m_guard.Acquire(folder, &error);
    if (r == TInstanceGuard::Result::HeldByOther) {
      m_stopped = true;  // nothing was started, nothing to stop
      m_closed = true;
      m_ui.ShowError(QString::fromUtf8(kAlreadyRunning));
      return Result::AlreadyRunning;
    }
    if (r == TInstanceGuard::Result::Failed) m_ui.ShowError(QStringLiteral("Gathex: ") + error);
  }

  // 7. The log-in lock exists process-wide (DBLoginLock). 8. The server settings panel.
  m_ctx.setup = ReadSetupSettings(m_ctx.iniPath);
  m_ui.SetupLoaded(m_ctx.setup);
  MySQLMode = true;
  SetProcessDBParams(m_ctx.setup.dbParams());
  SetLogRoot(ResolveLogRoot(m_ctx.setup.logDir, ExeDir()));
  SetRunLogDir(BuildRunLogDir(LogRoot(), StartInstant()));
  m_log = std::make_unique<TLogger>(RunLogDir() + QString::fromLatin1(kMainLogName));
  m_ctx.log = m_log.get();
  m_log->WriteLine(QStringLiteral("BEGIN: запуск Gathex, %1").arg(m_ctx.iniPath));
  m_log->WriteLine(QStringLiteral("База данных: %1:%2/%3, пользователь %4")
                       .arg(m_ctx.setup.server).arg(m_ctx.setup.port)
                       .arg(m_ctx.setup.database, m_ctx.setup.user));
  if (ForceNewTerminalFeatures) m_log->WriteLine(QStringLiteral("Ключ -iV"));

  // 9. The database manager; from here on the server runs.
  const QString stamp = ColonToPoint(LogStampText(QDateTime::currentDateTime()));
  DBLog().SetFileName(RunLogDir() + QStringLiteral("DBLog(") + stamp + QStringLiteral(").txt"));
  m_manager = new TDBManager(Global().DBConnections, DBLog());
  m_manager->setMaxConnections(Global().MaxDBConnections);
  // With the shared writer the terminals take a slot per look-up, not per connection: idle
  // connections stay ten seconds, so that steady look-ups do not log in again and again while
  // what a burst opened is closed soon after.
  m_manager->setIdleKeepMs(10000);
  SetProcessDBManager(m_manager);
  ServerStopSignal().reset();
  ShuttingDown = false;
  // The shared event writer, under the stop signal: the terminal servers hand it their events.
  // Like the manager it lives until the process ends.
  {
    const int writers = Global().EventWriters > 0 ? Global().EventWriters
                                                  : TEventBatchWriter::defaultWriters();
    SetProcessEventWriter(new TEventBatchWriter(ProcessDBParams(), writers, DBLog(),
                                                &ServerStopSignal(), RunLogDir()));
    m_log->WriteLine(QStringLiteral("Запись событий: %1 потока(ов)").arg(writers));
  }
  m_started = true;
  RunStartupStep(StartupStep::SharedState, m_ctx);

  // 10-13.
  RunStartupStep(StartupStep::PeriodicThread, m_ctx);
  m_ui.CreateStationPanels();
  RunStartupStep(StartupStep::StationPanels, m_ctx);
  RunStartupStep(StartupStep::TerminalServers, m_ctx);
  RunStartupStep(StartupStep::XmlExport, m_ctx);
  // 14. Station instances, kinds 24 down to 1.
  RunStationInstances(m_ctx);
  // 15, 16.
  m_ui.RemoveNodes(Global().SocMode);
  RunStartupStep(StartupStep::SurgardForwarders, m_ctx);
  m_ui.TreeComplete();

  // 17. The cluster status service.
  if (Global().ServerMode == 1 || Global().ServerMode == 2) {
    QString error;
    if (!m_cluster.Start(Global().ClusterTcpPort, Global().ClusterBroadcastAddress,
                         Global().ClusterUdpPort, &error)) {
      WriteRoutineError(*m_log, QStringLiteral("Cluster"), error);
      m_ui.ShowError(QStringLiteral("Ошибка: ") + error);
      ServerStopSignal().raise();
      Shutdown();
      return Result::Failed;
    }
    m_log->WriteLine(QStringLiteral("Кластер: TCP %1, UDP %2:%3")
                         .arg(m_cluster.TcpPort()).arg(Global().ClusterBroadcastAddress)
                         .arg(Global().ClusterUdpPort));
  }

  // 18. Pending terminal commands do not survive a restart; no object is online yet.
  for (const QString sql : {QStringLiteral("delete from cmdout where sended is null"),
                            QStringLiteral("update obj set online=false")}) {
    if (!MyExecSQL(sql)) WriteRoutineError(*m_log, QStringLiteral("MyExecSQL"), sql);
  }

  // 19.
  if (m_ctx.setup.enableArmControl) RunStartupStep(StartupStep::ArmSchedule, m_ctx);

  // 20.
  m_log->WriteLine(QString::fromUtf8(kStartedText));
  m_ui.Started(QStringLiteral("Gathex"), QString::fromUtf8(kStartedText));
  return Result::Started;
}

void TServerSpine::Shutdown() {
  if (m_stopped || m_ctx.iniPath.isEmpty()) return;  // stopped already, or never started
  m_stopped = true;
  TLogger& log = *m_log;
  log.WriteLine(QStringLiteral("BEGIN: завершение работы"));
  // 1, 2.
  m_cluster.Stop();
  m_ui.ShutdownBegins();
  // 3.
  if (!WriteGlobalSettings(m_ctx.iniPath))
    WriteRoutineError(log, QStringLiteral("WriteGlobalSettings"), m_ctx.iniPath);
  ShuttingDown = true;
  // 4.
  m_ui.SavePanels();
  // 5.
  ServerStopSignal().raise();
  RunShutdownStep(ShutdownStep::PeriodicThread, log);
  // 6.
  RunShutdownStep(ShutdownStep::TerminalListeners, log);
  // 7. Terminal connections end on the stop signal; wait for them, but not for ever.
  const int maximum = Vistrel5Connections;
  for (int waited = 0; Vistrel5Connections > 0; waited += 50) {
    if (waited >= kCloseConnectionsLimitMs) {
      log.WriteLine(QStringLiteral("Не закрыто входящих соединений: %1").arg(Vistrel5Connections.load()));
      break;
    }
    QThread::msleep(50);
    m_ui.ClosingConnections(Vistrel5Connections, maximum);
    QCoreApplication::processEvents();
  }
  // 8.
  m_ui.ShutdownTray();
  RunShutdownStep(ShutdownStep::Forwarders, log);
  // 9.
  if (m_started && ProcessDBManager() && !MyExecSQL(QStringLiteral("update obj set online=false")))
    WriteRoutineError(log, QStringLiteral("MyExecSQL"), QStringLiteral("update obj set online=false"));
  log.WriteLine(QStringLiteral("END: завершение работы"));
}

void TServerSpine::AfterClose() {
  if (m_closed || m_ctx.iniPath.isEmpty()) return;
  m_closed = true;
  RunShutdownStep(ShutdownStep::AfterClose, *m_log);
  m_guard.Release();
  // The database manager lives until the process ends: a worker that has not noticed the
  // stop signal yet may still hold a connection of it.
}
