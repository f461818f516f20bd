/*
 * Edits one arming schedule record in place: its name, one of three control modes with that mode's
 * settings, which alarm messages to produce and, in the weekly mode, a 7-day by 48 half-hour grid
 * painted with the mouse. bind attaches a record, showSchedule copies it into the controls under
 * the m_showing guard, and the signal handlers write each operator change straight back into the
 * record. The grid is laid out from the fixed cell sizes in the header: cellRect, cellAt and
 * moveCorner convert between pixels and cells. A click toggles one cell at once, a drag paints the
 * whole rectangle on release, and paintEvent shows the drag in progress.
 */
#include "xqm6/card/armscheduleview.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "xqm6/objects/armschedulerecord.h"
#include "xqm6/widgets/celldelegate.h"

namespace {

// Windows colour values of the editor.
constexpr qint64 kMustBeArmed = 0xFF9933;
constexpr qint64 kMayDisarm = 0x76E876;
constexpr qint64 kIdleArmed = 0xF0F0F0;
constexpr qint64 kIdleDisarm = 0xE0E0E0;
constexpr qint64 kDragged = 0x000080;
constexpr qint64 kWeekday = 0x757575;
constexpr qint64 kWeekend = 0x3535E6;
constexpr qint64 kTick = 0xEBEBEB;

// With the header sizes these give a grid top of 172, a legend top of 172 + 112 + 10 = 294 and a
// width of 40 + 648 + 20 = 708 pixels.
constexpr int kGridLeft = 40;
constexpr int kHeadingTop = 120;
constexpr int kGridTop = kHeadingTop + 52;
constexpr int kLegendTop = kGridTop + TArmScheduleView::kGridHeight + 10;
constexpr int kWidth = kGridLeft + TArmScheduleView::kGridWidth + 20;

// Index 0 is Monday, matching the record's day numbering; indexes 5 and 6 are drawn in the weekend
// colour.
const char* const kDays[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
const char* const kHelp =
    "Для изменения цвета клетки наведите указатель мыши на нужную клетку и сделайте один щелчек левой клавишей "
    "мыши. Цвет меняется при каждом следующем щелчке на эту же клетку. Если необходимо изменить цвет нескольких "
    "клеток, установите курсор на одну из них, нажмите левую кнопку мыши и удерживая ее растяните прямоугольную "
    "область выделения на нужное количество клеток. Все клетки, которые попадут в область выделения, после "
    "отпускания кнопки мыши изменят свое значение.";

QFont tahoma(int points, bool bold = false) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(points);
  f.setBold(bold);
  return f;
}

}  // namespace

// The seconds are kept and an invalid time is returned unchanged; for example 10:45 becomes 10:30,
// while 10:30 and 10:10 both become 10:00.
QTime CutToHalfHour(const QTime& t) {
  if (!t.isValid()) return t;
  return QTime(t.hour(), t.minute() > 30 ? 30 : 0, t.second());
}

TArmScheduleView::TArmScheduleView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ArmScheduleView"));
  setFont(tahoma(8));
  // Places follow the drawing font where its texts are wider than the usual Tahoma.
  auto* nameLabel = new QLabel(QStringLiteral("Наименование расписания:"), this);
  // The edit box starts at least at x = 150 and moves right when the label plus a 16-pixel margin
  // is wider.
  const int nameLeft = qMax(150, 10 + nameLabel->sizeHint().width() + 6);
  nameLabel->setGeometry(10, 6, nameLeft - 12, 20);
  m_name = new QLineEdit(this);
  m_name->setObjectName(QStringLiteral("edScheduleName"));
  m_name->setGeometry(nameLeft, 4, 350, 22);
  auto* control = new QLabel(QStringLiteral("Контролировать"), this);
  control->setFont(tahoma(8, true));
  control->setGeometry(10, 30, 200, 18);
  const char* modes[3] = {"максимальное время не под охраной, ЧЧ:ММ", "длительный период времени под охраной",
                          "еженедельное расписание"};
  int pickersLeft = 270;
  for (int i = 0; i < 3; ++i) {
    m_mode[i] = new QRadioButton(QString::fromUtf8(modes[i]), this);
    m_mode[i]->setObjectName(QStringLiteral("rbMode%1").arg(i + 1));
    // Only the first two modes have pickers beside them, so only their text widths push the
    // pickers' left edge past 270.
    if (i < 2) pickersLeft = qMax(pickersLeft, 20 + m_mode[i]->sizeHint().width() + 6);
  }
  for (int i = 0; i < 3; ++i) m_mode[i]->setGeometry(20, 50 + 20 * i, pickersLeft - 24, 20);
  m_maxDisarm = new QTimeEdit(this);
  m_maxDisarm->setObjectName(QStringLiteral("tpMaxDisarm"));
  m_maxDisarm->setDisplayFormat(QStringLiteral("HH:mm"));
  m_maxDisarm->setGeometry(pickersLeft, 49, 70, 21);
  m_startDate = new QDateEdit(this);
  m_startDate->setObjectName(QStringLiteral("dpLongArmStart"));
  m_startTime = new QTimeEdit(this);
  m_startTime->setObjectName(QStringLiteral("tpLongArmStart"));
  m_stopDate = new QDateEdit(this);
  m_stopDate->setObjectName(QStringLiteral("dpLongArmStop"));
  m_stopTime = new QTimeEdit(this);
  m_stopTime->setObjectName(QStringLiteral("tpLongArmStop"));
  for (QDateEdit* d : {m_startDate, m_stopDate}) {
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
  }
  for (QTimeEdit* t : {m_startTime, m_stopTime}) t->setDisplayFormat(QStringLiteral("HH:mm"));
  m_startDate->setGeometry(pickersLeft, 69, 100, 21);
  m_startTime->setGeometry(pickersLeft + 103, 69, 62, 21);
  auto* till = new QLabel(QStringLiteral("до"), this);
  till->setGeometry(pickersLeft + 171, 71, 20, 18);
  m_stopDate->setGeometry(pickersLeft + 193, 69, 100, 21);
  m_stopTime->setGeometry(pickersLeft + 296, 69, 62, 21);

  m_messages = new QGroupBox(this);
  m_messages->setObjectName(QStringLiteral("pnMessages"));
  auto* ml = new QVBoxLayout(m_messages);
  ml->setContentsMargins(8, 4, 8, 4);
  ml->setSpacing(2);
  const char* messages[3] = {"Формировать оба сообщения", "Формировать только сообщение \"Нет взятия под охрану\"",
                             "Формировать только сообщение \"Раннее снятие с охраны\""};
  for (int i = 0; i < 3; ++i) {
    m_message[i] = new QRadioButton(QString::fromUtf8(messages[i]), m_messages);
    m_message[i]->setObjectName(QStringLiteral("rbMessages%1").arg(i + 1));
    ml->addWidget(m_message[i]);
  }
  auto* help = new QLabel(QString::fromUtf8(kHelp), this);
  help->setObjectName(QStringLiteral("lbHelp"));
  help->setWordWrap(true);
  // The help label's height comes from its wrapped text, and the message panel and the widget's
  // total height in m_height are stacked below it.
  help->setGeometry(10, kLegendTop + 24, kWidth - 20, help->heightForWidth(kWidth - 20));
  m_messages->setGeometry(10, help->geometry().bottom() + 8, 460, m_messages->sizeHint().height());
  m_height = m_messages->geometry().bottom() + 8;

  for (int i = 0; i < 3; ++i) {
    connect(m_mode[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // Handlers ignore the radio being switched off, an unbound view and the programmatic changes
      // made by showSchedule, so only operator choices reach the record.
      if (!on || !m_schedule || m_showing) return;
      // The record's mode and message numbers are 1-based, so radio i stores i + 1.
      m_schedule->mode = i + 1;
      updateEnabling();
      update();
    });
    connect(m_message[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (!on || !m_schedule || m_showing) return;
      m_schedule->alarmMessages = i + 1;
      update();
    });
  }
  connect(m_name, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (m_schedule && !m_showing) m_schedule->name = t;
  });
  connect(m_maxDisarm, &QTimeEdit::timeChanged, this, [this] { maxDisarmChanged(); });
  for (QDateEdit* d : {m_startDate, m_stopDate})
    connect(d, &QDateEdit::dateChanged, this, [this, d] { longArmChanged(d); });
  for (QTimeEdit* t : {m_startTime, m_stopTime})
    connect(t, &QTimeEdit::timeChanged, this, [this, t] { longArmChanged(t); });
  // Binding nothing at the end leaves every control disabled until a schedule is attached.
  bind(nullptr);
  resize(sizeHint());
}

QSize TArmScheduleView::sizeHint() const { return QSize(kWidth, m_height); }

QRadioButton* TArmScheduleView::modeRadio(int mode) const { return mode >= 1 && mode <= 3 ? m_mode[mode - 1] : nullptr; }
QRadioButton* TArmScheduleView::messageRadio(int n) const { return n >= 1 && n <= 3 ? m_message[n - 1] : nullptr; }

void TArmScheduleView::bind(TArmScheduleRecord* schedule) {
  m_schedule = schedule;
  m_dragging = false;
  showSchedule();
  updateEnabling();
  update();
}

void TArmScheduleView::showSchedule() {
  m_showing = true;
  if (m_schedule) {
    // Out-of-range numbers in the record are clamped for display only; the record keeps its value
    // until the operator picks a radio.
    m_mode[qBound(1, m_schedule->mode, 3) - 1]->setChecked(true);
    m_message[qBound(1, m_schedule->alarmMessages, 3) - 1]->setChecked(true);
    // maxDisarmTime is a count of minutes: 90 shows as 01:30, and a value of 1500 is clamped to
    // 23:00 because the picker has no hour above 23.
    m_maxDisarm->setTime(QTime(qBound(0, m_schedule->maxDisarmTime / 60, 23), qBound(0, m_schedule->maxDisarmTime % 60, 59)));
    m_startDate->setDate(m_schedule->longArmStart.date());
    m_startTime->setTime(m_schedule->longArmStart.time());
    m_stopDate->setDate(m_schedule->longArmStop.date());
    m_stopTime->setTime(m_schedule->longArmStop.time());
    m_name->setText(m_schedule->name);
  } else {
    m_name->clear();
  }
  // Clearing the guard only at the end lets every setter above fire its signal without writing
  // back into the record.
  m_showing = false;
}

void TArmScheduleView::updateEnabling() {
  const bool bound = m_schedule != nullptr;
  const int mode = bound ? m_schedule->mode : 0;
  m_name->setEnabled(bound);
  for (QRadioButton* r : m_mode) r->setEnabled(bound);
  // The message panel applies to the long-arm and weekly modes, the maximum-time picker only to
  // mode 1, and the date and time pickers only to mode 2.
  m_messages->setEnabled(bound && (mode == 2 || mode == 3));
  m_maxDisarm->setEnabled(bound && mode == 1);
  for (QWidget* w : std::initializer_list<QWidget*>{m_startDate, m_startTime, m_stopDate, m_stopTime})
    w->setEnabled(bound && mode == 2);
}

void TArmScheduleView::maxDisarmChanged() {
  if (!m_schedule || m_showing) return;
  const QTime t = m_maxDisarm->time();
  // Stored back in minutes, for example 01:30 becomes 90.
  m_schedule->maxDisarmTime = t.hour() * 60 + t.minute();
}

void TArmScheduleView::longArmChanged(QWidget* changed) {
  if (!m_schedule || m_showing) return;
  // Only the time the operator changed is cut to the half hour: cutting a shown 10:30 again
  // would turn it into 10:00 whenever another picker changes.
  const QTime start = changed == m_startTime ? CutToHalfHour(m_startTime->time()) : m_schedule->longArmStart.time();
  const QTime stop = changed == m_stopTime ? CutToHalfHour(m_stopTime->time()) : m_schedule->longArmStop.time();
  m_schedule->longArmStart = QDateTime(m_startDate->date(), start);
  m_schedule->longArmStop = QDateTime(m_stopDate->date(), stop);
  // A stop before the start is moved up to the start, so the record never holds a negative period.
  if (m_schedule->longArmStop < m_schedule->longArmStart) m_schedule->longArmStop = m_schedule->longArmStart;
  // Re-showing puts the cut and clamped values back into the pickers; m_showing keeps that from
  // calling this method again.
  showSchedule();
}

QRect TArmScheduleView::gridRect() const { return QRect(kGridLeft, kGridTop, kGridWidth, kGridHeight); }

QRect TArmScheduleView::cellRect(int day, int column) const {
  // Columns come in pairs per hour: column 3 is the second cell of hour 1, at x = 40 + 27 + 13 =
  // 80.
  const int x = kGridLeft + (column / 2) * kHourWidth + (column % 2) * (kCellWidth + 1);
  const int y = kGridTop + day * kRowHeight;
  return QRect(x, y, kCellWidth, kCellHeight);
}

bool TArmScheduleView::cellAt(const QPoint& p, int* day, int* column) const {
  if (!gridRect().contains(p)) return false;
  const int dx = p.x() - kGridLeft, dy = p.y() - kGridTop;
  // Within an hour, offsets 0-11 are the first cell, 13-24 the second, and 12 and 25-26 are gaps;
  // for dx = 40 the offset is 13, giving column 1.
  const int within = dx % kHourWidth;
  int k = -1;
  if (within < kCellWidth) k = 0;
  else if (within > kCellWidth && within <= 2 * kCellWidth) k = 1;
  // The last pixel row of each 16-pixel row is the gap between days, so it hits no cell.
  if (k < 0 || dy % kRowHeight >= kCellHeight) return false;
  *day = dy / kRowHeight;
  *column = (dx / kHourWidth) * 2 + k;
  return true;
}

void TArmScheduleView::moveCorner(const QPoint& p) {
  const QRect g = gridRect();
  int day = m_corner.y(), column = m_corner.x();
  // Outside the grid the corner is clamped to the nearest edge cell, so dragging past the border
  // still selects up to column 47 or day 6.
  if (p.x() < g.left()) column = 0;
  else if (p.x() > g.right()) column = 47;
  else {
    const int within = (p.x() - g.left()) % kHourWidth;
    if (within < kCellWidth) column = ((p.x() - g.left()) / kHourWidth) * 2;
    else if (within > kCellWidth && within <= 2 * kCellWidth) column = ((p.x() - g.left()) / kHourWidth) * 2 + 1;
  }
  // Over a gap the previous column or day is kept, so the selection does not jump while the
  // pointer crosses between cells.
  if (p.y() < g.top()) day = 0;
  else if (p.y() > g.bottom()) day = 6;
  else if ((p.y() - g.top()) % kRowHeight < kCellHeight) day = (p.y() - g.top()) / kRowHeight;
  m_corner = QPoint(column, day);
}

void TArmScheduleView::mousePressEvent(QMouseEvent* e) {
  int day = 0, column = 0;
  // Painting works only with the left button, in the weekly mode and over a cell; every other
  // press goes to QWidget.
  if (e->button() != Qt::LeftButton || !m_schedule || m_schedule->mode != 3 ||
      !cellAt(e->position().toPoint(), &day, &column)) {
    QWidget::mousePressEvent(e);
    return;
  }
  m_anchor = m_corner = QPoint(column, day);
  // The anchor cell flips immediately and its new value becomes the value for the whole dragged
  // rectangle.
  m_value = !m_schedule->cell(day, column);
  m_schedule->setCell(day, column, m_value);
  m_dragging = true;
  update();
}

void TArmScheduleView::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragging) return;
  moveCorner(e->position().toPoint());
  update();
}

void TArmScheduleView::mouseReleaseEvent(QMouseEvent* e) {
  // Without an active drag, or on another button's release, nothing is applied.
  if (!m_dragging || e->button() != Qt::LeftButton) return;
  moveCorner(e->position().toPoint());
  if (m_schedule) {
    // The rectangle includes both the anchor and the corner, in whichever direction the drag went.
    for (int d = qMin(m_anchor.y(), m_corner.y()); d <= qMax(m_anchor.y(), m_corner.y()); ++d)
      for (int c = qMin(m_anchor.x(), m_corner.x()); c <= qMax(m_anchor.x(), m_corner.x()); ++c)
        m_schedule->setCell(d, c, m_value);
  }
  m_dragging = false;
  update();
}

void TArmScheduleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Outside the weekly mode the grid is still drawn with its values, but in the idle colours.
  const bool weekly = m_schedule && m_schedule->mode == 3;
  // Heading centred between two lines.
  p.setFont(tahoma(8));
  p.setPen(WindowsColor(kWeekday));
  const QString heading =
      QStringLiteral("время суток от 00:00 до 23:59, минимальный интервал контроля 1 клетка = 30 минут");
  const QRect headRect(kGridLeft, kHeadingTop, kGridWidth, 16);
  const int tw = p.fontMetrics().horizontalAdvance(heading);
  p.drawText(headRect, Qt::AlignCenter, heading);
  const int mid = kHeadingTop + 8;
  p.setPen(WindowsColor(0xC0C0C0));
  // The two rule lines stop 6 pixels short of each side of the centred heading text, whose width
  // is tw.
  p.drawLine(kGridLeft, mid, kGridLeft + (kGridWidth - tw) / 2 - 6, mid);
  p.drawLine(kGridLeft + (kGridWidth + tw) / 2 + 6, mid, kGridLeft + kGridWidth, mid);

  // Hour labels in two staggered lines, each over a tick at its hour.
  p.setFont(tahoma(7));
  for (int h = 0; h < 24; ++h) {
    const int x = kGridLeft + h * kHourWidth;
    // Even hours' labels go on the upper line and odd hours' labels 13 pixels lower, so
    // neighbouring labels do not overlap.
    const int y = kHeadingTop + 20 + (h % 2) * 13;
    p.setPen(WindowsColor(kWeekday));
    p.drawText(QRect(x - 2, y, 2 * kHourWidth, 13), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    p.setPen(WindowsColor(kTick));
    p.drawLine(x, y + 12, x, kGridTop - 1);
  }
  // Day captions and cells.
  p.setFont(tahoma(8, true));
  // Both corners are part of the rectangle.
  const QRect drag(QPoint(qMin(m_anchor.x(), m_corner.x()), qMin(m_anchor.y(), m_corner.y())),
                   QPoint(qMax(m_anchor.x(), m_corner.x()), qMax(m_anchor.y(), m_corner.y())));
  for (int d = 0; d < 7; ++d) {
    p.setPen(WindowsColor(d >= 5 ? kWeekend : kWeekday));
    p.drawText(QRect(4, kGridTop + d * kRowHeight, kGridLeft - 8, kCellHeight), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromUtf8(kDays[d]));
    for (int c = 0; c < 48; ++c) {
      const bool v = m_schedule && m_schedule->cell(d, c);
      qint64 colour = weekly ? (v ? kMayDisarm : kMustBeArmed) : (v ? kIdleDisarm : kIdleArmed);
      // During a drag, cells inside the rectangle show the drag colour, except the anchor, which
      // already shows its new value.
      if (m_dragging && drag.contains(c, d) && QPoint(c, d) != m_anchor) colour = kDragged;
      p.fillRect(cellRect(d, c), WindowsColor(colour));
    }
  }
  // Legend.
  p.setFont(tahoma(8));
  const int ly = kLegendTop;
  // The legend squares use the weekly-mode colours, the only mode in which the grid can be edited.
  p.fillRect(QRect(kGridLeft, ly + 2, kCellWidth, kCellHeight), WindowsColor(kMustBeArmed));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(kGridLeft + 18, ly, 220, 19), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("должен быть под охраной"));
  p.fillRect(QRect(kGridLeft + 250, ly + 2, kCellWidth, kCellHeight), WindowsColor(kMayDisarm));
  p.drawText(QRect(kGridLeft + 268, ly, 240, 19), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("может быть снят с охраны"));
}
