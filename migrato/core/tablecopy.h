#pragma once
#include <QString>

#include "migrato/core/copycontext.h"
#include "migrato/core/summary.h"
#include "migrato/core/tableplan.h"

// The tables that the objects-only option leaves empty.
bool IsEventTable(const QString& firebirdTable);

// Copies one table: counts its rows, reads them page by page, applies the value rules, loads
// them in batches and compares the counts. Stopped: whatever was not loaded yet is dropped.
TCopyOutcome CopyTable(TCopyContext& ctx, const TTablePlan& plan, TTableSummary* summary, QString* error);

// Counts the MySQL table's rows into summary.targetRows.
void CountTarget(TDBConnection& my, const QString& table, TTableSummary* summary);
// Lets the table's auto-increment go on after the Firebird generator, so that ids handed out
// before (and kept elsewhere, as in the archive) are never given again.
void ContinueGenerator(TCopyContext& ctx, const QString& generator, const QString& table, TTableSummary* summary);
