#pragma once
#include <QDialog>
#include <functional>

class QComboBox;
class TDBConnection;

// "Копирование собственников из карточки в карточку": the responsible persons of one card are
// added to another.
class TCopyOwnersDialog : public QDialog {
  Q_OBJECT
 public:
  TCopyOwnersDialog(TDBConnection* conn, QWidget* parent = nullptr);

  QComboBox* sourceBox() const { return m_source; }
  QComboBox* destinationBox() const { return m_destination; }
  // "Копировать": true when the persons were copied (the dialog is then accepted).
  bool copy();
  std::function<void(const QString&)> message;

 private:
  TDBConnection* m_conn;
  QComboBox* m_source;
  QComboBox* m_destination;
};
