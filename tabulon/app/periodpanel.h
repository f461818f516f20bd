#pragma once
#include <QGroupBox>

#include "tabulon/core/period.h"

class QCalendarWidget;
class QRadioButton;
class QTimeEdit;

// "Период": two calendars with hours and minutes, and the presets "Сегодня", "Вчера",
// "Позавчера". A preset stays marked only while the range equals it.
class TPeriodPanel : public QGroupBox {
  Q_OBJECT
 public:
  explicit TPeriodPanel(QWidget* parent = nullptr);
  TPeriod period() const;
  void setPeriod(const TPeriod& p);
  int markedPreset() const;  // 0-2, -1 for none
  void applyPreset(int daysBack);

 private:
  void updatePresetMark();

  QCalendarWidget* m_start;
  QCalendarWidget* m_finish;
  QTimeEdit* m_startTime;
  QTimeEdit* m_finishTime;
  QRadioButton* m_presets[3];
  // The presets reach to 23:59:59.999, which the minute fields cannot show; kept while they match.
  TPeriod m_exact;
  bool m_setting = false;
};
