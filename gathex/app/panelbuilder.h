#pragma once
#include <QString>

#include "gathex/settings/paneldesc.h"

class QWidget;
class TIniFile;

// The Qt panel of a data-described settings panel: every control carries its designer name as
// objectName and its default in the property "hint".
QWidget* BuildPanel(const TPanelSpec& spec, QWidget* parent = nullptr);

// The form settings store on a widget form: every edit, check box, radio button and combo box
// below form with an objectName is loaded from / saved to section of the INI file under its
// name + ".Text" / ".Checked" (the shared rules of paneldesc.h apply: teTimeout, refuse_shutdown).
void LoadFormSettings(const TIniFile& ini, const QString& section, QWidget* form);
void LoadFormSettings(const QString& iniPath, const QString& section, QWidget* form);
bool SaveFormSettings(TIniFile& ini, const QString& section, QWidget* form);
bool SaveFormSettings(const QString& iniPath, const QString& section, QWidget* form);
// "По умолчанию": every control takes its hint as stated in paneldesc.h.
void ResetFormToDefaults(QWidget* form);

// The values shown by a panel, as the headless server would read them.
TPanelValues PanelValuesOf(QWidget* form);
