#pragma once
#include "xqm6/card/cardchildtab.h"

class QComboBox;
class QTimer;

// "Разделы": the partitions of the object with their state in the map's colours, re-read every
// 10 s while shown, and the schedule each partition follows. A number used twice is refused by
// the database and told to the operator in words.
class TCardPartitionsTab : public TCardChildTab {
  Q_OBJECT
 public:
  TCardPartitionsTab(const TCardContext* ctx, QWidget* parent = nullptr);

  // The schedules offered in "Расписание" (after the schedule tab changed them).
  void reloadSchedules();
  // Choosing a schedule for the current partition (index in the drop-down; 0 = none).
  bool chooseSchedule(int index);
  QComboBox* scheduleBox() const { return m_schedule; }
  QTimer* refreshTimer() const { return m_timer; }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void currentPartitionChanged();

  QComboBox* m_schedule;
  QTimer* m_timer;
  bool m_filling = false;
};

extern const char* const kDuplicatePartition;
