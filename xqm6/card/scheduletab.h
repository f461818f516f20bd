#pragma once
#include <QList>
#include <QWidget>
#include <memory>

#include "xqm6/card/cardcontext.h"
#include "xqm6/objects/armschedulerecord.h"

class QPushButton;
class QTableWidget;
class TArmScheduleView;

// "Расписание": the object's arming schedules, the editor of the selected one, and "Добавить",
// "Сохранить", "Удалить" (disabled on a read-only card).
class TCardScheduleTab : public QWidget {
  Q_OBJECT
 public:
  TCardScheduleTab(const TCardContext* ctx, QWidget* parent = nullptr);

  bool load(int objectId);
  bool add();
  bool save();
  bool remove(bool ask = true);
  bool select(int row);
  void setReadOnly(bool on);

  TArmScheduleView* view() const { return m_view; }
  QTableWidget* list() const { return m_list; }
  int count() const { return m_schedules.size(); }
  TArmScheduleRecord* selected() const { return m_current.get(); }

 signals:
  // Schedules were added, renamed or deleted (the partitions offer them).
  void schedulesChanged();

 private:
  void fillList(qint64 selectId);
  void updateButtons();

  const TCardContext* m_ctx;
  int m_objectId = 0;
  bool m_readOnly = false;
  QList<TArmScheduleRecord> m_schedules;
  std::unique_ptr<TArmScheduleRecord> m_current;  // the bound copy of the selected row
  QTableWidget* m_list;
  TArmScheduleView* m_view;
  QPushButton* m_add;
  QPushButton* m_save;
  QPushButton* m_delete;
};
