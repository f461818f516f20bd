/*
 * Builds the search panel: a text field, one radio button per TSearchKind, the Искать button and a
 * "(?)" spot that shows birth date examples. Pressing Enter in the field and clicking the button
 * both emit searchRequested with the checked kind and the current text. setSocialKinds shows or
 * hides the District and BirthDate buttons together with the help spot. The event filter shows the
 * help frame while the pointer is over the spot.
 */
#include "xqm6/searchui/searchpanel.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSearchPanel::TSearchPanel(bool socialKinds, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pSearch"));
  auto* l = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Поиск"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  l->addWidget(title);
  l->addWidget(new QLabel(QStringLiteral("Строка поиска:"), this));
  m_text = new QLineEdit(this);
  m_text->setObjectName(QStringLiteral("etSearch"));
  // A single quote is never part of a search text.
  connect(m_text, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (!t.contains(QLatin1Char('\''))) return;
    const int at = m_text->cursorPosition();
    QString clean = t;
    clean.remove(QLatin1Char('\''));
    m_text->setText(clean);
    m_text->setCursorPosition(std::max(0, at - 1));
  });
  connect(m_text, &QLineEdit::returnPressed, this, [this] { emit searchRequested(kind(), text()); });
  l->addWidget(m_text);
  auto* group = new QGroupBox(QStringLiteral("Параметры поиска"), this);
  group->setObjectName(QStringLiteral("rgSearch"));
  auto* gl = new QVBoxLayout(group);
  m_kinds = new QButtonGroup(this);
  // Nine is the number of TSearchKind values. Each button's id equals its enum value, which lets
  // kind() cast checkedId straight back.
  for (int i = 0; i < 9; ++i) {
    m_radios[i] = new QRadioButton(SearchKindCaption(static_cast<TSearchKind>(i)), group);
    m_kinds->addButton(m_radios[i], i);
    gl->addWidget(m_radios[i]);
    // After a kind is picked, keyboard focus moves to the Искать button.
    connect(m_radios[i], &QRadioButton::clicked, this, [this] { m_button->setFocus(); });
  }
  // Account is checked by default, and it is also the fallback when a hidden kind is deselected.
  m_radios[0]->setChecked(true);
  l->addWidget(group);
  auto* row = new QHBoxLayout;
  m_button = new QPushButton(QStringLiteral("Искать"), this);
  m_button->setObjectName(QStringLiteral("btnSearch"));
  connect(m_button, &QPushButton::clicked, this, [this] { emit searchRequested(kind(), text()); });
  m_helpSpot = new QLabel(QStringLiteral("(?)"), this);
  m_helpSpot->setStyleSheet(QStringLiteral("color: #006400; font-weight: bold;"));
  // WA_Hover makes the label send HoverEnter and HoverLeave, which the event filter handles
  // alongside Enter and Leave.
  m_helpSpot->setAttribute(Qt::WA_Hover);
  m_helpSpot->installEventFilter(this);
  row->addWidget(m_button);
  row->addWidget(m_helpSpot);
  row->addStretch();
  l->addLayout(row);
  // The Qt::ToolTip flag makes the frame a separate top-level window, which is why it is
  // positioned in global coordinates.
  m_help = new QFrame(this, Qt::ToolTip);
  m_help->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid green; }"));
  m_help->setFixedSize(225, 113);
  auto* hl = new QVBoxLayout(m_help);
  auto* heading = new QLabel(QStringLiteral("   Поиск по дате рождения   "), m_help);
  heading->setFont(bold);
  hl->addWidget(heading);
  hl->addWidget(new QLabel(QStringLiteral("Примеры доступных вариантов поиска:\n а) 10.12\n б) 10 декабря\n"
                                          " в) 10.12.2010\n г) 10 декабря 2010\n д) декабрь"),
                           m_help));
  m_help->hide();
  l->addStretch();
  // Called last, because it needs the radio buttons and m_help to exist.
  setSocialKinds(socialKinds);
}

void TSearchPanel::setSocialKinds(bool on) {
  for (TSearchKind k : {TSearchKind::District, TSearchKind::BirthDate}) {
    QRadioButton* r = m_radios[static_cast<int>(k)];
    r->setVisible(on);
    // A hidden kind cannot stay checked; the check falls back to Account, so kind() never returns
    // a kind the operator cannot see.
    if (!on && r->isChecked()) m_radios[0]->setChecked(true);
  }
  m_helpSpot->setVisible(on);
}

// checkedId is -1 when no button is checked, and that is clamped to 0, Account.
TSearchKind TSearchPanel::kind() const { return static_cast<TSearchKind>(std::max(0, m_kinds->checkedId())); }

// The kind is checked even when its button is hidden.
void TSearchPanel::setKind(TSearchKind kind) { m_radios[static_cast<int>(kind)]->setChecked(true); }

QString TSearchPanel::text() const { return m_text->text(); }

bool TSearchPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_helpSpot) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
      // The frame is placed just below the spot's lower-left corner, mapped to screen coordinates.
      m_help->move(m_helpSpot->mapToGlobal(QPoint(0, m_helpSpot->height())));
      m_help->show();
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
      m_help->hide();
    }
  }
  // Events are always passed on to the base filter's result, so the label still receives them.
  return QWidget::eventFilter(watched, event);
}
