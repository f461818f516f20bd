#pragma once
#include <QPoint>
#include <QRect>
#include <QWidget>

class QDateEdit;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTimeEdit;
struct TArmScheduleRecord;

// The arming schedule editor: the name, the mode with its settings, the alarm messages and, for
// the weekly mode, a week grid of 7 x 48 half hours painted by clicking and dragging. It edits
// the bound schedule in place and writes nothing to the database (the card saves it).
class TArmScheduleView : public QWidget {
  Q_OBJECT
 public:
  // Grid geometry: cells of 12 x 15 pixels, 1 pixel between the two cells of an hour and between
  // rows, 2 pixels between hours.
  static constexpr int kCellWidth = 12;
  static constexpr int kCellHeight = 15;
  static constexpr int kHourWidth = 2 * kCellWidth + 1 + 2;   // 27
  static constexpr int kRowHeight = kCellHeight + 1;          // 16
  static constexpr int kGridWidth = 24 * kHourWidth;          // 648
  static constexpr int kGridHeight = 7 * kRowHeight;          // 112

  explicit TArmScheduleView(QWidget* parent = nullptr);

  // Binds a schedule (or none: everything disabled). The card keeps ownership.
  void bind(TArmScheduleRecord* schedule);
  TArmScheduleRecord* schedule() const { return m_schedule; }

  // The rectangle of a cell (day 0 = Monday, column 0-47) in widget coordinates.
  QRect cellRect(int day, int column) const;
  QRect gridRect() const;
  // The cell under a point; false over a gap or outside the grid.
  bool cellAt(const QPoint& p, int* day, int* column) const;
  bool dragging() const { return m_dragging; }

  QLineEdit* nameEdit() const { return m_name; }
  QRadioButton* modeRadio(int mode) const;    // 1-3
  QRadioButton* messageRadio(int n) const;    // 1-3
  QTimeEdit* maxDisarmPicker() const { return m_maxDisarm; }
  QDateEdit* startDatePicker() const { return m_startDate; }
  QTimeEdit* startTimePicker() const { return m_startTime; }
  QDateEdit* stopDatePicker() const { return m_stopDate; }
  QTimeEdit* stopTimePicker() const { return m_stopTime; }
  QGroupBox* messagePanel() const { return m_messages; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void updateEnabling();
  void showSchedule();
  void longArmChanged(QWidget* changed);
  void maxDisarmChanged();
  // The cell a dragging pointer points at: clamped outside the grid, the previous corner over a
  // gap.
  void moveCorner(const QPoint& p);

  TArmScheduleRecord* m_schedule = nullptr;
  bool m_showing = false;
  QLineEdit* m_name;
  QRadioButton* m_mode[3];
  QRadioButton* m_message[3];
  QTimeEdit* m_maxDisarm;
  QDateEdit* m_startDate;
  QTimeEdit* m_startTime;
  QDateEdit* m_stopDate;
  QTimeEdit* m_stopTime;
  QGroupBox* m_messages;

  // Selection: anchor and corner (day 0-6, column 0-47), the anchor's new value, dragging.
  QPoint m_anchor;
  QPoint m_corner;
  bool m_value = false;
  bool m_dragging = false;
  int m_height = 460;
};

// The long-arm time cut to the half hour: minutes up to 30 become 00, above 30 become 30.
QTime CutToHalfHour(const QTime& t);
