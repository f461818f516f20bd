/*
 * Keeps the process-wide wording mode in an atomic so any thread can read it, and picks the
 * wording of a mode from a list of variants.
 */
#include "xqm6/core/socmode.h"

#include <atomic>

namespace {
std::atomic<int> g_socMode{0};
}

// Out-of-range values, such as 5 or -1, become 0.
int ClampSocMode(int mode) { return mode >= 0 && mode <= 2 ? mode : 0; }
int SocMode() { return g_socMode.load(); }
void SetSocMode(int mode) { g_socMode.store(ClampSocMode(mode)); }

TResult IfSocModeFor(int mode, const QStringList& variants, QString* out) {
  if (variants.size() < 2)
    return TResult::Fail(QStringLiteral("IfSocMode"), QStringLiteral("IfSocMode(): invalid argument count"));
  mode = ClampSocMode(mode);
  *out = mode < variants.size() ? variants[mode] : variants[0];
  return {};
}

TResult IfSocMode(const QStringList& variants, QString* out) { return IfSocModeFor(SocMode(), variants, out); }

QString IfSocMode(const QString& objects, const QString& clients, const QString& substations) {
  QString s;
  (void)IfSocMode(QStringList{objects, clients, substations}, &s);  // three variants: never fails
  return s;
}
