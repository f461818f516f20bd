#pragma once
#include <QString>
class QWidget;

// "О программе": the About box (or, with ShowAbout=0, a message with the main window's caption).
void ShowAbout(QWidget* parent);
QString ConsoleVersion();
