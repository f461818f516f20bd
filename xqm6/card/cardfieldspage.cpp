/*
 * Builds a grid of captioned boxes from a field list and keeps the card's object row in step with
 * it. Boxes are created in list order and stored in m_boxes at the same index as their Field, so
 * box(), load(), setReadOnly() and commitDates() walk both lists together. Typed text reaches the
 * row through store() as it changes. Dates are the exception: they stay in their masked boxes
 * until commitDates() checks them and writes them. load() fills everything back from the row while
 * store() is muted.
 */
#include "xqm6/card/cardfieldspage.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "shared/db/dbconnection.h"
#include "xqm6/card/objectrow.h"

const char* const kBlankDate = "  .  .    ";

namespace {

const char* const kBadDate = "Пожалуйста, убедитесь в корректности введенной даты.";

// Tries the first ten characters as an ISO date, then as dd.MM.yyyy. An empty or unparseable value
// gives an invalid QDate, which CardDateText turns into an empty string.
QDate parseRowDate(const QVariant& v) {
  const QString s = v.toString().trimmed();
  if (s.isEmpty()) return {};
  QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) d = QDate::fromString(s.left(10), QStringLiteral("dd.MM.yyyy"));
  return d;
}

// Switches a box between the tooltip background (on) and the default base colour. The text colour
// is always reset to the default, so a red invalid-date mark disappears either way.
void setInfoLook(QWidget* w, bool on) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, on ? w->palette().color(QPalette::ToolTipBase) : QPalette().color(QPalette::Base));
  p.setColor(QPalette::Text, QPalette().color(QPalette::Text));
  w->setPalette(p);
}

}  // namespace

QString CardDateText(const QVariant& v) {
  const QDate d = parseRowDate(v);
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Span-1 fields pair up two to a grid row: label and box in columns 0–1, then 2–3. A wider field
// spreads its box over columns 1–3. Example: Line, Line, Memo(span 2), Line gives row 0 for both
// lines, row 1 for the memo and row 2 for the last line alone, leaving m_nextRow at 3.
TCardFieldsPage::TCardFieldsPage(const TCardContext* ctx, TObjectRow* row, const QList<Field>& fields, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_row(row), m_fields(fields) {
  m_grid = new QGridLayout(this);
  m_grid->setHorizontalSpacing(8);
  m_grid->setVerticalSpacing(4);
  int col = 0;
  for (const Field& f : m_fields) {
    // A wide field never joins a half-filled pair; the rest of that row stays empty.
    if (f.span > 1 && col != 0) {
      ++m_nextRow;
      col = 0;
    }
    auto* label = new QLabel(f.caption, this);
    QWidget* w = nullptr;
    switch (f.kind) {
      case Kind::Memo: {
        auto* m = new QPlainTextEdit(this);
        m->setMaximumHeight(70);
        // Memo and choice boxes also signal programmatic changes (setPlainText, clear, addItem,
        // setCurrentText), so store() must ignore them while load() runs. Plain lines use
        // textEdited, which only the operator's typing fires.
        connect(m, &QPlainTextEdit::textChanged, this, [this, m, c = f.column] { store(c, m->toPlainText()); });
        w = m;
        break;
      }
      case Kind::Choice: {
        auto* cb = new QComboBox(this);
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        connect(cb, &QComboBox::currentTextChanged, this, [this, c = f.column](const QString& t) { store(c, t); });
        w = cb;
        break;
      }
      case Kind::Date: {
        auto* e = new QLineEdit(this);
        e->setInputMask(QStringLiteral("99.99.9999;_"));
        e->setMaximumWidth(110);
        w = e;  // written by commitDates() only
        break;
      }
      default: {
        auto* e = new QLineEdit(this);
        if (f.kind == Kind::Shown) {
          e->setReadOnly(true);
          setInfoLook(e, true);
        } else {
          connect(e, &QLineEdit::textEdited, this, [this, c = f.column](const QString& t) { store(c, t); });
        }
        w = e;
      }
    }
    w->setObjectName(QStringLiteral("ed_") + f.column);
    label->setBuddy(w);
    m_boxes << w;
    if (f.span > 1) {
      m_grid->addWidget(label, m_nextRow, 0);
      m_grid->addWidget(w, m_nextRow, 1, 1, 3);
      ++m_nextRow;
      col = 0;
    } else {
      m_grid->addWidget(label, m_nextRow, col * 2);
      m_grid->addWidget(w, m_nextRow, col * 2 + 1);
      if (++col == 2) {
        col = 0;
        ++m_nextRow;
      }
    }
  }
  // A half-filled last row still counts, so m_nextRow ends as the first free grid row.
  if (col != 0) ++m_nextRow;
  m_grid->setColumnStretch(1, 1);
  m_grid->setColumnStretch(3, 1);
  m_grid->setRowStretch(m_nextRow + 1, 1);
}

// Moves the bottom stretch: the old stretch row is cleared, the widget takes row m_nextRow across
// all four columns, and the stretch moves one row lower. Repeated calls therefore stack widgets in
// call order.
void TCardFieldsPage::addWide(QWidget* w) {
  m_grid->setRowStretch(m_nextRow + 1, 0);
  m_grid->addWidget(w, m_nextRow++, 0, 1, 4);
  m_grid->setRowStretch(m_nextRow + 1, 1);
}

// Finds the column case-insensitively in the field list and returns the box at the same index. A
// column the page does not have gives nullptr.
QWidget* TCardFieldsPage::box(const QString& column) const {
  for (int i = 0; i < m_fields.size(); ++i)
    if (m_fields[i].column.compare(column, Qt::CaseInsensitive) == 0) return m_boxes[i];
  return nullptr;
}

void TCardFieldsPage::store(const QString& column, const QString& text) {
  // Without this guard, filling memo and choice boxes during load() would write the same values
  // back into the row.
  if (m_loading) return;
  m_row->setValue(column, text);
}

void TCardFieldsPage::load() {
  m_loading = true;
  for (int i = 0; i < m_fields.size(); ++i) {
    const Field& f = m_fields[i];
    const QVariant v = m_row->value(f.column);
    if (auto* e = qobject_cast<QLineEdit*>(m_boxes[i])) {
      QString t = f.kind == Kind::Date ? CardDateText(v) : v.toString();
      // Only Shown boxes are reformatted: a stored yyyy-MM-dd HH:mm:ss stamp is displayed as
      // dd.MM.yyyy HH:mm:ss. Text that does not parse is shown unchanged.
      const QDateTime stamp = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      if (f.kind == Kind::Shown && stamp.isValid()) t = stamp.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
      e->setText(t);
      // The palette is reset first so a red mark from commitDates() does not survive a reload.
      // Shown boxes, and every line on a read-only card, then get the info look.
      e->setPalette(QPalette());
      if (f.kind == Kind::Shown || m_ctx->readOnly) setInfoLook(e, true);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(m_boxes[i])) {
      m->setPlainText(v.toString());
    } else if (auto* cb = qobject_cast<QComboBox*>(m_boxes[i])) {
      // The choice list is rebuilt on every load from the distinct non-empty values of this column
      // across all obj rows, sorted. A failed query only leaves the list empty; the box still
      // takes the row's value.
      cb->clear();
      // The values already used in the same column.
      TIterator it;
      QString col = f.column;
      // Backticks in the column name are doubled so it stays a single quoted identifier in the
      // query.
      col.replace(QLatin1Char('`'), QStringLiteral("``"));
      if (m_ctx->conn->open(QStringLiteral("select `%1` from obj where (`%1`<>'') and (not(`%1` is null)) "
                                           "group by `%1` order by `%1`").arg(col),
                            {}, &it) &&
          it.next()) {
        do cb->addItem(it.getString(0));
        while (it.next());
      }
      cb->setCurrentText(v.toString());
    }
  }
  m_loading = false;
}

void TCardFieldsPage::setReadOnly(bool on) {
  for (int i = 0; i < m_fields.size(); ++i) {
    QWidget* w = m_boxes[i];
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(on || m_fields[i].kind == Kind::Shown);
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setReadOnly(on);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
      cb->setEnabled(!on);
      if (cb->lineEdit()) cb->lineEdit()->setReadOnly(on);
    }
    // Read-only boxes and Shown boxes get the tooltip background; the rest get the default base
    // colour back.
    setInfoLook(w, on || m_fields[i].kind == Kind::Shown);
  }
}

bool TCardFieldsPage::commitDates() {
  for (int i = 0; i < m_fields.size(); ++i) {
    if (m_fields[i].kind != Kind::Date) continue;
    auto* e = static_cast<QLineEdit*>(m_boxes[i]);
    QString digits = e->text();
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    // An untouched masked box still holds its separators, so stripping everything but digits
    // separates a blank box from a partly typed one. A blank box nulls the column only when it is
    // not null already, so a date left blank does not touch the row.
    if (digits.isEmpty()) {
      if (!m_row->value(m_fields[i].column).isNull()) m_row->setValue(m_fields[i].column, QVariant());
      continue;
    }
    // A partly typed date still holds mask placeholders and fails this parse, so it is refused
    // just like an impossible day or month.
    const QDate d = QDate::fromString(e->text(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) {
      QPalette p = e->palette();
      p.setColor(QPalette::Base, Qt::red);
      p.setColor(QPalette::Text, Qt::white);
      e->setPalette(p);
      e->setFocus();
      m_ctx->show(QMessageBox::Warning, QString::fromUtf8(kBadDate));
      return false;
    }
    e->setPalette(QPalette());
    // The row gets an ISO date at midnight, and only when the box differs from what the row
    // currently shows. Committing unchanged dates again therefore writes nothing.
    const QString stored = d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    if (CardDateText(m_row->value(m_fields[i].column)) != e->text()) m_row->setValue(m_fields[i].column, stored);
  }
  return true;
}
