#pragma once

class QTableView;
class TDefTableModel;

// Widens the columns of a grid over a table definition so that no title is cut and, with
// contents, date and number columns show their whole values (measured over the first rows).
// A column is never narrowed: the operator's wider layout stays.
void FitColumns(QTableView* grid, const TDefTableModel& model, bool contents);

// A column whose shown values (first rows, empty ones skipped) are all dates or numbers.
bool IsDateOrNumberColumn(const TDefTableModel& model, int modelColumn);
