#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class TIniFile;

// A settings panel described once, as data. From the description come the Qt panel
// (gathex/app/panelbuilder.h), the INI keys (control name + ".Text" or ".Checked"), the defaults
// that "По умолчанию" restores, and the plain values a headless server reads from the INI file.

enum class ControlKind {
  Edit,      // text; key "<name>.Text"
  Password,  // a masked edit; key "<name>.Text"
  Combo,     // editable list; key "<name>.Text"
  Check,     // key "<name>.Checked", INI bool
  Radio,     // key "<name>.Checked", INI bool
  Label,     // caption only, not stored
};

struct TControlSpec {
  QString name;         // designer name: the Qt objectName and the key stem
  QString caption;
  ControlKind kind = ControlKind::Edit;
  QString hint;         // the default "По умолчанию" restores ("1"/"0" for check boxes)
  QString design;       // value as designed (before anything is loaded); empty: the hint
  QStringList items;    // combo box items
  bool hidden = false;  // kept and stored, not shown
  QString group;        // optional group box caption the control sits in

  QString initial() const { return design.isNull() ? hint : design; }
  bool stored() const { return kind != ControlKind::Label; }
  bool checkable() const { return kind == ControlKind::Check || kind == ControlKind::Radio; }
  QString key() const { return name + (checkable() ? QStringLiteral(".Checked") : QStringLiteral(".Text")); }
};

struct TPanelSpec {
  QString name;     // the form's designer name (e.g. "form_Setup")
  QString caption;
  QVector<TControlSpec> controls;
  QString note;     // a note shown on the panel (not stored)

  const TControlSpec* find(const QString& controlName) const;
};

// The values of a panel: control name -> text ("1"/"0" for check boxes and radio buttons).
class TPanelValues {
 public:
  TPanelValues() = default;
  explicit TPanelValues(const TPanelSpec& spec);  // every control as designed

  QString text(const QString& name) const { return m_values.value(name); }
  bool checked(const QString& name) const { return m_values.value(name) == QLatin1String("1"); }
  int number(const QString& name, int def) const;  // def when the text is not a number
  void setText(const QString& name, const QString& v) { m_values.insert(name, v); }
  void setChecked(const QString& name, bool on) { m_values.insert(name, on ? QStringLiteral("1") : QStringLiteral("0")); }
  bool contains(const QString& name) const { return m_values.contains(name); }
  const QHash<QString, QString>& all() const { return m_values; }

 private:
  QHash<QString, QString> m_values;
};

// Rules every panel shares, used both for data-described panels and for the Qt widget walk:
// the edit "teTimeout" lives in Global/SocketsTimeOut (default "330"), the check box
// "refuse_shutdown" is ticked when its key is missing.
inline constexpr const char* kTimeoutEdit = "teTimeout";
inline constexpr const char* kRefuseShutdownCheck = "refuse_shutdown";
// The value a control takes from the INI file; null when the key is missing (control unchanged).
QString LoadControlValue(const TIniFile& ini, const QString& section, const QString& name, ControlKind kind);
void SaveControlValue(TIniFile& ini, const QString& section, const QString& name, ControlKind kind,
                      const QString& value);
// The value "По умолчанию" gives a control; null when it leaves the control as it is.
QString DefaultControlValue(ControlKind kind, const QString& hint, bool comboHasItems);

// The form settings store on data-described panels.
void LoadFormSettings(const TIniFile& ini, const QString& section, const TPanelSpec& spec, TPanelValues& values);
void SaveFormSettings(TIniFile& ini, const QString& section, const TPanelSpec& spec, const TPanelValues& values);
void ResetFormToDefaults(const TPanelSpec& spec, TPanelValues& values);
// Headless: a panel's values straight from the INI file.
TPanelValues ReadPanel(const QString& iniPath, const QString& section, const TPanelSpec& spec);
