#pragma once
#include <QString>

#include "migrato/core/settings.h"

class TDBConnection;
class TFirebirdProvider;
class TRowSink;
class TStopSignal;
class TProgressState;

// What the copy thread works with: both connections (its own while it runs), where rows go,
// the stop signal and the progress it reports.
struct TCopyContext {
  TDBConnection& fb;
  TFirebirdProvider& fbProvider;
  TDBConnection& my;
  TRowSink& sink;
  const TStopSignal& stop;
  TProgressState& progress;
  const TMigratoSettings& settings;
};

enum class TCopyOutcome { Done, Stopped, Failed };

// Keeps the text of a failed bulk load in MigratoExcept.log (the file is replaced each time).
void WriteExceptLog(const TMigratoSettings& settings, const QString& text);
