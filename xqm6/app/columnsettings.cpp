/*
 * Builds a dialog with one tab per table definition, each a grid of check boxes, one per field,
 * that decides which columns are shown. loadFromFiles() ticks boxes from each table definition in
 * the options folder, and saveToFiles() writes the visibility back. Each change marks the dialog
 * changed and rechecks that every tab has a ticked box, which enables Save and hides the warning.
 * m_boxes follows pageDefs() order, which ties the tab index, the definition name and the default
 * count together.
 */
#include "xqm6/app/columnsettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "xqm6/app/session.h"
#include "xqm6/core/tabledef.h"

namespace {
// definition is both the tab caption and the name of the table definition; restoreDefaults() ticks
// the first defaults fields; each field pairs a caption with its column's field name.
struct PageDef {
  const char* definition;
  int defaults;
  QList<QPair<const char*, const char*>> fields;
};
const QList<PageDef>& pageDefs() {
  // Built once, on first use. The order of pages sets the tab order, and the order of fields
  // within a page sets which fields count as defaults.
  static const QList<PageDef> p = {
      {"Сигналы", 16,
       {{"Дата", "sdate"}, {"Событие", "mes"}, {"№ объекта", "id_obj"}, {"Название объекта", "obj"},
        {"№ зоны", "zona"}, {"№ раздела", "razdel"}, {"Название зоны", "zon"}, {"Название раздела", "xrazdel"},
        {"Ключ", "s21"}, {"ContactID", "str1"}, {"COM-порт", "comn"}, {"Телефон", "phone"}, {"Sur-Gard", "str2"},
        {"Фон", "BkColor"}, {"Цвет", "FontColor"}, {"Примечание", "prim"}, {"Причина", "pr"}, {"Код зоны", "id_zon"},
        {"Номер", "id_key_zon"}, {"Код", "id_mes"}, {"Код причины", "id_pr"}, {"№ Х. О.", "id_ppl"},
        {"Человек", "ppl"}, {"Оператор", "xuser"}, {"Сообщение?", "xshow"}}},
      {"Охраняемые объекты", 21,
       {{"AC", "id"}, {"Задержка сек", "i12"}, {"Контроль GPRS", "GPRS_TTW"}, {"Объект", "obj"},
        {"Пароль", "inetpassword"}, {"SIM карта", "s17"}, {"COM-порт", "i9"}, {"Время соединения", "d_online"},
        {"CON", "IND_ONLINE"}, {"Обслуживается?", "obs"}, {"Авто-тест?", "avt"}, {"Контроль?", "cnt"},
        {"Г.Конт.", "control_group"}, {"Время контроля", "d5"}, {"SMS 1", "s10"}, {"Группа 1?", "sms1"},
        {"SMS 2", "s11"}, {"Группа 2?", "sms2"}, {"SMS 3", "s12"}, {"Группа 3?", "sms3"}, {"Ключ", "s21"},
        {"lon", "lon"}, {"lat", "lat"}, {"см: lon", "i1"}, {"см: lat", "i2"}, {"Время", "point_date"},
        {"Мобильный", "i3"}, {"Reset GPS", "i5"}, {"Период GPS", "i6"}, {"Период сброса модема", "i7"},
        {"Кол-во попыток модема", "i8"}, {"Дата создания", "d1"}, {"Дата изменения", "d2"},
        {"Номер договора", "s1"}, {"Дата заключения", "d3"}, {"Город", "s2"}, {"Улица", "s3"}, {"Дом", "s4"},
        {"Корпус", "s5"}, {"Квартира (офис)", "s6"}, {"Этаж", "s7"}, {"Подъезд", "s8"}, {"Код парадной", "s9"},
        {"Код ворот", "s22"}, {"Время опроса мобильные", "d4"}, {"Контроль", "opr_count"}, {"Мобильный?", "gps"},
        {"Дробь", "s13"}, {"Отделение милиции", "s14"}, {"Район", "s15"}, {"Старая SIM карта", "s16"},
        {"Телефон №1", "s18"}, {"Телефон №2", "s19"}, {"Телефон №3", "s20"}, {"Рисунок", "id_pic"},
        {"Выход 1?", "v1"}, {"Выход 2?", "v2"}}},
  };
  return p;
}
}  // namespace

TColumnFormSettings::TColumnFormSettings(QWidget* parent) : QDialog(parent), m_pages(new QTabWidget(this)) {
  setObjectName(QStringLiteral("ColumnFormSettings"));
  setWindowTitle(QStringLiteral("Колонки таблиц"));
  auto* head = new QLabel(QStringLiteral("Настройка отображения колонок таблиц"), this);
  for (const PageDef& p : pageDefs()) {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    QList<QPair<QString, QCheckBox*>> boxes;
    int i = 0;
    for (const auto& f : p.fields) {
      auto* c = new QCheckBox(QString::fromUtf8(f.first), page);
      c->setObjectName(QString::fromUtf8(f.second));
      // Boxes fill columns of 20: fields 0 to 19 go in the first column, and field 25 lands at row
      // 5, column 1.
      g->addWidget(c, i % 20, i / 20);
      // clicked fires only for user clicks, not for setChecked(), so loading does not mark the
      // dialog changed; restoreDefaults() and clearPage() mark it themselves.
      connect(c, &QCheckBox::clicked, this, [this] {
        m_changed = true;
        check();
      });
      // The field name is both the box's object name and the key that box() and saveToFiles() look
      // up.
      boxes << qMakePair(QString::fromUtf8(f.second), c);
      ++i;
    }
    m_boxes << boxes;
    m_pages->addTab(page, QString::fromUtf8(p.definition));
  }
  m_warning = new QLabel(QStringLiteral("Необходимо отметить хотя бы одну колонку для каждой таблицы!"), this);
  m_warning->setStyleSheet(QStringLiteral("color: red"));
  m_warning->hide();
  auto* defaults = new QPushButton(QStringLiteral("Восстановить по-умолчанию"), this);
  auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
  m_save = new QPushButton(QStringLiteral("Сохранить"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  // Both buttons act only on the tab currently shown.
  connect(defaults, &QPushButton::clicked, this, [this] { restoreDefaults(m_pages->currentIndex()); });
  connect(clear, &QPushButton::clicked, this, [this] { clearPage(m_pages->currentIndex()); });
  // The dialog closes only after every file has been written.
  connect(m_save, &QPushButton::clicked, this, [this] {
    if (saveToFiles()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &TColumnFormSettings::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaults);
  buttons->addWidget(clear);
  buttons->addStretch();
  buttons->addWidget(m_save);
  buttons->addWidget(cancel);
  auto* v = new QVBoxLayout(this);
  v->addWidget(head);
  v->addWidget(m_pages);
  v->addWidget(m_warning);
  v->addLayout(buttons);
}

// Matches field names case-insensitively and returns the first match. An unknown field, or a page
// out of range (value() gives an empty list), yields nullptr.
QCheckBox* TColumnFormSettings::box(int page, const QString& field) const {
  for (const auto& b : m_boxes.value(page))
    if (b.first.compare(field, Qt::CaseInsensitive) == 0) return b.second;
  return nullptr;
}

void TColumnFormSettings::loadFromFiles() {
  for (int p = 0; p < m_boxes.size(); ++p) {
    // Boxes are cleared first, so a page whose definition fails to load stays all unticked and is
    // invalid until the user ticks one.
    for (auto& b : m_boxes[p]) b.second->setChecked(false);
    TTableDef d;
    if (!LoadTableDef(Session().optionsDir(), QString::fromUtf8(pageDefs()[p].definition), &d)) continue;
    for (const TColumnDef& c : d.columns) {
      // Columns without a box are ignored; a box is ticked when field 7 of the column's line,
      // trimmed, is "t".
      if (QCheckBox* b = box(p, c.field)) b->setChecked(ColumnLineField(c.line, 7).trimmed() == QLatin1String("t"));
    }
  }
  // Loading counts as no change, so cancelling right after asks nothing.
  m_changed = false;
  check();
}

bool TColumnFormSettings::valid() const {
  for (const auto& page : m_boxes) {
    bool any = false;
    // A page with no boxes at all also counts as invalid.
    for (const auto& b : page) any = any || b.second->isChecked();
    if (!any) return false;
  }
  return true;
}

void TColumnFormSettings::check() {
  const bool ok = valid();
  m_save->setEnabled(ok);
  m_warning->setVisible(!ok);
}

void TColumnFormSettings::restoreDefaults(int page) {
  if (page < 0 || page >= m_boxes.size()) return;
  // Ticks the first defaults boxes and clears the rest: for "Сигналы" that is 16 of 25, from
  // "Дата" to "Примечание".
  for (int i = 0; i < m_boxes[page].size(); ++i) m_boxes[page][i].second->setChecked(i < pageDefs()[page].defaults);
  m_changed = true;
  check();
}

void TColumnFormSettings::clearPage(int page) {
  if (page < 0 || page >= m_boxes.size()) return;
  for (auto& b : m_boxes[page]) b.second->setChecked(false);
  m_changed = true;
  check();
}

bool TColumnFormSettings::saveToFiles() {
  for (int p = 0; p < m_boxes.size(); ++p) {
    // Every box of the page is entered, ticked or not, keyed by field name.
    QHash<QString, bool> visible;
    for (const auto& b : m_boxes[p]) visible.insert(b.first, b.second->isChecked());
    const TResult r =
        WriteColumnVisibility(TableDefPath(Session().optionsDir(), QString::fromUtf8(pageDefs()[p].definition)), visible);
    // Stops at the first failing page. Earlier pages stay written, m_changed stays true and
    // saved() is not emitted.
    if (!r) {
      QMessageBox::critical(this, windowTitle(), QStringLiteral("Ошибка при сохранении изменений: ") + r.error());
      return false;
    }
  }
  m_changed = false;
  emit saved();
  return true;
}

// Runs on Cancel, Esc or closing the window. It offers to save only when something changed and
// every tab is valid, and it rejects the dialog whatever saveToFiles() returns.
void TColumnFormSettings::reject() {
  if (m_changed && valid() &&
      QMessageBox::question(this, windowTitle(), QStringLiteral("Вы желаете сохранить внесенные изменения?"),
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    saveToFiles();
  }
  QDialog::reject();
}
