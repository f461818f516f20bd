/*
 * Builds the settings panel of a terminal server from a panel description and ties it to one
 * section of an ini file. The form is loaded from the file on construction. Ticking a box, hiding
 * the panel, "По умолчанию" and "Применить настройки" each write it back. Apply hands the form's
 * values to the supplied function, which runs inside the call and reports progress through
 * showProgress until it returns.
 */
#include "gathex/app/terminalpanel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "gathex/app/nodepanels.h"
#include "gathex/app/panelbuilder.h"
#include "gathex/net/terminalworkers.h"

TTerminalServerPanel::TTerminalServerPanel(const TPanelSpec& spec, QString iniPath, QString section,
                                           ApplyFn applyFn, QWidget* parent)
    : QWidget(parent), m_iniPath(std::move(iniPath)), m_section(std::move(section)), m_apply(std::move(applyFn)) {
  setObjectName(spec.name + "_host");
  auto* layout = new QVBoxLayout(this);
  m_form = BuildPanel(spec, this);
  layout->addWidget(m_form);
  auto* buttons = new QHBoxLayout;
  auto* applyButton = new QPushButton(QStringLiteral("Применить настройки"), this);
  applyButton->setObjectName("btApply");
  auto* defaults = new QPushButton(QStringLiteral("По умолчанию"), this);
  defaults->setObjectName("btDefault");
  buttons->addWidget(applyButton);
  buttons->addWidget(defaults);
  buttons->addStretch();
  layout->addLayout(buttons);
  m_progressLabel = new QLabel(QStringLiteral("Закрытие входящих подключений:"), this);
  m_progress = new QProgressBar(this);
  m_progressLabel->hide();
  m_progress->hide();
  layout->addWidget(m_progressLabel);
  layout->addWidget(m_progress);
  layout->addStretch();
  // Loaded only after BuildPanel has made every control, so each control named in the section can
  // receive its stored value.
  LoadFormSettings(m_iniPath, m_section, m_form);
  connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
  connect(defaults, &QPushButton::clicked, this, [this] { resetToDefaults(); });
  // Every change is saved at once.
  for (QCheckBox* box : m_form->findChildren<QCheckBox*>())
    connect(box, &QCheckBox::toggled, this, [this] { save(); });
}

// Returns what SaveFormSettings reports, although none of the callers in this file use the result.
bool TTerminalServerPanel::save() { return SaveFormSettings(m_iniPath, m_section, m_form); }

void TTerminalServerPanel::resetToDefaults() {
  ResetFormToDefaults(m_form);
  save();
}

void TTerminalServerPanel::hideEvent(QHideEvent* e) {
  save();
  QWidget::hideEvent(e);
}

void TTerminalServerPanel::showProgress(int remaining) {
  m_progressLabel->setText(QString::asprintf("Закрытие входящих соединений (%d)...", remaining));
  // The bar only shows activity. Each call moves it one step and wraps from 99 back to 0, whatever
  // the remaining count.
  m_progress->setValue((m_progress->value() + 1) % 100);
  // m_apply is still running inside this call, so pending events are processed here to let the
  // label and bar repaint.
  QCoreApplication::processEvents();
}

bool TTerminalServerPanel::apply() {
  // Saving first keeps the file in step with the values handed to m_apply.
  save();
  auto* enable = m_form->findChild<QCheckBox*>("EnableCOM");
  m_progressLabel->setText(QStringLiteral("Закрытие входящих подключений:"));
  m_progressLabel->show();
  m_progress->show();
  // The "EnableCOM" box, if the form has one, is greyed out while m_apply runs, because
  // showProgress lets user input through in the meantime.
  if (enable) enable->setEnabled(false);
  QString error;
  const bool ok = m_apply(PanelValuesOf(m_form), &error, [this](int n) { showProgress(n); });
  if (enable) enable->setEnabled(true);
  m_progressLabel->hide();
  m_progress->hide();
  // On failure the message carries the error text that m_apply filled in. The result is returned
  // either way.
  if (!ok) QMessageBox::critical(this, windowTitle(), QStringLiteral("Ошибка: ") + error);
  return ok;
}

QWidget* BuildVistrelPanel(const QString& iniPath, QWidget* parent) {
  return new TTerminalServerPanel(VistrelPanelSpec(), iniPath, kVistrelSection, &ApplyVistrelPanel, parent);
}

QWidget* BuildVistrel5Panel(const QString& iniPath, QWidget* parent) {
  return new TTerminalServerPanel(Vistrel5PanelSpec(), iniPath, kVistrel5Section, &ApplyVistrel5Panel, parent);
}

void RegisterTerminalPanels() {
  RegisterNodePanelWidget(2, &BuildVistrelPanel);
  RegisterNodePanelWidget(4, &BuildVistrel5Panel);
}
