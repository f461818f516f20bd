/*
 * Edits one signal-forwarding target at a time, named by m_section (its INI section) and m_number
 * (its forwarder number), and shows that forwarder's live session figures. The fields come from
 * SurgardTargetKeys: the key marked check becomes the enable box, and the others become line edits
 * saved on every edit. m_loading stops saving while the panel fills its own fields. A one-second
 * timer takes a snapshot from TIPMan, and showInfo displays it. While the target is enabled the
 * running forwarder owns lastDeliveredID, so the panel only mirrors that field and never writes
 * its own copy.
 */
#include "gathex/app/tcpsurgardpanel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gathex/forward/forwardworkers.h"
#include "gathex/forward/ipman.h"
#include "shared/db/dbmanager.h"

namespace {
// Adds a caption row with an empty named label and returns the label for later updates.
QLabel* figure(QFormLayout* form, const QString& caption, const QString& name, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  form->addRow(caption, l);
  return l;
}
}  // namespace

TTCPSurgard::TTCPSurgard(QString iniPath, QWidget* parent) : QWidget(parent), m_iniPath(std::move(iniPath)) {
  setObjectName(QStringLiteral("TTCPSurgard"));
  setWindowTitle(QStringLiteral(" Сигналы в TCP DSC Surgard"));
  auto* top = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral(" Сигналы в TCP DSC Surgard"), this);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  top->addWidget(title);

  auto* columns = new QHBoxLayout;
  auto* settings = new QGroupBox(QStringLiteral("Настройки"), this);
  auto* sf = new QFormLayout(settings);
  for (const TSurgardKey& k : SurgardTargetKeys()) {
    if (k.check) {
      m_enabled = new QCheckBox(k.caption, settings);
      m_enabled->setObjectName(k.key);
      sf->addRow(m_enabled);
      connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { enableToggled(on); });
      continue;
    }
    auto* e = new QLineEdit(settings);
    e->setObjectName(k.key);
    // Wide enough for ten digits plus a margin.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
    // The default, used by showTarget and newTarget to clear the field before filling it.
    e->setProperty("hint", k.def);
    m_edits.insert(k.key, e);
    if (k.key == QLatin1String("lastDeliveredID")) {
      auto* row = new QHBoxLayout;
      row->addWidget(e, 1);
      m_newest = new QPushButton(QStringLiteral("Последняя"), settings);
      m_newest->setObjectName(QStringLiteral("btLast"));
      m_newest->setMinimumWidth(m_newest->sizeHint().width());
      row->addWidget(m_newest);
      sf->addRow(k.caption, row);
      connect(m_newest, &QPushButton::clicked, this, &TTCPSurgard::takeNewestId);
    } else {
      sf->addRow(k.caption, e);
    }
    // textEdited fires only when the user types, not on setText. Each keystroke saves, and editing
    // "name" also emits nameChanged with the new text.
    connect(e, &QLineEdit::textEdited, this, [this, key = k.key](const QString& text) {
      if (m_loading) return;
      save();
      if (key == QLatin1String("name")) emit nameChanged(m_section, text);
    });
    // Saves again when the field is left, for example after the text is changed other than by
    // typing.
    connect(e, &QLineEdit::editingFinished, this, [this] {
      if (!m_loading) save();
    });
  }
  auto* buttons = new QHBoxLayout;
  auto* applyButton = new QPushButton(QStringLiteral("Применить настройки"), settings);
  applyButton->setObjectName(QStringLiteral("btApply"));
  auto* defaults = new QPushButton(QStringLiteral("По умолчанию"), settings);
  defaults->setObjectName(QStringLiteral("btDefault"));
  buttons->addWidget(applyButton);
  buttons->addWidget(defaults);
  buttons->addStretch();
  sf->addRow(buttons);
  connect(applyButton, &QPushButton::clicked, this, &TTCPSurgard::apply);
  // "По умолчанию" runs takeNewestId, so it resets only lastDeliveredID, to the newest archive id,
  // and leaves the other fields alone.
  connect(defaults, &QPushButton::clicked, this, &TTCPSurgard::takeNewestId);
  columns->addWidget(settings);

  auto* info = new QGroupBox(QStringLiteral("Информация о текущей сессии"), this);
  auto* inf = new QFormLayout(info);
  m_queue = new QProgressBar(info);
  m_queue->setObjectName(QStringLiteral("pbQueue"));
  m_queue->setTextVisible(false);
  inf->addRow(QStringLiteral("Очередь событий:"), m_queue);
  m_connection = figure(inf, QStringLiteral("Подключение:"), QStringLiteral("lbConnection"), info);
  m_delivered = figure(inf, QStringLiteral("Событий доставлено:"), QStringLiteral("lbDelivered"), info);
  m_remaining = figure(inf, QStringLiteral("Событий осталось доставить:"), QStringLiteral("lbRemaining"), info);
  m_rate = figure(inf, QStringLiteral("Скорость доставки (событий/сек):"), QStringLiteral("lbRate"), info);
  m_lastSend = figure(inf, QStringLiteral("Дата последней доставки:"), QStringLiteral("lbLastSend"), info);
  m_deliveryErrors = figure(inf, QStringLiteral("Ошибок при доставке:"), QStringLiteral("lbDeliveryErrors"), info);
  m_connectionErrors = figure(inf, QStringLiteral("Ошибок при подключении:"), QStringLiteral("lbConnectionErrors"), info);
  m_skipped = figure(inf, QStringLiteral("Пропущено событий:"), QStringLiteral("lbSkipped"), info);
  columns->addWidget(info);
  top->addLayout(columns);

  auto* messages = new QGroupBox(QStringLiteral("Сообщения"), this);
  auto* ml = new QVBoxLayout(messages);
  m_messages = new QListWidget(messages);
  m_messages->setObjectName(QStringLiteral("lbMessages"));
  ml->addWidget(m_messages);
  top->addWidget(messages, 1);

  // Starts with the blank figures, since no target is chosen yet.
  showInfo(TTCPSurgardInfo{});
  m_inspector = new QTimer(this);
  m_inspector->setInterval(1000);
  connect(m_inspector, &QTimer::timeout, this, &TTCPSurgard::inspect);
  m_inspector->start();
}

TSurgardTarget TTCPSurgard::target() const {
  TSurgardTarget t;
  t.section = m_section;
  t.number = m_number;
  t.enabled = m_enabled->isChecked();
  for (auto it = m_edits.begin(); it != m_edits.end(); ++it) t.setValue(it.key(), it.value()->text());
  return t;
}

// All filling runs under m_loading, so none of these calls saves or starts a forwarder.
// setEnabledTick is called explicitly because setChecked emits toggled only when the state
// changes. When the box was already unchecked and the target is disabled, the lock state would
// otherwise not be set.
void TTCPSurgard::showTarget(const QString& section, qint64 number) {
  m_loading = true;
  m_section = section;
  m_number = number;
  for (QLineEdit* e : m_edits) e->setText(e->property("hint").toString());
  m_enabled->setChecked(false);
  const TSurgardTarget t = ReadSurgardTarget(m_iniPath, section);
  for (auto it = m_edits.begin(); it != m_edits.end(); ++it) it.value()->setText(t.value(it.key()));
  m_enabled->setChecked(t.enabled);
  setEnabledTick(t.enabled);
  m_loading = false;
  inspect();
}

// Clears to the defaults and then saves once m_loading is off, so the new section is written to
// the file at once.
void TTCPSurgard::newTarget(const QString& section, qint64 number) {
  m_loading = true;
  m_section = section;
  m_number = number;
  for (QLineEdit* e : m_edits) e->setText(e->property("hint").toString());
  m_enabled->setChecked(false);
  setEnabledTick(false);
  m_loading = false;
  save();
  inspect();
}

// Only the shown target is forgotten. With m_section empty, save, apply and inspect do nothing
// beyond showing blank figures.
void TTCPSurgard::forget(const QString& section) {
  if (section != m_section) return;
  m_section.clear();
  m_number = 0;
  showInfo(TTCPSurgardInfo{});
}

void TTCPSurgard::save() {
  if (m_section.isEmpty()) return;
  TSurgardTarget t = target();
  if (t.enabled) {
    // The running forwarder keeps the position; the panel's copy may be a second old.
    t.lastDeliveredID = ReadSurgardTarget(m_iniPath, m_section).lastDeliveredID;
  }
  (void)WriteSurgardTarget(m_iniPath, t);
}

// While enabled, lastDeliveredID and "Последняя" are locked, because the running forwarder owns
// that position.
void TTCPSurgard::setEnabledTick(bool on) {
  m_edits.value(QStringLiteral("lastDeliveredID"))->setEnabled(!on);
  m_newest->setEnabled(!on);
}

// On switch-off, the forwarder is stopped first and its position read back before saving, so the
// final position is kept. On switch-on, the target is saved before the forwarder starts from the
// panel's values.
void TTCPSurgard::enableToggled(bool on) {
  setEnabledTick(on);
  if (m_loading || m_section.isEmpty()) return;
  if (!on) StopSurgardForwarder(m_number);  // it writes its position as it stops
  if (!on) m_edits.value(QStringLiteral("lastDeliveredID"))
               ->setText(QString::number(ReadSurgardTarget(m_iniPath, m_section).lastDeliveredID));
  save();
  emit enabledChanged(m_section, on);
  if (on) StartSurgardForwarder(target());
  inspect();
}

// A running target is restarted from the file as just saved, so it starts from the stored
// lastDeliveredID rather than the panel's copy.
void TTCPSurgard::apply() {
  if (m_section.isEmpty()) return;
  save();
  if (m_enabled->isChecked()) {
    StopSurgardForwarder(m_number);
    StartSurgardForwarder(ReadSurgardTarget(m_iniPath, m_section));
  }
}

// With no database, a failed query or an empty arc table, newest stays 0, and 0 is written when
// the target is disabled.
void TTCPSurgard::takeNewestId() {
  qint64 newest = 0;
  if (TDBManager* db = SurgardForwardEnv().db) {
    bool ok = false;
    TIterator it = MyOpenIterator(*db, QStringLiteral("select id_sgn as last_id from arc order by id_sgn desc limit 1"),
                                  {}, &ok);
    if (ok && it.next()) newest = it.getInt64(QStringLiteral("last_id"));
  }
  if (m_enabled->isChecked()) return;  // the running forwarder owns the position
  m_edits.value(QStringLiteral("lastDeliveredID"))->setText(QString::number(newest));
  save();
}

void TTCPSurgard::inspect() {
  if (m_section.isEmpty()) {
    showInfo(TTCPSurgardInfo{});
    return;
  }
  showInfo(TIPMan::Instance().snapshot(m_number));
}

// A missing snapshot or one from another forwarder blanks everything and resets the message tags,
// so the next valid snapshot refills the list. The queue range is capacity+1, so capacity 0 still
// gives a 0..1 range; with capacity 100 and length 150 the bar shows 101 of 101.
void TTCPSurgard::showInfo(const TTCPSurgardInfo& i) {
  if (!i.valid || i.number != m_number) {
    m_messages->clear();
    m_shownTag = 0;
    m_shownChange = 0;
    m_queue->setRange(0, 1);
    m_queue->setValue(0);
    m_connection->setText(QStringLiteral("Отсутствует"));
    for (QLabel* l : {m_delivered, m_remaining, m_rate, m_deliveryErrors, m_connectionErrors, m_skipped})
      l->setText(QStringLiteral("0"));
    m_lastSend->setText(QStringLiteral("--"));
    return;
  }
  m_queue->setRange(0, i.queueCapacity + 1);
  m_queue->setValue(qMin(i.queueLength, i.queueCapacity + 1));
  m_connection->setText(i.connected    ? QStringLiteral("Есть")
                        : i.connecting ? QStringLiteral("Выполняется")
                                       : QStringLiteral("Отсутствует"));
  m_delivered->setText(QString::asprintf("%d (%0.1f%%)", i.delivered, i.deliveredPercent));
  m_remaining->setText(QString::number(i.remaining));
  m_rate->setText(QString::asprintf("%.1f", i.rate));
  m_lastSend->setText(i.lastSendTime.isValid() ? i.lastSendTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                               : QStringLiteral("--"));
  m_deliveryErrors->setText(QString::number(i.deliveryErrors));
  m_connectionErrors->setText(QString::number(i.connectionErrors));
  m_skipped->setText(QString::number(i.skipped));
  if (m_enabled->isChecked()) {
    const bool was = m_loading;
    m_loading = true;  // shown, not saved
    m_edits.value(QStringLiteral("lastDeliveredID"))->setText(QString::number(i.lastDeliveredId));
    m_loading = was;
  }
  // The list is rebuilt only when the tag or change counter moves, so a scroll position or
  // selection is not wiped every second.
  if (i.messagesTag != m_shownTag || i.messagesChange != m_shownChange) {
    m_messages->clear();
    m_messages->addItems(i.messages);
    m_shownTag = i.messagesTag;
    m_shownChange = i.messagesChange;
  }
}
