/*
 * Lets the user pick a period with two calendars and two hour-minute fields, plus three presets. A
 * preset click sets the period from PresetPeriod. Any change to a date or time re-marks the preset
 * that matches the period, or none. setPeriod keeps the exact period it was given in m_exact, and
 * period() returns that exact value while the fields still show it at minute precision. This keeps
 * the seconds and milliseconds that the fields cannot hold.
 */
#include "tabulon/app/periodpanel.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>

TPeriodPanel::TPeriodPanel(QWidget* parent) : QGroupBox(QStringLiteral("Период"), parent) {
  setObjectName(QStringLiteral("gbPeriod"));
  m_start = new QCalendarWidget(this);
  m_start->setObjectName(QStringLiteral("cdStart"));
  m_finish = new QCalendarWidget(this);
  m_finish->setObjectName(QStringLiteral("cdFinish"));
  m_startTime = new QTimeEdit(this);
  m_startTime->setObjectName(QStringLiteral("teStart"));
  m_startTime->setDisplayFormat(QStringLiteral("HH:mm"));
  m_finishTime = new QTimeEdit(this);
  m_finishTime->setObjectName(QStringLiteral("teFinish"));
  m_finishTime->setDisplayFormat(QStringLiteral("HH:mm"));
  const char* captions[] = {"Сегодня", "Вчера", "Позавчера"};
  const char* names[] = {"rbToday", "rbYesterday", "rbBeforeYesterday"};
  auto* presets = new QButtonGroup(this);
  // The group and its buttons are non-exclusive so that all three can be unchecked when the range
  // matches no preset.
  presets->setExclusive(false);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("С:"), this), 0, 0);
  grid->addWidget(m_start, 1, 0);
  grid->addWidget(m_startTime, 2, 0);
  grid->addWidget(new QLabel(QStringLiteral("По:"), this), 0, 1);
  grid->addWidget(m_finish, 1, 1);
  grid->addWidget(m_finishTime, 2, 1);
  for (int i = 0; i < 3; ++i) {
    m_presets[i] = new QRadioButton(QString::fromUtf8(captions[i]), this);
    m_presets[i]->setObjectName(QLatin1String(names[i]));
    m_presets[i]->setAutoExclusive(false);
    presets->addButton(m_presets[i], i);
    grid->addWidget(m_presets[i], 3 + i, 0, 1, 2);
  }
  // The button id, 0 to 2, is passed on as daysBack. Clicking a marked button unchecks it, but the
  // setPeriod that follows marks it again.
  connect(presets, &QButtonGroup::idClicked, this, [this](int i) { applyPreset(i); });
  for (auto* c : {m_start, m_finish}) connect(c, &QCalendarWidget::selectionChanged, this, [this] { updatePresetMark(); });
  for (auto* t : {m_startTime, m_finishTime}) connect(t, &QTimeEdit::timeChanged, this, [this] { updatePresetMark(); });
  // Fields start at DefaultPeriod; a saved period is set over this by the owner.
  setPeriod(DefaultPeriod());
}

TPeriod TPeriodPanel::period() const {
  // Both sides are cut to whole minutes before comparing. For example, a preset finish of
  // 23:59:59.999 is shown as 23:59 and still returns 23:59:59.999, but after the field is changed
  // to 22:00 the shown value is returned, with zero seconds.
  const TPeriod shown{JoinDateTime(m_start->selectedDate(), m_startTime->time()),
                      JoinDateTime(m_finish->selectedDate(), m_finishTime->time())};
  // The seconds the fields cannot show come from the period that was set, while it still fits.
  if (m_exact.start.isValid() && shown.start == QDateTime(m_exact.start.date(), QTime(m_exact.start.time().hour(), m_exact.start.time().minute())) &&
      shown.finish == QDateTime(m_exact.finish.date(), QTime(m_exact.finish.time().hour(), m_exact.finish.time().minute())))
    return m_exact;
  return shown;
}

void TPeriodPanel::setPeriod(const TPeriod& p) {
  // Each of the four setters emits selectionChanged or timeChanged. m_setting holds the mark back
  // until all four fields carry the new period, and m_exact is set first so that period() then
  // returns it.
  m_setting = true;
  m_exact = p;
  m_start->setSelectedDate(p.start.date());
  m_startTime->setTime(QTime(p.start.time().hour(), p.start.time().minute()));
  m_finish->setSelectedDate(p.finish.date());
  m_finishTime->setTime(QTime(p.finish.time().hour(), p.finish.time().minute()));
  m_setting = false;
  updatePresetMark();
}

// updatePresetMark leaves at most one button checked, so the first one checked is the only one.
int TPeriodPanel::markedPreset() const {
  for (int i = 0; i < 3; ++i)
    if (m_presets[i]->isChecked()) return i;
  return -1;
}

void TPeriodPanel::applyPreset(int daysBack) { setPeriod(PresetPeriod(daysBack)); }

void TPeriodPanel::updatePresetMark() {
  if (m_setting) return;
  // A result outside 0 to 2 unchecks all three buttons.
  const int match = MatchingPreset(period());
  for (int i = 0; i < 3; ++i) m_presets[i]->setChecked(i == match);
}
