/*
 * Connects the DC-09 receiver to the server's settings, start-up and shutdown. The panel's
 * controls are described once as data. Dc09SettingsFrom turns their values into clamped settings,
 * and ApplyDc09Panel stops the single process-wide receiver and starts it again when enabled. One
 * mutex guards that receiver in apply, stop and lookup. The start-up hook stores the log and
 * applies the saved panel, and the shutdown hook stops the receiver.
 */
#include "gathex/dc09/dc09workers.h"

#include <memory>
#include <mutex>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/settings/globalsettings.h"
#include "gathex/settings/panelregistry.h"
#include "gathex/core/serverstate.h"
#include "gathex/core/startuphooks.h"
#include "gathex/dc09/dc09receiver.h"
#include "shared/log/logger.h"

namespace {

std::mutex g_lock;
std::unique_ptr<TDc09Receiver> g_receiver;
TLogger* g_log = nullptr;

}  // namespace

const TPanelSpec& Dc09PanelSpec() {
  // Built once on the first call as a function-local static, so the returned reference stays
  // valid.
  static const TPanelSpec spec = [] {
    TPanelSpec p;
    p.name = QStringLiteral("form_DC09");
    p.caption = QStringLiteral("Приёмник SIA DC-09");
    p.controls = {
        {"EnableCOM", QStringLiteral("Включить"), ControlKind::Check, "0", {}, {}, false, {}},
        {"cbTcp", QStringLiteral("Приём по TCP"), ControlKind::Check, "1", {}, {}, false, {}},
        {"etTcpPort", QStringLiteral("Порт TCP"), ControlKind::Edit, "3061", {}, {}, false, {}},
        {"cbUdp", QStringLiteral("Приём по UDP"), ControlKind::Check, "1", {}, {}, false, {}},
        {"etUdpPort", QStringLiteral("Порт UDP"), ControlKind::Edit, "3061", {}, {}, false, {}},
        {"etMaxConnections", QStringLiteral("Соединений TCP не более"), ControlKind::Edit, "2000", {}, {}, false, {}},
        {"etMaxPerAddress", QStringLiteral("С одного адреса не более (соединений, датаграмм в очереди)"),
         ControlKind::Edit, "200", {}, {}, false, {}},
        {"etIdleTimeout", QStringLiteral("Закрывать молчащее соединение TCP через, с"), ControlKind::Edit, "180", {}, {},
         false, {}},
    };
    p.note = QStringLiteral("Счета панелей (номер, объект, ключ AES) задаются в таблице dc09_accounts "
                            "(консоль: \"Счета SIA DC-09\").");
    return p;
  }();
  return spec;
}

TDc09Settings Dc09SettingsFrom(const TPanelValues& v) {
  TDc09Settings s;
  s.tcp = v.checked("cbTcp");
  // Out-of-range values are clamped, not rejected: 70000 becomes 65535 and -1 becomes 0.
  s.tcpPort = qBound(0, v.number("etTcpPort", 3061), 65535);  // 0: any free port
  s.udp = v.checked("cbUdp");
  s.udpPort = qBound(0, v.number("etUdpPort", 3061), 65535);
  s.maxConnections = qBound(1, v.number("etMaxConnections", 2000), 20000);
  s.maxPerAddress = qBound(1, v.number("etMaxPerAddress", 200), 20000);
  // A value of 5 becomes 10, so an idle connection is kept for at least 10 s.
  s.timeouts.idleSec = qBound(10, v.number("etIdleTimeout", 180), 86400);
  // Keep-alive comes from the Global section's socket time-out, not from this panel.
  s.keepAliveSec = Global().SocketsTimeOut;
  s.logDir = RunLogDir();
  s.writer = ProcessEventWriter();
  return s;
}

TDc09Receiver* Dc09Receiver() {
  std::lock_guard g(g_lock);
  // A receiver that is not active reads as nullptr, checked under the same lock as apply and stop.
  return g_receiver && g_receiver->active() ? g_receiver.get() : nullptr;
}

bool ApplyDc09Panel(const TPanelValues& values, QString* error, const std::function<void(int)>& progress) {
  std::lock_guard g(g_lock);
  // Created on the first apply, with the log the start-up hook stored, or DummyLogger() if that
  // hook has not run.
  if (!g_receiver) g_receiver = std::make_unique<TDc09Receiver>(g_log ? *g_log : DummyLogger());
  // Always stopped first, so changing any value restarts the receiver with the new settings.
  if (g_receiver->active()) g_receiver->stop(progress);
  // When disabled, the receiver is left stopped and the call reports success.
  if (!values.checked("EnableCOM")) return true;
  return g_receiver->start(Dc09SettingsFrom(values), "0.0.0.0", error);
}

void StopDc09Receiver() {
  std::lock_guard g(g_lock);
  if (g_receiver) g_receiver->stop();
}

void RegisterDc09Workers() {
  RegisterNodePanel(kDc09Node, Dc09PanelSpec(), kDc09Section);
  RegisterStartupHook(
      StartupStep::TerminalServers, QStringLiteral("DC09"),
      [](TStartupContext& ctx) {
        g_log = ctx.log;
        const TPanelValues v = ReadPanel(ctx.iniPath, kDc09Section, Dc09PanelSpec());
        QString error;
        // A failed start fails this start-up step, and the error goes to the start-up log.
        if (!ApplyDc09Panel(v, &error)) {
          if (ctx.log) ctx.log->WriteLine("Ошибка: " + error);
          return false;
        }
        return true;
      },
      ShutdownStep::TerminalListeners, [] { StopDc09Receiver(); });
}
