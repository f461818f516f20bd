/*
 * Reads the process's memory figures in kibibytes from /proc/self/status and converts them to
 * bytes. The result is false when the file cannot be opened or has no VmRSS line.
 */
#include "gathex/periodic/procmemory.h"

#include <QFile>
#include <QList>

bool ReadProcessMemory(TProcessMemory* out) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  TProcessMemory m;
  bool any = false;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const int colon = line.indexOf(':');
    if (colon < 0) continue;
    const QByteArray key = line.left(colon);
    const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
    // For example, "VmRSS:   1234 kB" gives 1234 × 1024 = 1 263 616 bytes.
    const double bytes = parts.value(0).toDouble() * 1024.0;
    if (key == "VmRSS") {
      m.workingSet = bytes;
      any = true;
    } else if (key == "VmHWM") {
      m.peakWorkingSet = bytes;
    } else if (key == "VmSwap") {
      m.pagefile = bytes;
      // The peak page-file figure is the current swap; there is no separate swap peak.
      m.peakPagefile = bytes;
    }
  }
  // Only VmRSS makes the read count, and out is left untouched otherwise.
  if (any) *out = m;
  return any;
}
