/*
 * Adds behaviour to serial station panels that already exist in the main window.
 * RegisterStationPanels adds a start-up hook that, only when a window is shown, finds each
 * top-level window's tree. It makes node removal stop the matching station and calls
 * AttachStationPanel for every widget named after a station kind's panel. AttachStationPanel links
 * the tree's selection to filling in defaults and the line edits to normalisation. It also gives
 * the port combo a list refresher and adds the apply and defaults buttons plus a status line
 * polled once a second. The station a panel acts on comes from its kind and the caption of the
 * current tree item.
 */
#include "gathex/app/stationpanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "gathex/app/contactidchooser.h"
#include "gathex/app/panelbuilder.h"
#include "gathex/core/startuphooks.h"
#include "gathex/settings/stationsection.h"
#include "gathex/serial/comport.h"
#include "gathex/serial/stationkinds.h"
#include "gathex/serial/stationmanager.h"
#include "shared/ini/inifile.h"
#include "shared/log/logger.h"

namespace {

// Refills a port list with the ports present each time it is about to open.
class PortListRefresher : public QObject {
 public:
  using QObject::QObject;
  // Reacts to the press that opens the list, before the popup shows. Signals are blocked so that
  // clearing and refilling fire no change signals, and the previous text is put back. Returning
  // false lets the event go on, so the combo opens as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
      auto* combo = static_cast<QComboBox*>(watched);
      const QString current = combo->currentText();
      QStringList ports;
      ListComPorts(ports);
      combo->blockSignals(true);
      combo->clear();
      combo->addItems(ports);
      combo->setEditText(current);  // a full device path can be typed too
      combo->blockSignals(false);
    }
    return false;
  }
};

// A null tree or no current item gives an empty caption, which apply and the status timer treat as
// no station.
QString currentCaption(QTreeWidget* tree) {
  QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
  return item ? item->text(0) : QString();
}

// Only line edits, combos and check boxes are filled; keys with no matching child, or of another
// widget type, are ignored. Combos take the value as edit text, and check boxes are ticked only
// for "1".
void showValues(QWidget* panel, const TPanelValues& values) {
  for (auto it = values.all().begin(); it != values.all().end(); ++it) {
    QWidget* w = panel->findChild<QWidget*>(it.key());
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(it.value());
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(it.value());
    else if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(it.value() == QLatin1String("1"));
  }
}

}  // namespace

void AttachStationPanel(QWidget* panel, int kind, QTreeWidget* tree, const QString& iniPath) {
  if (!panel) return;
  const bool runnable = StationKindRunnable(kind);

  // A station never configured shows the defaults and its own port.
  if (tree)
    QObject::connect(tree, &QTreeWidget::currentItemChanged, panel, [=](QTreeWidgetItem* item) {
      // One tree drives panels of every kind, so a hidden panel ignores the change. A station
      // whose section already exists in the file is left alone here.
      if (!item || !panel->isVisible()) return;
      const QString caption = item->text(0);
      if (!TIniFile(iniPath).SectionExists(StationSectionName(kind, caption)))
        showValues(panel, NewStationValues(kind, caption));
    });

  // Typed values that break the rules go back to their defaults when the field is left.
  for (QLineEdit* e : panel->findChildren<QLineEdit*>()) {
    // A combo's inner line edit is normalised under the combo's name, so the edit inside mCOM is
    // checked as "mCOM". The text is replaced only when normalising changes it.
    QWidget* owner = qobject_cast<QComboBox*>(e->parentWidget()) ? e->parentWidget() : e;
    const QString name = owner->objectName();
    if (name.isEmpty()) continue;
    QObject::connect(e, &QLineEdit::editingFinished, panel, [=] {
      const QString kept = NormalizedStationValue(kind, name, e->text());
      if (kept != e->text()) e->setText(kept);
    });
  }
  // The refresher is a child of the combo and is deleted with it.
  if (auto* port = panel->findChild<QComboBox*>(QStringLiteral("mCOM")))
    port->installEventFilter(new PortListRefresher(port));

  auto* enable = panel->findChild<QCheckBox*>(QStringLiteral("EnableCOM"));
  // Panels without EnableCOM stop here and get no buttons or status line.
  if (!enable) return;
  // "Применить настройки" and a click on "Включить": save, stop the running thread, start a new
  // one when the station is switched on.
  auto apply = [=] {
    const QString caption = currentCaption(tree);
    if (caption.isEmpty()) return;
    // Switching on a kind that cannot run is undone, and a non-modal box, deleted when closed,
    // explains why.
    if (enable->isChecked() && !runnable) {
      enable->setChecked(false);
      auto* box = new QMessageBox(QMessageBox::Information, StationKindCaption(kind),
                                  NotBuiltNote(kind), QMessageBox::Ok, panel);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
      return;
    }
    // Values are normalised through StationSettingsFrom and shown back before saving, so the form
    // matches what is stored. The running thread is stopped in every case and restarted only when
    // the station is switched on.
    TPanelValues values = PanelValuesOf(panel);
    const TStationSettings s = StationSettingsFrom(kind, caption, values);
    showValues(panel, s.values);
    SaveFormSettings(iniPath, s.key(), panel);
    SerialStations().stop(s.key());
    // The emulator and the recording station run from program start only.
    const TStationKind* k = FindStationKind(kind);
    if (enable->isChecked() && k && k->skeleton) SerialStations().start(s, DummyLogger());
  };
  QObject::connect(enable, &QCheckBox::clicked, panel, apply);
  // The voice-call stations pick their message from the list of messages.
  if (kind == 7 || kind == 24)
    if (auto* field = panel->findChild<QLineEdit*>(QStringLiteral("ContactID"))) AttachContactIdChooser(field, apply);

  auto* buttons = new QHBoxLayout;
  auto* applyButton = new QPushButton(QStringLiteral("Применить настройки"), panel);
  applyButton->setObjectName(QStringLiteral("btApply"));
  auto* defaults = new QPushButton(QStringLiteral("По умолчанию"), panel);
  defaults->setObjectName(QStringLiteral("btDefault"));
  buttons->addWidget(applyButton);
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  // The buttons go to the top, and the status line just below them, only when the panel's layout
  // is a box layout.
  if (auto* layout = qobject_cast<QBoxLayout*>(panel->layout())) layout->insertLayout(0, buttons);
  // What the running station reports (a forwarder's unconfirmed lines, for example).
  auto* status = new QLabel(panel);
  status->setObjectName(QStringLiteral("lbStatus"));
  if (auto* layout = qobject_cast<QBoxLayout*>(panel->layout())) layout->insertWidget(1, status);
  auto* refresh = new QTimer(panel);
  // The label is cleared when there is no current node, no running thread, or an object that is
  // not a TStationThread.
  QObject::connect(refresh, &QTimer::timeout, panel, [=] {
    const QString caption = currentCaption(tree);
    auto* thread = qobject_cast<TStationThread*>(
        caption.isEmpty() ? nullptr : SerialStations().find(StationSectionName(kind, caption)));
    status->setText(thread ? thread->statusText() : QString());
  });
  refresh->start(1000);
  QObject::connect(applyButton, &QPushButton::clicked, panel, apply);
  // "По умолчанию" leaves "Включить" as it is.
  QObject::connect(defaults, &QPushButton::clicked, panel, [=] {
    const bool on = enable->isChecked();
    ResetFormToDefaults(panel);
    enable->setChecked(on);
  });
}

// Only rows under a valid parent are stations; the parent's caption is matched against the kind
// captions, and the last match wins. An unknown caption leaves kind at 0 and nothing is stopped.
// Using rowsAboutToBeRemoved means the removed captions can still be read.
void StopStationsOfRemovedNodes(QTreeWidget* tree) {
  if (!tree) return;
  QAbstractItemModel* model = tree->model();
  QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, tree,
                   [model](const QModelIndex& parent, int first, int last) {
                     if (!parent.isValid()) return;
                     const QString kindCaption = parent.data().toString();
                     int kind = 0;
                     for (int k : StationKindsInTreeOrder())
                       if (StationKindCaption(k) == kindCaption) kind = k;
                     if (kind == 0) return;
                     for (int row = first; row <= last; ++row) {
                       const QString caption = model->index(row, 0, parent).data().toString();
                       SerialStations().stop(StationSectionName(kind, caption));
                     }
                   });
}

void RegisterStationPanels() {
  // Does nothing and reports success when headless. In each top-level widget only the first
  // QTreeWidget found is used, and every matching panel in that window is attached to it.
  RegisterStartupHook(StartupStep::StationPanels, QStringLiteral("serial station panels"),
                      [](TStartupContext& ctx) {
                        if (ctx.headless) return true;
                        const QString iniPath = ctx.iniPath;
                        for (QWidget* top : QApplication::topLevelWidgets()) {
                          auto* tree = top->findChild<QTreeWidget*>();
                          if (!tree) continue;
                          // "Удалить поток" removes the node: its station stops with it.
                          StopStationsOfRemovedNodes(tree);
                          for (int kind : StationKindsInTreeOrder()) {
                            const TStationKind* k = FindStationKind(kind);
                            if (!k) continue;
                            for (QWidget* panel : top->findChildren<QWidget*>(QString::fromLatin1(k->panel)))
                              AttachStationPanel(panel, kind, tree, iniPath);
                          }
                        }
                        return true;
                      });
}
