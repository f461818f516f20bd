/*
 * Wraps the XML export form in a host widget with a button that resets the form to defaults, and
 * registers that builder for node 6. Registering also registers the export itself.
 */
#include "gathex/app/gmcpanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "gathex/app/nodepanels.h"
#include "gathex/app/panelbuilder.h"
#include "gathex/export/gmcworkers.h"

QWidget* BuildGMCPanel(const QString& iniPath, QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setObjectName(QStringLiteral("TForm_GMC_host"));
  auto* layout = new QVBoxLayout(host);
  QWidget* form = BuildPanel(GMCPanelSpec(), host);
  layout->addWidget(form);
  auto* buttons = new QHBoxLayout;
  auto* defaults = new QPushButton(QStringLiteral("По умолчанию"), host);
  defaults->setObjectName(QStringLiteral("btDefault"));
  buttons->addWidget(defaults);
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addStretch();
  // The form's values are read once, at build time, from the GMC section of the ini file.
  LoadFormSettings(iniPath, QString::fromLatin1(kGMCSection), form);
  QObject::connect(defaults, &QPushButton::clicked, host, [form] { ResetFormToDefaults(form); });
  return host;
}

void RegisterGMCPanel() {
  RegisterGMCExport();
  RegisterNodePanelWidget(kGMCNode, [](const QString& iniPath, QWidget* parent) { return BuildGMCPanel(iniPath, parent); });
}
