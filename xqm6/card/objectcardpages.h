#pragma once
#include <QObject>

#include "xqm6/card/cardcontext.h"
#include "xqm6/card/objectrow.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class TCardChildTab;
class TCardConsumersTab;
class TCardDtsSchemeTab;
class TCardTpSchemeTab;
class TZoneSignBox;
class TCardDovuzTab;
class TCardFieldsPage;
class TCardPartitionsTab;
class TCardPicture;
class TCardScheduleTab;
class TJournalTab;

// The tabs of the object card proper, put into the card window's tab control after whatever it
// already holds: the object (in the other modes the client) row, zones, partitions, schedules,
// the journal, responsible persons, installation and mobile groups, and for clients the reference and
// medical data. The tabs of a mode that has none of them are not created.
class TObjectCardPages : public QObject {
  Q_OBJECT
 public:
  TObjectCardPages(const TCardContext* ctx, QTabWidget* pc, bool alarmMode);

  // Reads the object row and every child table; false when the row cannot be read.
  bool load(int objectId);
  // "Сохранить и закрыть" before the window closes: checks, pending edits of the child tables and
  // the object row. False when a check or a write failed (the operator has been told).
  bool save();
  // Every grid's column layout back into its definition file.
  void writeBack();
  // "Ручное восстановление всех тревог": a manual-restore command for every partition.
  bool manualRestoreAll(bool ask = true);

  TObjectRow& row() { return m_row; }
  TCardFieldsPage* objectPage() const { return m_objectPage; }
  TCardFieldsPage* referencePage() const { return m_referencePage; }
  TCardFieldsPage* medicalPage() const { return m_medicalPage; }
  TCardPicture* picture() const { return m_picture; }
  TCardChildTab* zones() const { return m_zones; }
  TCardPartitionsTab* partitions() const { return m_partitions; }
  TCardScheduleTab* schedules() const { return m_schedules; }
  TCardChildTab* persons() const { return m_persons; }
  TCardChildTab* installers() const { return m_installers; }
  TCardChildTab* mobileGroups() const { return m_mobileGroups; }
  TCardDovuzTab* dovuz() const { return m_dovuz; }
  // Substations only (wording mode 2); null otherwise.
  TCardConsumersTab* consumers() const { return m_consumers; }
  TCardDtsSchemeTab* dtsScheme() const { return m_dtsScheme; }
  TCardTpSchemeTab* tpScheme() const { return m_tpScheme; }
  TZoneSignBox* zoneSign() const { return m_zoneSign; }
  QPushButton* dtsMapButton() const { return m_dtsMap; }
  TJournalTab* journal() const { return m_journal; }
  QList<TCardChildTab*> childTabs() const;
  QWidget* objectTab() const { return m_objectTab; }
  QPushButton* manualRestoreButton() const { return m_restore; }
  QProgressBar* signalLevel() const { return m_level; }

 private:
  void buildObjectTab(bool alarmMode);
  void buildSubstationTabs();
  void applyReadOnly();
  void showSignalLevel();

  const TCardContext* m_ctx;
  QTabWidget* m_pc;
  TObjectRow m_row;
  QWidget* m_objectTab = nullptr;
  TCardFieldsPage* m_objectPage = nullptr;
  TCardFieldsPage* m_referencePage = nullptr;
  TCardFieldsPage* m_medicalPage = nullptr;
  TCardPicture* m_picture = nullptr;
  QPushButton* m_restore = nullptr;
  QLabel* m_levelLabel = nullptr;
  QProgressBar* m_level = nullptr;
  TCardChildTab* m_zones = nullptr;
  TCardPartitionsTab* m_partitions = nullptr;
  TCardScheduleTab* m_schedules = nullptr;
  TCardChildTab* m_persons = nullptr;
  TCardChildTab* m_installers = nullptr;
  TCardChildTab* m_mobileGroups = nullptr;
  TCardDovuzTab* m_dovuz = nullptr;
  TCardConsumersTab* m_consumers = nullptr;
  TCardDtsSchemeTab* m_dtsScheme = nullptr;
  TCardTpSchemeTab* m_tpScheme = nullptr;
  TZoneSignBox* m_zoneSign = nullptr;
  QPushButton* m_dtsMap = nullptr;
  TJournalTab* m_journal = nullptr;
};

extern const char* const kSubstationFieldsEmpty;
