#pragma once
#include <QString>
#include <QStringList>

#include "shared/result/result.h"

// The console's wording mode: 0 guards objects (premises), 1 serves clients (persons),
// 2 serves transformer substations. Any other value counts as 0.
int SocMode();
void SetSocMode(int mode);
int ClampSocMode(int mode);

// Picks the wording of the current mode from the variants (objects, clients, substations).
// Fewer than two variants is a programming error: a failure
// "IfSocMode(): invalid argument count". A mode without its own variant takes the first.
TResult IfSocMode(const QStringList& variants, QString* out);
TResult IfSocModeFor(int mode, const QStringList& variants, QString* out);
// The usual three-way form.
QString IfSocMode(const QString& objects, const QString& clients, const QString& substations);
