#pragma once
#include <QString>

class QWidget;

// Window state kept in the user's settings (QSettings native format) under
// SOFTWARE/ZUND-XQM/Forms/<caption>: xForm.Left/Top/Height/Width/WindowState and, for each named
// child whose property "Tag" is not 1, "<name>.Text", ".Checked", ".Width"/".Height".
// Returns false when nothing was saved for that caption yet (the window keeps its own size).
bool RestoreWindowState(QWidget* w, const QString& caption);
void SaveWindowState(QWidget* w, const QString& caption);
// The console's own flags (SOFTWARE/ZUND-XQM/settings).
QString ConsoleSettingsGroup();
