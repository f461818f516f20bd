#pragma once

// Charts of the report pages drawn by Qt Charts (the page model keeps only their values). Called
// once by a program with a QApplication before it shows or prints reports.
void InstallQtChartsPainter();
