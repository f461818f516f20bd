#pragma once
#include <QString>

// An error of the main thread that nobody handled: appended to RunLogDir + "exceptions.txt"
// through a logger of its own; no box is shown.
void WriteMainThreadError(const QString& message);
