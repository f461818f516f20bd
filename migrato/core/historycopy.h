#pragma once
#include <QString>

#include "migrato/core/copycontext.h"
#include "migrato/core/summary.h"

// Merges the terminal history (RECORDS with its GPS, INOUT and ANALOG parts, which share the
// ID) into the one MySQL table RECORDS: only the complete records, or, with fillMissing, every
// record with zeros for the parts it lacks.
TCopyOutcome CopyHistory(TCopyContext& ctx, bool fillMissing, TTableSummary* summary, QString* error);
