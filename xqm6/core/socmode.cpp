#include "xqm6/core/socmode.h"

#include <atomic>

namespace {
std::atomic<int> g_socMode{0};
}

int ClampSocMode(int mode) { return mode >= 0 && mode <= 2 ? mode : 0; }
int SocMode() { return g_socMode.load(); }
void SetSocMode(int mode) { g_socMode.store(ClampSocMode(mode)); }

bool IfSocModeFor(int mode, const QStringList& variants, QString* out, QString* error) {
  if (variants.size() < 2) {
    if (error) *error = QStringLiteral("IfSocMode(): invalid argument count");
    return false;
  }
  mode = ClampSocMode(mode);
  *out = mode < variants.size() ? variants[mode] : variants[0];
  return true;
}

bool IfSocMode(const QStringList& variants, QString* out, QString* error) {
  return IfSocModeFor(SocMode(), variants, out, error);
}

QString IfSocMode(const QString& objects, const QString& clients, const QString& substations) {
  QString s;
  IfSocMode(QStringList{objects, clients, substations}, &s);
  return s;
}
