/*
 * Edits the rows of dovuz_gateways that are not marked deleted, and keeps each gateway's key
 * password in the secret store that is passed in rather than in the table. showEvent, and every
 * successful save, cancel or removal, calls list, which rebuilds the list and reselects
 * m_currentId or, failing that, the first row. selectRow then fills the edit fields from data
 * stored on the item. addNew switches to adding mode, in which save inserts a row instead of
 * updating the current one; cancel or choosing a row leaves that mode. Message boxes,
 * confirmations and file picking go through replaceable hooks, and certificate and key paths pass
 * checkFile both when browsed and when saved.
 */
#include "xqm6/dovuzui/dovuzgwsetup.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslKey>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"

namespace {
// Item data roles on column 0 keep the raw host, port and paths, so selectRow reads them back
// without parsing the shown host:port text.
enum Role { kId = Qt::UserRole, kHost, kPort, kCert, kRootCert, kKey };
}

TDovuzGWSetup::TDovuzGWSetup(TDBConnection* conn, TGatewaySecrets secrets, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_secrets(std::move(secrets)) {
  setObjectName(QStringLiteral("TDovuzGWSetup"));
  setWindowTitle(QStringLiteral("Настройка шлюзов приёма извещений"));
  resize(760, 560);
  // Each hook can be replaced; every use first checks that the hook is set, so clearing message
  // silences messages and clearing ask skips confirmation.
  message = [this](QMessageBox::Icon icon, const QString& t) { QMessageBox(icon, windowTitle(), t, QMessageBox::Ok, this).exec(); };
  ask = [this](const QString& q) {
    return QMessageBox::question(this, windowTitle(), q, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  // The default picker ignores the path kind and relies on the filter alone.
  pickFile = [this](PathKind, const QString& filter) {
    return QFileDialog::getOpenFileName(this, QString(), QString(), filter);
  };

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("lvGW"));
  m_list->setRootIsDecorated(false);
  m_list->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование"), QStringLiteral("Адрес"), QStringLiteral("Описание")});
  m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

  m_props = new QGroupBox(QStringLiteral("Параметры ШПИ"), this);
  m_props->setObjectName(QStringLiteral("gbGWProp"));
  auto* form = new QFormLayout(m_props);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(m_props);
    e->setObjectName(QLatin1String(name));
    return e;
  };
  m_name = edit("teName");
  m_host = edit("teHost");
  m_port = edit("tePort");
  m_descr = new QPlainTextEdit(m_props);
  m_descr->setObjectName(QStringLiteral("teDescr"));
  m_descr->setMaximumHeight(70);
  m_cert = edit("teCert");
  m_rootCert = edit("teRootCert");
  m_key = edit("teKey");
  m_keyPassword = edit("teKeyPassword");
  m_keyPassword->setEchoMode(QLineEdit::Password);
  auto withBrowse = [this](QLineEdit* e, PathKind kind) {
    auto* w = new QWidget(m_props);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* b = new QPushButton(QStringLiteral("..."), w);
    b->setMaximumWidth(32);
    l->addWidget(e);
    l->addWidget(b);
    // Each browse button passes its own kind, so browse knows which edit to fill and which filter
    // to offer.
    connect(b, &QPushButton::clicked, this, [this, kind] { browse(kind); });
    return w;
  };
  form->addRow(QStringLiteral("Наименование:"), m_name);
  form->addRow(QStringLiteral("Адрес:"), m_host);
  form->addRow(QStringLiteral("Порт:"), m_port);
  form->addRow(QStringLiteral("Описание:"), m_descr);
  form->addRow(QStringLiteral("Путь к сертификату:"), withBrowse(m_cert, PathKind::Cert));
  form->addRow(QStringLiteral("Путь к корневому сертификату:"), withBrowse(m_rootCert, PathKind::RootCert));
  form->addRow(QStringLiteral("Ключ:"), withBrowse(m_key, PathKind::Key));
  form->addRow(QStringLiteral("Пароль ключа:"), m_keyPassword);
  m_save = new QPushButton(QStringLiteral("Сохранить"), m_props);
  m_save->setObjectName(QStringLiteral("btnSave"));
  m_cancel = new QPushButton(QStringLiteral("Отмена"), m_props);
  m_cancel->setObjectName(QStringLiteral("btnCancel"));
  // Cancel is visible only in adding mode: addNew shows it, and selectRow, cancel and a successful
  // save hide it.
  m_cancel->hide();
  auto* pb = new QHBoxLayout;
  pb->addStretch();
  pb->addWidget(m_save);
  pb->addWidget(m_cancel);
  form->addRow(pb);

  auto* del = new QPushButton(QStringLiteral("Удалить выбранный шлюз"), this);
  del->setObjectName(QStringLiteral("btnDelSelected"));
  auto* add = new QPushButton(QStringLiteral("Добавить ШПИ"), this);
  add->setObjectName(QStringLiteral("btnNew"));
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(del);
  bottom->addWidget(add);
  bottom->addStretch();
  bottom->addWidget(close);

  auto* l = new QVBoxLayout(this);
  l->addWidget(m_list, 1);
  l->addWidget(m_props);
  l->addLayout(bottom);

  // Only a click loads a row into the fields; moving the current item by keyboard does not.
  connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { selectRow(m_list->indexOfTopLevelItem(it)); });
  connect(m_save, &QPushButton::clicked, this, [this] { save(); });
  connect(m_cancel, &QPushButton::clicked, this, &TDovuzGWSetup::cancel);
  connect(del, &QPushButton::clicked, this, [this] { removeSelected(); });
  connect(add, &QPushButton::clicked, this, &TDovuzGWSetup::addNew);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TDovuzGWSetup::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The list is re-read on every show, so changes made elsewhere appear when the dialog is
  // reopened.
  list();
}

QLineEdit* TDovuzGWSetup::pathEdit(PathKind kind) const {
  switch (kind) {
    case PathKind::Cert: return m_cert;
    case PathKind::RootCert: return m_rootCert;
    case PathKind::Key: return m_key;
  }
  // Reached only for a value outside the three kinds, which falls back to the certificate edit.
  return m_cert;
}

void TDovuzGWSetup::fail(const QString& text) {
  // With no message hook, a failure is dropped silently.
  if (message) message(QMessageBox::Critical, text);
}

void TDovuzGWSetup::list() {
  // The certificate, root and key edits are not cleared here. selectRow overwrites them when a row
  // exists; when the list is empty they keep their text.
  m_name->clear();
  m_host->clear();
  m_port->clear();
  m_descr->clear();
  m_keyPassword->clear();
  m_list->clear();
  TIterator it;
  if (!m_conn->open(QStringLiteral("select * from dovuz_gateways where deleted <> 1 order by name"), {}, &it)) {
    fail(m_conn->lastError());
  }
  int n = 0;
  QTreeWidgetItem* current = nullptr;
  while (it.next()) {
    // The first column numbers the rows 1, 2, 3 in name order; it is not the table id.
    auto* item = new QTreeWidgetItem(m_list, {QString::number(++n), it.getString(QStringLiteral("name")),
                                              it.getString(QStringLiteral("host")) + QLatin1Char(':') +
                                                  QString::number(it.getInt(QStringLiteral("port"))),
                                              it.getString(QStringLiteral("description"))});
    item->setData(0, kId, it.getInt(QStringLiteral("id")));
    item->setData(0, kHost, it.getString(QStringLiteral("host")));
    item->setData(0, kPort, it.getInt(QStringLiteral("port")));
    item->setData(0, kCert, it.getString(QStringLiteral("cert")));
    item->setData(0, kRootCert, it.getString(QStringLiteral("root_cert")));
    item->setData(0, kKey, it.getString(QStringLiteral("key")));
    // The previous gateway is found again by id, so a reload keeps the same gateway selected even
    // if its position by name has changed.
    if (item->data(0, kId).toInt() == m_currentId) current = item;
  }
  // When the previous id is gone (removed, or 0 at the first show), the first row becomes current
  // and its id is adopted.
  if (!current && m_list->topLevelItemCount() > 0) {
    current = m_list->topLevelItem(0);
    m_currentId = current->data(0, kId).toInt();
  }
  // With no rows, the property box is disabled, m_currentId keeps its old value and no row is
  // selected.
  m_props->setEnabled(m_list->topLevelItemCount() > 0);
  if (current) selectRow(m_list->indexOfTopLevelItem(current));
}

void TDovuzGWSetup::selectRow(int row) {
  QTreeWidgetItem* item = m_list->topLevelItem(row);
  // A row outside the list does nothing, leaving the fields and the mode as they were.
  if (!item) return;
  // Choosing a row ends adding mode and drops any new entry that was not saved.
  m_adding = false;
  m_cancel->hide();
  m_list->setCurrentItem(item);
  m_currentId = item->data(0, kId).toInt();
  m_name->setText(item->text(1));
  m_host->setText(item->data(0, kHost).toString());
  m_port->setText(QString::number(item->data(0, kPort).toInt()));
  m_descr->setPlainText(item->text(3));
  m_cert->setText(item->data(0, kCert).toString());
  m_rootCert->setText(item->data(0, kRootCert).toString());
  m_key->setText(item->data(0, kKey).toString());
  // The password is read from the secret store by gateway id; with no read hook the field is left
  // empty.
  m_keyPassword->setText(m_secrets.read ? m_secrets.read(m_currentId) : QString());
}

void TDovuzGWSetup::addNew() {
  // m_currentId is left as it is; the insert in save replaces it with the new row's id.
  m_adding = true;
  m_cancel->show();
  // The box is enabled even when the list is empty, so the first gateway can be added.
  m_props->setEnabled(true);
  m_host->setText(QStringLiteral("127.0.0.1"));
  m_port->setText(QStringLiteral("0"));
  m_name->setText(QStringLiteral("Новый ШПИ"));
  m_descr->clear();
  m_cert->clear();
  m_rootCert->clear();
  m_key->clear();
  m_keyPassword->clear();
  m_name->setFocus();
  m_name->selectAll();
}

void TDovuzGWSetup::cancel() {
  m_cancel->hide();
  m_adding = false;
  // list reselects m_currentId, so the fields go back to the gateway that was shown before adding
  // began.
  list();
}

QString TDovuzGWSetup::checkFile(PathKind kind, const QString& path) {
  // Paths are optional: an empty one passes.
  if (path.isEmpty()) return {};
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
    return QStringLiteral("Файл \"%1\" не удаётся прочитать.").arg(path);
  // At most 1 MiB (1 << 20 = 1048576 bytes) is read; a marker or certificate past that point is
  // not seen.
  const QByteArray data = f.read(1 << 20);
  if (kind == PathKind::Key) {
    // A key is accepted on the PEM marker text alone; the key itself is not parsed here.
    if (!data.contains("PRIVATE KEY-----"))
      return QStringLiteral("Файл \"%1\" не содержит закрытого ключа в формате PEM.").arg(path);
    return {};
  }
  QList<QSslCertificate> certs = QSslCertificate::fromData(data, QSsl::Pem);
  // Certificates are tried as PEM first and then as DER, so either encoding passes under any file
  // extension.
  if (certs.isEmpty()) certs = QSslCertificate::fromData(data, QSsl::Der);
  // The null check refuses data that yields an entry but no usable certificate.
  if (certs.isEmpty() || certs.first().isNull())
    return QStringLiteral("Файл \"%1\" не содержит сертификата.").arg(path);
  return {};
}

bool TDovuzGWSetup::browse(PathKind kind) {
  // The filters are indexed by int(kind), so their order must match PathKind: Cert 0, RootCert 1,
  // Key 2.
  static const QString kFilters[] = {QStringLiteral("Файлы сертификатов (*.crt)"),
                                     QStringLiteral("Файлы корневых сертификатов (*.pem)"),
                                     QStringLiteral("Файлы ключей (*.key)")};
  const QString path = pickFile ? pickFile(kind, kFilters[int(kind)]) : QString();
  // A cancelled dialog gives an empty path and ends here without a message.
  if (path.isEmpty()) return false;
  if (const QString why = checkFile(kind, path); !why.isEmpty()) {
    if (message) message(QMessageBox::Warning, why);
    // A refused file leaves the edit's previous text in place.
    return false;
  }
  pathEdit(kind)->setText(path);
  return true;
}

bool TDovuzGWSetup::save() {
  // A path typed by hand is held to the same check as a picked one.
  for (PathKind k : {PathKind::Cert, PathKind::RootCert, PathKind::Key}) {
    if (const QString why = checkFile(k, pathEdit(k)->text().trimmed()); !why.isEmpty()) {
      if (message) message(QMessageBox::Warning, why);
      return false;
    }
  }
  bool isNumber = false;
  // A port that is not a number, such as "abc" or an empty field, is stored as 0; its range is not
  // checked.
  int port = m_port->text().trimmed().toInt(&isNumber);
  if (!isNumber) port = 0;
  // Paths are trimmed as in the check above, so the saved path is the one that passed; name, host
  // and description are saved as typed.
  TSqlParams p{{QStringLiteral("name"), m_name->text()},
               {QStringLiteral("host"), m_host->text()},
               {QStringLiteral("port"), port},
               {QStringLiteral("descr"), m_descr->toPlainText()},
               {QStringLiteral("cert"), m_cert->text().trimmed()},
               {QStringLiteral("root"), m_rootCert->text().trimmed()},
               {QStringLiteral("key"), m_key->text().trimmed()}};
  bool ok;
  if (m_adding) {
    // key is back-quoted because it is a reserved word in MySQL.
    ok = m_conn->exec(QStringLiteral("insert into dovuz_gateways (name, host, port, description, cert, root_cert, `key`) "
                                     "values (:name, :host, :port, :descr, :cert, :root, :key)"),
                      p);
    // The new row's id becomes current, so the password below is stored under it and list selects
    // the new row.
    if (ok) m_currentId = int(m_conn->lastInsertId());
  } else {
    // With no current gateway there is nothing to update, and the method returns false without a
    // message.
    if (m_currentId <= 0) return false;
    p.insert(QStringLiteral("id"), m_currentId);
    ok = m_conn->exec(QStringLiteral("update dovuz_gateways set name = :name, host = :host, port = :port, "
                                     "description = :descr, cert = :cert, root_cert = :root, `key` = :key where id = :id"),
                      p);
  }
  if (!ok) {
    fail(m_conn->lastError());
    return false;
  }
  if (m_secrets.write) {
    // A failed password write is reported, but the row stays saved and the method still returns
    // true.
    if (const TResult r = m_secrets.write(m_currentId, m_keyPassword->text()); !r) fail(r.error());
  }
  m_adding = false;
  m_cancel->hide();
  // Reloading shows the saved values as the database holds them and reselects m_currentId.
  list();
  return true;
}

bool TDovuzGWSetup::removeSelected() {
  QTreeWidgetItem* item = m_list->currentItem();
  if (!item) return false;
  // Without an ask hook the row is removed without confirmation.
  if (ask && !ask(QStringLiteral("Вы подтверждаете удаления шлюза \"%1\"?").arg(item->text(1)))) return false;
  const int id = item->data(0, kId).toInt();
  // Rows are only marked deleted; list's query then leaves them out while they stay in the table.
  if (!m_conn->exec(QStringLiteral("update dovuz_gateways set deleted = 1 where id = :id"), {{QStringLiteral("id"), id}})) {
    fail(m_conn->lastError());
    return false;
  }
  // The stored password is cleared by writing an empty one; a failure here is ignored.
  if (m_secrets.write) (void)m_secrets.write(id, QString());
  // Forgetting the id makes list fall back to the first remaining row.
  if (id == m_currentId) m_currentId = 0;
  list();
  return true;
}
