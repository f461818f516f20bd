/*
 * Wraps the panel built from SetupPanelSpec and adds what that description cannot express: a
 * folder picker for etLog, a live WriteLogs switch on xDebug, the SMS switch and a defaults
 * button. The panel is loaded from kSetupSection each time it is shown and saved each time it is
 * hidden. Saving happens only after a first load, so hiding a panel that was never shown does not
 * overwrite the file with its built-in values. The SMS button sits outside m_panel, so it is never
 * stored.
 */
#include "gathex/app/setuppanel.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gathex/app/panelbuilder.h"
#include "gathex/serial/sms.h"
#include "gathex/settings/setupsettings.h"
#include "shared/log/logsettings.h"

Tform_Setup::Tform_Setup(const QString& iniPath, QWidget* parent)
    : QWidget(parent), m_iniPath(iniPath) {
  setObjectName(QString::fromLatin1(kSetupSection));
  auto* layout = new QVBoxLayout(this);
  m_panel = BuildPanel(SetupPanelSpec(), this);
  m_panel->setObjectName(QStringLiteral("pnlSetup"));
  layout->addWidget(m_panel);

  if (auto* log = m_panel->findChild<QLineEdit*>(QStringLiteral("etLog"))) {
    auto* pick = new QPushButton(QStringLiteral("..."), this);
    pick->setObjectName(QStringLiteral("btnLogDir"));
    // A cancelled dialog returns an empty string and leaves the path as it was.
    connect(pick, &QPushButton::clicked, this, [this, log] {
      const QString dir = QFileDialog::getExistingDirectory(
          this, QStringLiteral("Пожалуйста, выберите директорию"), log->text());
      if (!dir.isEmpty()) log->setText(dir);
    });
    layout->addWidget(pick);
  }
  if (auto* debug = m_panel->findChild<QCheckBox*>(QStringLiteral("xDebug")))
    connect(debug, &QCheckBox::clicked, this, [](bool on) { WriteLogs = on; });

  auto* sms = new QGroupBox(QStringLiteral("SMS"), this);
  auto* smsLayout = new QHBoxLayout(sms);
  m_sms = new QPushButton(QStringLiteral("Включить"), sms);
  m_sms->setObjectName(QStringLiteral("btnSMS"));
  m_sms->setCheckable(true);
  m_sms->setChecked(SmsSendingEnabled.load());
  // The outgoing-SMS station reads the flag before every message.
  connect(m_sms, &QPushButton::toggled, this, [](bool on) { SmsSendingEnabled.store(on); });
  smsLayout->addWidget(m_sms);
  layout->addWidget(sms);

  auto* defaults = new QPushButton(QStringLiteral("По умолчанию"), this);
  defaults->setObjectName(QStringLiteral("btnDefault"));
  // Only the form changes here; the file is written when the widget is next hidden.
  connect(defaults, &QPushButton::clicked, this, [this] { ResetFormToDefaults(m_panel); });
  layout->addWidget(defaults);
}

void Tform_Setup::Load() {
  LoadFormSettings(m_iniPath, QString::fromLatin1(kSetupSection), m_panel);
  m_loaded = true;
}

bool Tform_Setup::Save() {
  return SaveFormSettings(m_iniPath, QString::fromLatin1(kSetupSection), m_panel);
}

bool Tform_Setup::SmsEnabled() const { return m_sms->isChecked(); }

// Only a whole-number check: "abc" or an empty field becomes "1440", while " 30 " passes and stays
// untrimmed.
void Tform_Setup::FixAutoPeriod() {
  if (auto* period = m_panel->findChild<QLineEdit*>(QStringLiteral("xAutoPeriod"))) {
    bool ok = false;
    period->text().trimmed().toInt(&ok);
    if (!ok) period->setText(QStringLiteral("1440"));
  }
}

void Tform_Setup::showEvent(QShowEvent* e) {
  Load();
  QWidget::showEvent(e);
}

void Tform_Setup::hideEvent(QHideEvent* e) {
  if (m_loaded) Save();
  QWidget::hideEvent(e);
}
