/*
 * Saves a window's geometry and the values of its named child controls to QSettings, and restores
 * them later, keyed by the window's caption. RestoreWindowState and SaveWindowState walk the same
 * child widgets and checkable actions in the same way, through the same group name and key
 * suffixes, so each key one writes is the key the other reads. Restoring a window that has no
 * saved position centres it on its screen instead. The caller restores once the window's children
 * exist and saves before they are destroyed.
 */
#include "xqm6/app/windowstate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

namespace {

// QSettings reads '/' as a group separator, so a caption such as "A/B" would open a nested group;
// it becomes "A_B" and stays one group under Forms.
QString formGroup(const QString& caption) {
  QString c = caption;
  c.replace(QLatin1Char('/'), QLatin1Char('_'));
  return QStringLiteral("SOFTWARE/ZUND-XQM/Forms/") + c;
}

// Children without a name would all share the key ".Text", and Qt's own internal children carry
// "qt_" names, so both are left out along with anything whose Tag property is 1.
bool skipped(const QObject* o) {
  return o->objectName().isEmpty() || o->objectName().startsWith(QLatin1String("qt_")) ||
         o->property("Tag").toInt() == 1;
}

// Only views, and widgets that ask for it through keepSize, have their size kept; other widgets
// are sized by their layouts.
bool sized(const QWidget* w) {
  return qobject_cast<const QTableView*>(w) || qobject_cast<const QTreeView*>(w) ||
         w->property("keepSize").toBool();
}

}  // namespace

QString ConsoleSettingsGroup() { return QStringLiteral("SOFTWARE/ZUND-XQM/settings"); }

bool RestoreWindowState(QWidget* w, const QString& caption) {
  QSettings s;
  s.beginGroup(formGroup(caption));
  // xForm.Left marks a saved state: without it nothing else of the geometry is read, and the false
  // return tells the caller the window kept its own size.
  const bool saved = s.contains(QStringLiteral("xForm.Left"));
  if (!saved) {
    if (QScreen* screen = w->screen()) {
      const QRect r = screen->availableGeometry();
      // Centring uses the window's current size, so it should already be sized when this runs.
      w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
    }
  } else {
    QRect g = w->geometry();
    g.moveLeft(s.value(QStringLiteral("xForm.Left")).toInt());
    if (s.contains(QStringLiteral("xForm.Top"))) g.moveTop(s.value(QStringLiteral("xForm.Top")).toInt());
    if (s.contains(QStringLiteral("xForm.Width"))) g.setWidth(s.value(QStringLiteral("xForm.Width")).toInt());
    if (s.contains(QStringLiteral("xForm.Height"))) g.setHeight(s.value(QStringLiteral("xForm.Height")).toInt());
    w->setGeometry(g);
  }
  // Maximizing comes after setGeometry, so the saved normal rectangle stays the one the window
  // returns to when it is un-maximized.
  if (s.value(QStringLiteral("xForm.WindowState")).toBool()) w->setWindowState(Qt::WindowMaximized);

  for (QWidget* c : w->findChildren<QWidget*>()) {
    if (skipped(c)) continue;
    const QString n = c->objectName();
    if (auto* e = qobject_cast<QLineEdit*>(c)) {
      // The echo-mode check matches the save side, so a masked password box is never filled from
      // settings even if a key with its name exists.
      if (s.contains(n + ".Text") && e->echoMode() == QLineEdit::Normal) e->setText(s.value(n + ".Text").toString());
    } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
      if (s.contains(n + ".Text")) cb->setCurrentText(s.value(n + ".Text").toString());
    } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
      if (b->isCheckable() && s.contains(n + ".Checked")) b->setChecked(s.value(n + ".Checked").toBool());
    } else if (sized(c)) {
      if (s.contains(n + ".Width")) c->resize(s.value(n + ".Width").toInt(), c->height());
      if (s.contains(n + ".Height")) c->resize(c->width(), s.value(n + ".Height").toInt());
    }
  }
  for (QAction* a : w->findChildren<QAction*>()) {
    if (skipped(a) || !a->isCheckable()) continue;
    if (s.contains(a->objectName() + ".Checked")) a->setChecked(s.value(a->objectName() + ".Checked").toBool());
  }
  return saved;
}

void SaveWindowState(QWidget* w, const QString& caption) {
  QSettings s;
  s.beginGroup(formGroup(caption));
  // For a maximized window the normal rectangle is stored, not the full-screen one; WindowState
  // records the maximized flag separately.
  const QRect g = w->isMaximized() ? w->normalGeometry() : w->geometry();
  s.setValue(QStringLiteral("xForm.Left"), g.left());
  s.setValue(QStringLiteral("xForm.Top"), g.top());
  s.setValue(QStringLiteral("xForm.Height"), g.height());
  s.setValue(QStringLiteral("xForm.Width"), g.width());
  s.setValue(QStringLiteral("xForm.WindowState"), w->isMaximized());
  for (QWidget* c : w->findChildren<QWidget*>()) {
    if (skipped(c)) continue;
    const QString n = c->objectName();
    if (auto* e = qobject_cast<QLineEdit*>(c)) {
      // A masked box holds a password: never stored.
      if (e->echoMode() == QLineEdit::Normal) s.setValue(n + ".Text", e->text());
    } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
      s.setValue(n + ".Text", cb->currentText());
    } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
      if (b->isCheckable()) s.setValue(n + ".Checked", b->isChecked());
    } else if (sized(c)) {
      s.setValue(n + ".Width", c->width());
      s.setValue(n + ".Height", c->height());
    }
  }
  // Only checkable actions are stored, matching the restore loop, which ignores the rest.
  for (QAction* a : w->findChildren<QAction*>()) {
    if (skipped(a) || !a->isCheckable()) continue;
    s.setValue(a->objectName() + ".Checked", a->isChecked());
  }
}
