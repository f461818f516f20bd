/*
 * Builds Qt settings panels from a TPanelSpec description and moves their values between the
 * widgets and an INI file. BuildPanel turns each TControlSpec into a widget through makeControl,
 * which sets the spec's name as objectName and stores its hint in a dynamic property. The load,
 * save, reset and snapshot functions do not keep a list of those widgets. They find them again
 * with controlsOf by walking the form's children, so they work on any form whose stored controls
 * have an objectName. valueOf and setValue convert between each control kind and the string form
 * kept in the file, where buttons are "1" or "0".
 */
#include "gathex/app/panelbuilder.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shared/ini/inifile.h"

namespace {

// Name of the dynamic property in which makeControl stores each control's default;
// ResetFormToDefaults reads it back.
constexpr const char* kHintProperty = "hint";

// The stored controls below a form, with their kind; internal children of composite widgets
// (the line edit of a combo box) are not controls of their own.
struct Control {
  QWidget* widget;
  ControlKind kind;
};

// findChildren searches recursively, so controls inside group boxes are found too. Unnamed widgets
// and Qt's internal "qt_" children are skipped, and so are line edits owned by a combo box or spin
// box. Any echo mode other than Normal counts as Password. Labels and other widget types are never
// returned, so Label never reaches valueOf or setValue from here.
QList<Control> controlsOf(QWidget* form) {
  QList<Control> result;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
        continue;
      result.push_back({w, e->echoMode() == QLineEdit::Normal ? ControlKind::Edit : ControlKind::Password});
    } else if (qobject_cast<QCheckBox*>(w)) {
      result.push_back({w, ControlKind::Check});
    } else if (qobject_cast<QRadioButton*>(w)) {
      result.push_back({w, ControlKind::Radio});
    } else if (qobject_cast<QComboBox*>(w)) {
      result.push_back({w, ControlKind::Combo});
    }
  }
  return result;
}

// Check boxes and radio buttons give "1" or "0"; Label falls through to a null QString.
QString valueOf(const Control& c) {
  switch (c.kind) {
    case ControlKind::Edit:
    case ControlKind::Password:
      return static_cast<QLineEdit*>(c.widget)->text();
    case ControlKind::Check:
    case ControlKind::Radio:
      return static_cast<QAbstractButton*>(c.widget)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case ControlKind::Combo:
      return static_cast<QComboBox*>(c.widget)->currentText();
    case ControlKind::Label:
      break;
  }
  return {};
}

// Buttons become checked only for exactly "1". An editable combo takes any text. A fixed combo
// switches only to a listed item: if "COM9" is not among its items, it keeps its current
// selection.
void setValue(const Control& c, const QString& v) {
  switch (c.kind) {
    case ControlKind::Edit:
    case ControlKind::Password:
      static_cast<QLineEdit*>(c.widget)->setText(v);
      break;
    case ControlKind::Check:
    case ControlKind::Radio:
      static_cast<QAbstractButton*>(c.widget)->setChecked(v == QLatin1String("1"));
      break;
    case ControlKind::Combo: {
      auto* combo = static_cast<QComboBox*>(c.widget);
      if (combo->isEditable()) {
        combo->setEditText(v);
      } else {
        const int i = combo->findText(v);
        if (i >= 0) combo->setCurrentIndex(i);
      }
      break;
    }
    case ControlKind::Label:
      break;
  }
}

// Combos built here are always editable, so setValue writes their text directly. Radio buttons are
// made non-exclusive so that each one acts as an independent stored flag, like a check box,
// instead of unchecking its siblings in the same parent.
QWidget* makeControl(const TControlSpec& c, QWidget* parent) {
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::Edit:
    case ControlKind::Password: {
      auto* e = new QLineEdit(c.initial(), parent);
      if (c.kind == ControlKind::Password) e->setEchoMode(QLineEdit::Password);
      w = e;
      break;
    }
    case ControlKind::Combo: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(true);
      combo->addItems(c.items);
      combo->setEditText(c.initial());
      w = combo;
      break;
    }
    case ControlKind::Check: {
      auto* b = new QCheckBox(c.caption, parent);
      b->setChecked(c.initial() == QLatin1String("1"));
      w = b;
      break;
    }
    case ControlKind::Radio: {
      auto* b = new QRadioButton(c.caption, parent);
      b->setAutoExclusive(false);
      b->setChecked(c.initial() == QLatin1String("1"));
      w = b;
      break;
    }
    case ControlKind::Label:
      w = new QLabel(c.caption, parent);
      break;
  }
  w->setObjectName(c.name);
  w->setProperty(kHintProperty, c.hint);
  return w;
}

}  // namespace

// Ungrouped controls go into the plain form, which is the last item of the outer layout while the
// loop runs. Each new group box is inserted at count()-1, just before it. For example, [plain]
// becomes [box1, plain] and then [box1, box2, plain], so groups appear above the plain controls in
// the order they are first met. Hidden controls are still created as named children of the panel,
// so load and save keep their values, but they are never added to a layout.
QWidget* BuildPanel(const TPanelSpec& spec, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(spec.name);
  auto* outer = new QVBoxLayout(panel);
  QMap<QString, QFormLayout*> groups;
  auto* plain = new QFormLayout;
  outer->addLayout(plain);
  for (const TControlSpec& c : spec.controls) {
    QFormLayout* form = plain;
    if (!c.group.isEmpty()) {
      form = groups.value(c.group);
      if (!form) {
        auto* box = new QGroupBox(c.group, panel);
        form = new QFormLayout(box);
        outer->insertWidget(outer->count() - 1, box);
        groups.insert(c.group, form);
      }
    }
    QWidget* w = makeControl(c, panel);
    if (c.hidden) {
      w->hide();
      continue;
    }
    // Checkable controls and labels show their own caption across the whole row; the other
    // controls get the caption as the row label.
    if (c.checkable() || c.kind == ControlKind::Label)
      form->addRow(w);
    else
      form->addRow(c.caption, w);
  }
  if (!spec.note.isEmpty()) {
    auto* note = new QLabel(spec.note, panel);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: red"));
    outer->addWidget(note);
  }
  outer->addStretch(1);
  return panel;
}

// A null result leaves the control unchanged, so it keeps whatever the form already showed.
void LoadFormSettings(const TIniFile& ini, const QString& section, QWidget* form) {
  for (const Control& c : controlsOf(form)) {
    const QString v = LoadControlValue(ini, section, c.widget->objectName(), c.kind);
    if (!v.isNull()) setValue(c, v);
  }
}

void LoadFormSettings(const QString& iniPath, const QString& section, QWidget* form) {
  const TIniFile ini(iniPath);
  LoadFormSettings(ini, section, form);
}

// Writes into ini only; nothing reaches the disk until UpdateFile, which the path overload below
// calls. Always returns true.
bool SaveFormSettings(TIniFile& ini, const QString& section, QWidget* form) {
  for (const Control& c : controlsOf(form))
    SaveControlValue(ini, section, c.widget->objectName(), c.kind, valueOf(c));
  return true;
}

// The result is that of UpdateFile, so a failed write to disk shows up here; the individual
// control writes report nothing.
bool SaveFormSettings(const QString& iniPath, const QString& section, QWidget* form) {
  TIniFile ini(iniPath);
  ini.SetSecret(true);  // Server.ini holds the database password
  SaveFormSettings(ini, section, form);
  return ini.UpdateFile();
}

// DefaultControlValue is told whether the control is a combo with at least one item, so a default
// can depend on the list having entries. A null default leaves the control unchanged.
void ResetFormToDefaults(QWidget* form) {
  for (const Control& c : controlsOf(form)) {
    const auto* combo = qobject_cast<QComboBox*>(c.widget);
    const QString v = DefaultControlValue(c.kind, c.widget->property(kHintProperty).toString(),
                                          combo && combo->count() > 0);
    if (!v.isNull()) setValue(c, v);
  }
}

// Keys are the objectNames, and values use the same string form that SaveFormSettings writes.
TPanelValues PanelValuesOf(QWidget* form) {
  TPanelValues values;
  for (const Control& c : controlsOf(form)) values.setText(c.widget->objectName(), valueOf(c));
  return values;
}
