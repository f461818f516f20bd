/*
 * Builds the object card's tabs into the given tab control in a fixed order that depends on
 * ctx->socMode. All field pages and the picture share the one TObjectRow m_row. load() fills every
 * tab from an object id. save() checks the required fields, posts the child tabs in a fixed order,
 * writes the row and then the Dovuz columns. Mode 1 replaces installation and mobile groups with
 * reference and medical pages. Mode 2 adds the consumer and scheme tabs. The context's read-only
 * flag is applied after construction and again after each load.
 */
#include "xqm6/card/objectcardpages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/card/cardfields.h"
#include "xqm6/card/cardfieldspage.h"
#include "xqm6/card/cardpicture.h"
#include "xqm6/card/childtabs.h"
#include "xqm6/card/consumerstab.h"
#include "xqm6/card/dovuztab.h"
#include "xqm6/card/partitionstab.h"
#include "xqm6/card/scheduletab.h"
#include "xqm6/card/schemetabs.h"
#include "xqm6/card/zonesignbox.h"
#include "xqm6/journalui/journaltab.h"

const char* const kSubstationFieldsEmpty =
    "Пожалуйста, убедитесь в том, что поля ТП, Ветка и РТП заполнены корректными значениями.";

namespace {
// The scroll area takes the page as its widget and resizes it to the visible width, without a
// frame.
QWidget* scrolled(QWidget* page, QWidget* parent) {
  auto* s = new QScrollArea(parent);
  s->setWidget(page);
  s->setWidgetResizable(true);
  s->setFrameShape(QFrame::NoFrame);
  return s;
}

// The message callback captures the ctx pointer, so the context must outlive the journal tab.
TJournalContext journalContext(const TCardContext* ctx) {
  TJournalContext j;
  j.conn = ctx->conn;
  j.userId = ctx->queryUser.id;
  j.requireComment = ctx->requireJournalComment;
  j.readOnly = ctx->readOnly;
  j.message = [ctx](QMessageBox::Icon icon, const QString& text) { ctx->show(icon, text); };
  return j;
}
}  // namespace

TObjectCardPages::TObjectCardPages(const TCardContext* ctx, QTabWidget* pc, bool alarmMode)
    : QObject(pc), m_ctx(ctx), m_pc(pc) {
  buildObjectTab(alarmMode);
  m_journal = new TJournalTab(journalContext(ctx), pc);
  pc->addTab(m_journal, QStringLiteral("Журнал"));
  m_zones = MakeZonesTab(ctx, pc);
  m_partitions = new TCardPartitionsTab(ctx, pc);
  m_schedules = new TCardScheduleTab(ctx, pc);
  m_persons = MakePersonsTab(ctx, pc);
  pc->addTab(m_zones, QStringLiteral("Зоны"));
  pc->addTab(m_partitions, QStringLiteral("Разделы"));
  pc->addTab(m_schedules, QStringLiteral("Расписание"));
  pc->addTab(m_persons, QStringLiteral("Ответственные лица"));
  // Only mode 1 lacks installation and mobile groups, so mode 2 has both those tabs and the
  // substation tabs.
  if (ctx->socMode != 1) {
    m_installers = MakeInstallersTab(ctx, pc);
    m_mobileGroups = MakeMobileGroupsTab(ctx, pc);
    pc->addTab(m_installers, QStringLiteral("Монтажные группы"));
    pc->addTab(m_mobileGroups, QStringLiteral("Мобильные группы"));
  } else {
    // Both pages get &m_row, so their edits go into the same row that save() writes.
    m_referencePage = new TCardFieldsPage(ctx, &m_row, ReferenceFields());
    m_referencePage->setObjectName(QStringLiteral("tabReference"));
    m_medicalPage = new TCardFieldsPage(ctx, &m_row, MedicalFields());
    m_medicalPage->setObjectName(QStringLiteral("tabMedical"));
    pc->addTab(scrolled(m_referencePage, pc), QStringLiteral("Справочные данные"));
    pc->addTab(scrolled(m_medicalPage, pc), QStringLiteral("Медицинские данные"));
  }
  // buildSubstationTabs needs m_zones, created above, as the sign box's parent. It also needs
  // m_dtsMap, which buildObjectTab creates only in this same mode.
  if (ctx->socMode == 2) buildSubstationTabs();
  // Present in every mode, whatever the gateway setting says.
  m_dovuz = new TCardDovuzTab(ctx, pc);
  pc->addTab(m_dovuz, QStringLiteral("Стрелец-Мониторинг"));
  // When schedules change, the partitions' schedule combo is refilled and their grid reread.
  connect(m_schedules, &TCardScheduleTab::schedulesChanged, this, [this] {
    m_partitions->reloadSchedules();
    m_partitions->refresh();
  });
  // Every widget applyReadOnly touches without a null check exists by this point.
  applyReadOnly();
}

void TObjectCardPages::buildObjectTab(bool alarmMode) {
  m_objectPage = new TCardFieldsPage(m_ctx, &m_row, ObjectFields(m_ctx->socMode));
  m_objectPage->setObjectName(QStringLiteral("pageObject"));
  m_picture = new TCardPicture(m_ctx, &m_row, m_objectPage);
  auto* extras = new QWidget(m_objectPage);
  auto* el = new QHBoxLayout(extras);
  el->setContentsMargins(0, 0, 0, 0);
  m_restore = new QPushButton(QStringLiteral("Ручное восстановление всех тревог"), extras);
  m_restore->setObjectName(QStringLiteral("btnManualRestore"));
  // In alarm mode the restore button is hidden.
  m_restore->setVisible(!alarmMode);
  m_levelLabel = new QLabel(QStringLiteral("Уровень сигнала"), extras);
  m_level = new QProgressBar(extras);
  m_level->setObjectName(QStringLiteral("pbSignalLevel"));
  // showSignalLevel clamps values to this 0..31 range.
  m_level->setRange(0, 31);
  m_level->setFormat(QStringLiteral("%v"));
  m_level->setMaximumWidth(200);
  el->addWidget(m_restore);
  if (m_ctx->socMode == 2) {
    m_dtsMap = new QPushButton(QStringLiteral("Карта РТП"), extras);
    m_dtsMap->setObjectName(QStringLiteral("btnDTSMap"));
    el->addWidget(m_dtsMap);
  }
  el->addStretch();
  el->addWidget(m_levelLabel);
  el->addWidget(m_level);
  m_objectPage->addWide(extras);
  m_objectPage->addWide(m_picture);
  connect(m_restore, &QPushButton::clicked, this, [this] { manualRestoreAll(); });
  m_objectTab = scrolled(m_objectPage, m_pc);
  m_objectTab->setObjectName(QStringLiteral("tabObject"));
  m_pc->addTab(m_objectTab, m_ctx->socMode == 0 ? QStringLiteral("Объект") : QStringLiteral("Клиент"));
}

void TObjectCardPages::buildSubstationTabs() {
  m_zoneSign = new TZoneSignBox(m_ctx, m_zones);
  m_consumers = new TCardConsumersTab(m_ctx, m_pc);
  // When the consumers tab reports changed zones, the zones grid is reread.
  m_consumers->zonesChanged = [this] { m_zones->refresh(); };
  m_tpScheme = new TCardTpSchemeTab(m_ctx, m_pc);
  m_dtsScheme = new TCardDtsSchemeTab(m_ctx, m_pc);
  m_pc->addTab(m_consumers, QStringLiteral("Потребители"));
  m_pc->addTab(m_tpScheme, QStringLiteral("Схема ТП"));
  m_pc->addTab(m_dtsScheme, QStringLiteral("Схема РТП"));
  connect(m_dtsMap, &QPushButton::clicked, this, [this] { m_pc->setCurrentWidget(m_dtsScheme); });
}

// Schedules and Dovuz are not child tabs and are handled apart. m_installers stands for both
// groups because they are created together.
QList<TCardChildTab*> TObjectCardPages::childTabs() const {
  QList<TCardChildTab*> tabs{m_zones, m_partitions, m_persons};
  if (m_installers) tabs << m_installers << m_mobileGroups;
  if (m_consumers) tabs << m_consumers;
  return tabs;
}

void TObjectCardPages::applyReadOnly() {
  const bool ro = m_ctx->readOnly;
  // The reference and medical pages exist only in mode 1, so nulls are skipped.
  for (TCardFieldsPage* p : {m_objectPage, m_referencePage, m_medicalPage})
    if (p) p->setReadOnly(ro);
  m_picture->setReadOnly(ro);
  for (TCardChildTab* t : childTabs()) t->setReadOnly(ro);
  m_schedules->setReadOnly(ro);
  m_dovuz->setReadOnly(ro);
  m_journal->setReadOnly(ro);
  // Manual restore also needs the context's recoverAlarm right.
  m_restore->setEnabled(!ro && m_ctx->recoverAlarm);
}

bool TObjectCardPages::load(int objectId) {
  // If the row cannot be read, nothing else is loaded and the other tabs keep their former
  // contents.
  if (const TResult r = m_row.load(*m_ctx->conn, objectId); !r) {
    m_ctx->show(QMessageBox::Critical, r.error());
    return false;
  }
  for (TCardFieldsPage* p : {m_objectPage, m_referencePage, m_medicalPage})
    if (p) p->load();
  m_picture->load();
  const QVariantMap values = m_row.values();
  // Zones, partitions, persons, installation groups, mobile groups.
  for (TCardChildTab* t : childTabs()) t->load(values);
  m_schedules->load(objectId);
  // This runs after the child-tab loop, so the combo's selection follows the current row of the
  // freshly loaded partitions grid.
  m_partitions->reloadSchedules();
  if (m_zoneSign) m_zoneSign->fill();
  // The two scheme tabs exist only together (mode 2). They read the row's columns through the
  // field lambda, which captures this.
  if (m_tpScheme) {
    auto field = [this](const QString& column) { return m_row.text(column); };
    m_tpScheme->load(objectId, field);
    m_dtsScheme->load(objectId, field);
  }
  // A Dovuz or journal failure returns false after the rest has loaded, and the read-only refresh
  // and signal level are then skipped.
  if (!m_dovuz->load(objectId)) return false;
  if (!m_journal->load(objectId)) return false;
  applyReadOnly();
  showSignalLevel();
  return true;
}

void TObjectCardPages::showSignalLevel() {
  TIterator it;
  // Takes the newest reading, by highest id. If the query fails or the object has none, the label
  // and the bar are hidden.
  const bool have = m_ctx->conn->open(QStringLiteral("select level from object_signal_level where object_id = :id "
                                                     "order by id desc limit 1"),
                                      {{QStringLiteral("id"), m_row.id()}}, &it) &&
                    it.next();
  m_levelLabel->setVisible(have);
  m_level->setVisible(have);
  // Out-of-range readings are clamped: 40 shows as 31, -1 as 0.
  if (have) m_level->setValue(qBound(0, it.getInt(0), 31));
}

bool TObjectCardPages::save() {
  // Returns true without writing, so the window may still close.
  if (m_ctx->readOnly || !m_row.loaded()) return true;
  // In mode 2 the ts, branch and dts columns must be non-blank; a value of only spaces counts as
  // empty.
  if (m_ctx->socMode == 2) {
    for (const char* c : {"ts", "branch", "dts"}) {
      if (m_row.text(QString::fromLatin1(c)).trimmed().isEmpty()) {
        m_ctx->show(QMessageBox::Warning, QString::fromUtf8(kSubstationFieldsEmpty));
        return false;
      }
    }
  }
  if (!m_objectPage->commitDates()) return false;
  // Tabs are posted in this order and the first failure stops the save. Tabs already posted stay
  // written, while the row and the Dovuz columns are not saved.
  QList<TCardChildTab*> order;
  if (m_mobileGroups) order << m_mobileGroups << m_installers;
  if (m_consumers) order << m_consumers;
  order << m_persons << m_zones << m_partitions;
  for (TCardChildTab* t : order)
    if (!t->post()) return false;
  // The row is written only after every child tab has posted, and the Dovuz update comes last.
  if (const TResult r = m_row.save(*m_ctx->conn); !r) {
    m_ctx->show(QMessageBox::Critical, r.error());
    return false;
  }
  return m_dovuz->save();
}

void TObjectCardPages::writeBack() {
  for (TCardChildTab* t : childTabs()) t->writeBack();
}

bool TObjectCardPages::manualRestoreAll(bool ask) {
  // Returns false without asking when the card is read-only, the user lacks recoverAlarm, or no
  // row is loaded.
  if (m_ctx->readOnly || !m_ctx->recoverAlarm || !m_row.loaded()) return false;
  // The confirmation wording depends on the mode. The insert adds one command per razdel row of
  // the object, with i1 set to its partition number, so an object with no partitions inserts
  // nothing and still returns true.
  if (ask && !m_ctx->confirm(QStringLiteral("Вы подтверждаете ручное восстановление всех тревог данного ") +
                             m_ctx->word(QStringLiteral("объекта"), QStringLiteral("клиента"), QStringLiteral("ТП")) +
                             QLatin1Char('?')))
    return false;
  // The command is valid for 900 s, as every command the console queues.
  if (!m_ctx->conn->exec(QStringLiteral("insert into cmdout (id_obj, cdate, cmd, i1) "
                                        "select id_obj, ADDTIME(now(), SEC_TO_TIME(900)), 5, n from razdel where id_obj = :id"),
                         {{QStringLiteral("id"), m_row.id()}})) {
    m_ctx->show(QMessageBox::Critical, m_ctx->conn->lastError());
    return false;
  }
  return true;
}
