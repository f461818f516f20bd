#pragma once
#include <QStringList>

#include "migrato/core/settings.h"

struct TMigratoOptions {
  TMigratoSettings settings;
  bool headless = false;
  bool overwrite = false;  // headless: an existing MySQL database is replaced
  bool helpShown = false;  // --help: *message holds the usage, which is no fault
};

// Reads the command line; false with the text to print (usage or the fault) in *message.
bool ParseMigratoOptions(const QStringList& arguments, TMigratoOptions* options, QString* message);
