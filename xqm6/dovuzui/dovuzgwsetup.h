#pragma once
#include <QDialog>
#include <QMessageBox>
#include <functional>

#include "shared/result/result.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TDBConnection;

// Where the gateways' key passwords are kept (the console's secret store); never in the table.
struct TGatewaySecrets {
  std::function<QString(int gatewayId)> read;
  std::function<TResult(int gatewayId, const QString& password)> write;
};

// "Настройка шлюзов приёма извещений": the rows of dovuz_gateways that are not removed.
class TDovuzGWSetup : public QDialog {
  Q_OBJECT
 public:
  enum class PathKind { Cert, RootCert, Key };

  TDovuzGWSetup(TDBConnection* conn, TGatewaySecrets secrets, QWidget* parent = nullptr);

  // Hooks for the boxes and the file dialog; the defaults show modal ones.
  std::function<void(QMessageBox::Icon, const QString&)> message;
  std::function<bool(const QString&)> ask;
  std::function<QString(PathKind, const QString& filter)> pickFile;

  void list();
  void selectRow(int row);
  void addNew();
  void cancel();
  bool save();
  bool removeSelected();
  // A browse button: the picked file is refused with a message when it cannot be read as one.
  bool browse(PathKind kind);
  // Empty when the file may be used, otherwise why not.
  static QString checkFile(PathKind kind, const QString& path);

  int currentId() const { return m_currentId; }
  bool adding() const { return m_adding; }
  QTreeWidget* gatewayList() const { return m_list; }
  QGroupBox* properties() const { return m_props; }
  QLineEdit* nameEdit() const { return m_name; }
  QLineEdit* hostEdit() const { return m_host; }
  QLineEdit* portEdit() const { return m_port; }
  QPlainTextEdit* descrEdit() const { return m_descr; }
  QLineEdit* pathEdit(PathKind kind) const;
  QLineEdit* keyPasswordEdit() const { return m_keyPassword; }
  QPushButton* cancelButton() const { return m_cancel; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void fail(const QString& text);

  TDBConnection* m_conn;
  TGatewaySecrets m_secrets;
  int m_currentId = 0;
  bool m_adding = false;
  QTreeWidget* m_list;
  QGroupBox* m_props;
  QLineEdit* m_name;
  QLineEdit* m_host;
  QLineEdit* m_port;
  QPlainTextEdit* m_descr;
  QLineEdit* m_cert;
  QLineEdit* m_rootCert;
  QLineEdit* m_key;
  QLineEdit* m_keyPassword;
  QPushButton* m_save;
  QPushButton* m_cancel;
};
