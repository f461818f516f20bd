#pragma once
#include <QString>

class QWidget;
class TDefGrid;

// Exports a grid to an .xlsx file in the temporary folder and opens it with the desktop's program.
// Tests turn this off so that no desktop program starts.
bool& OpenExportedFiles();
bool ExportGrid(TDefGrid* grid, QWidget* parent, QString* file = nullptr);
