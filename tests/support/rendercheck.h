#pragma once
#include <QStringList>

class QWidget;

// Shows the window at its size, as an operator sees it, and checks that every named control is
// visible and lies inside it. With GX_SHOTS set, the picture is saved there under `file`.
void CheckRendered(QWidget* w, const char* file, const QStringList& names);
