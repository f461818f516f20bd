/*
 * Backs the "Стрелец-Мониторинг" tab: a GUID edit, a gateway combo and a checkable list of event
 * types, all held in the guid, dovuz_gateway_id and dovuz_messages_mask columns of obj. load()
 * fills the combo from the gateways table and sets the widgets from the row. save() writes the
 * three columns back. Row n of the list stands for bit n of the mask, and rows are built in the
 * order of DovuzTypeDescriptions(), so that order must not change.
 */
#include "xqm6/card/dovuztab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "shared/dovuz/dovuzmessage.h"

// A type's index in this list is its code: the list row for index n shows n as its code and is
// tied to bit n of the mask.
const QStringList& DovuzTypeDescriptions() {
  static const QStringList kTexts = {
      QStringLiteral("Контрольное извещение"),
      QStringLiteral("Пожарная тревога ШС"),
      QStringLiteral("Сброс пожарной тревоги ШС"),
      QStringLiteral("Потеря связи"),
      QStringLiteral("Восстановление связи"),
      QStringLiteral("Неисправность устройства"),
      QStringLiteral("Устройство исправно"),
      QStringLiteral("Неисправность АКК резервного питания"),
      QStringLiteral("Востановление АКК резервного питания"),
      QStringLiteral("Потеря основного питания"),
      QStringLiteral("Восстановление основного питания"),
      QStringLiteral("Вскрытие устройства"),
      QStringLiteral("Устройство закрыто"),
      QStringLiteral("Вмешательство в работу устройства"),
      QStringLiteral("Устройство изменено"),
      QStringLiteral("Устройство удалено в архив"),
      QStringLiteral("Попытка подбора пароля"),
  };
  return kTexts;
}

TCardDovuzTab::TCardDovuzTab(const TCardContext* ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
  setObjectName(QStringLiteral("tabDovuz"));
  auto* top = new QGridLayout;
  m_guid = new QLineEdit(this);
  m_guid->setObjectName(QStringLiteral("teGUID"));
  m_newGuid = new QPushButton(QStringLiteral("Сгенерировать новый GUID"), this);
  m_newGuid->setObjectName(QStringLiteral("btnGenerateNewGUID"));
  m_gateway = new QComboBox(this);
  m_gateway->setObjectName(QStringLiteral("cbDovuzGW"));
  top->addWidget(new QLabel(QStringLiteral("GUID объекта"), this), 0, 0);
  top->addWidget(m_guid, 0, 1);
  top->addWidget(m_newGuid, 0, 2);
  top->addWidget(new QLabel(QStringLiteral("Шлюз приема извещений"), this), 1, 0);
  top->addWidget(m_gateway, 1, 1, 1, 2);
  top->setColumnStretch(1, 1);

  auto* group = new QGroupBox(QStringLiteral("Отправлять автоматически"), this);
  m_messages = new QTreeWidget(group);
  m_messages->setObjectName(QStringLiteral("lvDovuzMessages"));
  m_messages->setRootIsDecorated(false);
  m_messages->setHeaderLabels({QStringLiteral("Код"), QStringLiteral("Описание")});
  m_messages->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  const QStringList& texts = DovuzTypeDescriptions();
  for (int n = 0; n < texts.size(); ++n) {
    // The code is zero-padded to two digits, so index 3 shows as "03" and index 16 as "16".
    auto* item = new QTreeWidgetItem(m_messages, {QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), texts[n]});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  auto* gl = new QVBoxLayout(group);
  gl->addWidget(m_messages);

  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addWidget(group, 1);
  connect(m_newGuid, &QPushButton::clicked, this, &TCardDovuzTab::generateGuid);
}

void TCardDovuzTab::generateGuid() { m_guid->setText(NewDovuzGuid().toUpper()); }

bool TCardDovuzTab::load(int objectId) {
  m_objectId = objectId;
  // m_loaded becomes true only at the end of a successful load. A load that failed part way
  // therefore makes save() skip the write instead of storing half-filled widgets.
  m_loaded = false;
  m_gateway->clear();
  // The placeholder carries id 0, so gatewayId() returns 0 while it is selected.
  m_gateway->addItem(QStringLiteral("Не выбран"), 0);
  TDBConnection& conn = *m_ctx->conn;
  TIterator it;
  if (!conn.open(QStringLiteral("select guid, dovuz_gateway_id, dovuz_messages_mask from obj where id = :id"),
                 {{QStringLiteral("id"), objectId}}, &it)) {
    m_ctx->show(QMessageBox::Critical, conn.lastError());
    return false;
  }
  QString guid;
  int gatewayId = 0;
  qint64 mask = 0;
  // When no obj row matches, the defaults stay: an empty GUID, the placeholder gateway and every
  // type unchecked.
  if (it.next()) {
    guid = it.getString(0);
    gatewayId = it.getInt(1);
    mask = it.getInt64(2);
  }
  TIterator gw;
  if (!conn.open(QStringLiteral("select id, name from dovuz_gateways where deleted <> 1 order by name"), {}, &gw)) {
    m_ctx->show(QMessageBox::Critical, conn.lastError());
    return false;
  }
  while (gw.next()) m_gateway->addItem(gw.getString(1), gw.getInt(0));
  // A gateway that was removed (or never existed) shows as "Не выбран".
  const int at = m_gateway->findData(gatewayId);
  // findData returns -1 for an id that is not listed. Index 0 is the placeholder, so both a
  // missing id and id 0 select it.
  m_gateway->setCurrentIndex(at > 0 ? at : 0);
  m_guid->setText(guid);
  // Bit n sets row n, so mask 5 (binary 101) checks rows 00 and 02. Bits above the last row are
  // not shown.
  for (int n = 0; n < m_messages->topLevelItemCount(); ++n)
    m_messages->topLevelItem(n)->setCheckState(0, (mask >> n) & 1 ? Qt::Checked : Qt::Unchecked);
  m_loaded = true;
  return true;
}

int TCardDovuzTab::gatewayId() const { return m_gateway->currentData().toInt(); }

qint64 TCardDovuzTab::mask() const {
  qint64 m = 0;
  // This is the inverse of load: rows 00 and 02 checked give 5. Only bits for listed rows can be
  // set.
  for (int n = 0; n < m_messages->topLevelItemCount(); ++n)
    if (m_messages->topLevelItem(n)->checkState(0) == Qt::Checked) m |= qint64(1) << n;
  return m;
}

bool TCardDovuzTab::save() {
  // Returns true without writing, so a caller that saves several tabs goes on.
  if (!m_loaded || m_ctx->readOnly) return true;
  TDBConnection& conn = *m_ctx->conn;
  if (!conn.exec(QStringLiteral("update obj set guid = :guid, dovuz_gateway_id = :gw, dovuz_messages_mask = :mask "
                                "where id = :id"),
                 {{QStringLiteral("guid"), m_guid->text()},
                  {QStringLiteral("gw"), gatewayId()},
                  {QStringLiteral("mask"), mask()},
                  {QStringLiteral("id"), m_objectId}})) {
    m_ctx->show(QMessageBox::Critical, conn.lastError());
    return false;
  }
  return true;
}

void TCardDovuzTab::setReadOnly(bool on) {
  m_guid->setReadOnly(on);
  m_newGuid->setEnabled(!on);
  m_gateway->setEnabled(!on);
  m_messages->setEnabled(!on);
}
