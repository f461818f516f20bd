/*
 * Maps data-described settings panels to INI values, with each key formed from the control name
 * plus ".Text" or ".Checked". TPanelValues starts from the designed values, LoadFormSettings
 * overlays what the file holds, SaveFormSettings writes every stored control back and
 * ResetFormToDefaults applies the hints. LoadControlValue and SaveControlValue carry the shared
 * exceptions: the timeout edit lives in Global/SocketsTimeOut, and a missing refuse-shutdown check
 * reads as ticked. Throughout, a null string means "leave the control unchanged".
 */
#include "gathex/settings/paneldesc.h"

#include "gathex/settings/globalsettings.h"
#include "shared/ini/inifile.h"

const TControlSpec* TPanelSpec::find(const QString& controlName) const {
  // The first control with a matching name wins; nullptr when none matches.
  for (const TControlSpec& c : controls)
    if (c.name == controlName) return &c;
  return nullptr;
}

TPanelValues::TPanelValues(const TPanelSpec& spec) {
  for (const TControlSpec& c : spec.controls)
    if (c.stored()) m_values.insert(c.name, c.initial());
}

int TPanelValues::number(const QString& name, int def) const {
  bool ok = false;
  const int v = text(name).trimmed().toInt(&ok);
  // The text is trimmed first, so " 30 " gives 30, while empty text or "12a" gives def.
  return ok ? v : def;
}

namespace {
bool isCheckable(ControlKind kind) { return kind == ControlKind::Check || kind == ControlKind::Radio; }
QString keyOf(const QString& name, ControlKind kind) {
  return name + (isCheckable(kind) ? QStringLiteral(".Checked") : QStringLiteral(".Text"));
}
}  // namespace

QString LoadControlValue(const TIniFile& ini, const QString& section, const QString& name,
                         ControlKind kind) {
  if (kind == ControlKind::Label) return {};
  // Only a non-checkable control with this name is redirected. The section is ignored, and a
  // missing key gives "330" rather than null, so this edit is always overwritten on load.
  if (name == QLatin1String(kTimeoutEdit) && !isCheckable(kind))
    return ini.ReadString(QString::fromLatin1(kGlobalSection), QStringLiteral("SocketsTimeOut"),
                          QStringLiteral("330"));
  const QString key = keyOf(name, kind);
  if (isCheckable(kind)) {
    // A missing checkable key returns null so the control keeps its value. The refuse-shutdown
    // check box is the exception and becomes "1".
    if (!ini.ValueExists(section, key)) {
      if (kind == ControlKind::Check && name == QLatin1String(kRefuseShutdownCheck)) return QStringLiteral("1");
      return {};
    }
    // A present key is normalised to "1" or "0" whatever spelling ReadBool accepts.
    return ini.ReadBool(section, key, false) ? QStringLiteral("1") : QStringLiteral("0");
  }
  if (!ini.ValueExists(section, key)) return {};
  return ini.ReadString(section, key, QString());
}

void SaveControlValue(TIniFile& ini, const QString& section, const QString& name, ControlKind kind,
                      const QString& value) {
  if (kind == ControlKind::Label) return;
  if (name == QLatin1String(kTimeoutEdit) && !isCheckable(kind)) {
    ini.WriteString(QString::fromLatin1(kGlobalSection), QStringLiteral("SocketsTimeOut"), value);
    return;
  }
  // Anything other than exactly "1", an empty value included, is written as false.
  if (isCheckable(kind))
    ini.WriteBool(section, keyOf(name, kind), value == QLatin1String("1"));
  else
    ini.WriteString(section, keyOf(name, kind), value);
}

QString DefaultControlValue(ControlKind kind, const QString& hint, bool comboHasItems) {
  switch (kind) {
    case ControlKind::Edit:
    case ControlKind::Password:
      // A null hint becomes an empty, non-null string, so an edit without a hint is cleared rather
      // than left alone.
      return hint.isNull() ? QStringLiteral("") : hint;
    case ControlKind::Check:
      // Check boxes change only for a hint of "1" or "0". Radio buttons always take a value, and
      // it is unticked unless the hint is "1".
      return (hint == QLatin1String("1") || hint == QLatin1String("0")) ? hint : QString();
    case ControlKind::Radio:
      return hint == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    case ControlKind::Combo:
      // A combo without items is left unchanged.
      return comboHasItems ? (hint.isNull() ? QStringLiteral("") : hint) : QString();
    case ControlKind::Label:
      break;
  }
  return {};
}

void LoadFormSettings(const TIniFile& ini, const QString& section, const TPanelSpec& spec,
                      TPanelValues& values) {
  for (const TControlSpec& c : spec.controls) {
    const QString v = LoadControlValue(ini, section, c.name, c.kind);
    if (!v.isNull()) values.setText(c.name, v);
  }
}

void SaveFormSettings(TIniFile& ini, const QString& section, const TPanelSpec& spec,
                      const TPanelValues& values) {
  // Only labels are skipped, so hidden controls are written too.
  for (const TControlSpec& c : spec.controls)
    if (c.stored()) SaveControlValue(ini, section, c.name, c.kind, values.text(c.name));
}

void ResetFormToDefaults(const TPanelSpec& spec, TPanelValues& values) {
  for (const TControlSpec& c : spec.controls) {
    const QString v = DefaultControlValue(c.kind, c.hint, !c.items.isEmpty());
    if (!v.isNull()) values.setText(c.name, v);
  }
}

// Controls the file lacks keep the designed values set by the TPanelValues constructor.
TPanelValues ReadPanel(const QString& iniPath, const QString& section, const TPanelSpec& spec) {
  const TIniFile ini(iniPath);
  TPanelValues values(spec);
  LoadFormSettings(ini, section, spec, values);
  return values;
}
