/*
 * Wires the export into the server's panels and start-up. GMCPanelSpec describes the settings
 * panel, and GMCSettingsFrom turns its values into TGMCSettings. RegisterGMCExport adds a start-up
 * hook that creates and starts a single TGMCClient held in g_client under g_lock. It also adds a
 * shutdown hook that calls StopGMCExport.
 */
#include "gathex/export/gmcworkers.h"

#include <QDateTime>
#include <QDir>
#include <memory>
#include <mutex>

#include "gathex/core/serverstate.h"
#include "gathex/core/startuphooks.h"
#include "gathex/settings/globalsettings.h"
#include "gathex/settings/panelregistry.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

namespace {
std::mutex g_lock;
std::unique_ptr<TGMCClient> g_client;
}  // namespace

const TPanelSpec& GMCPanelSpec() {
  // Built on first use; a function-local static is initialised once, even with concurrent callers.
  static const TPanelSpec spec = [] {
    TPanelSpec p;
    p.name = QStringLiteral("TForm_GMC");
    p.caption = QStringLiteral("Исходящие сообщения DUZ");
    // "По умолчанию" leaves "Включить" as it is: its hint is neither "1" nor "0".
    p.controls = {
        {"EnableCOM", QStringLiteral("Включить"), ControlKind::Check, "-", "0", {}, false, {}},
        {"etAddr", QStringLiteral("Адрес:"), ControlKind::Edit, "localhost", {}, {}, false, {}},
        {"cbCp1251", QStringLiteral("Отправлять в кодировке Windows-1251 (иначе UTF-8)"), ControlKind::Check, "0", {},
         {}, false, {}},
        {"etCaFile", QStringLiteral("Корневой сертификат сервиса для https (PEM; пусто — системные):"),
         ControlKind::Edit, "", {}, {}, false, {}},
    };
    p.note = QStringLiteral("Изменения вступают в силу после перезапуска программы Gathex.");
    return p;
  }();
  return spec;
}

TGMCSettings GMCSettingsFrom(const TPanelValues& v) {
  TGMCSettings s;
  s.address = v.text("etAddr").trimmed();
  // An empty address falls back to "localhost", matching TGMCSettings' default.
  if (s.address.isEmpty()) s.address = QStringLiteral("localhost");
  s.encoding = v.checked("cbCp1251") ? TGMCEncoding::Cp1251 : TGMCEncoding::Utf8;
  s.caFile = v.text("etCaFile").trimmed();
  return s;
}

// The client is moved out under the lock and stopped outside it, so joining its thread does not
// hold g_lock. A second call finds g_client empty and does nothing.
void StopGMCExport() {
  std::unique_ptr<TGMCClient> c;
  {
    std::lock_guard g(g_lock);
    c = std::move(g_client);
  }
  if (c) c->stop();
}

void RegisterGMCExport() {
  RegisterNodePanel(kGMCNode, GMCPanelSpec(), QString::fromLatin1(kGMCSection));
  RegisterStartupHook(
      StartupStep::XmlExport, QStringLiteral("GMC"),
      [](TStartupContext& ctx) {
        const TPanelValues v = ReadPanel(ctx.iniPath, QString::fromLatin1(kGMCSection), GMCPanelSpec());
        // A disabled export returns true, so start-up carries on without it.
        if (!Global().SocMode || !v.checked("EnableCOM")) return true;
        TGMCSettings s = GMCSettingsFrom(v);
        s.caption = QStringLiteral("Gathex");
        TGMCClient::Options o;
        // Each start gets its own log file, named from the run log directory and the current time
        // stamp.
        o.logPath = RunLogDir() + ColonToPoint(LogStampText(QDateTime::currentDateTime())) +
                    QStringLiteral(" GMCLient.txt");
        auto c = std::make_unique<TGMCClient>(s, o, ctx.stop);
        const TResult r = c->start();
        // A failed start fails the hook; c is then destroyed with its thread never started.
        if (!r) {
          if (ctx.log) ctx.log->WriteLine(QStringLiteral("Ошибка: ") + r.error());
          return false;
        }
        std::lock_guard g(g_lock);
        g_client = std::move(c);
        return true;
      },
      ShutdownStep::Forwarders, [] { StopGMCExport(); });
}
