#pragma once
#include <QWidget>

#include "xqm6/card/cardcontext.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The descriptions of the Dovuz-Reviveda event types 0..16.
const QStringList& DovuzTypeDescriptions();

// "Стрелец-Мониторинг": the object's GUID towards Dovuz-Reviveda, its gateway and the event types
// sent automatically (columns guid, dovuz_gateway_id, dovuz_messages_mask of obj).
class TCardDovuzTab : public QWidget {
  Q_OBJECT
 public:
  TCardDovuzTab(const TCardContext* ctx, QWidget* parent = nullptr);

  bool load(int objectId);
  bool save();
  void setReadOnly(bool on);
  // "Сгенерировать новый GUID".
  void generateGuid();

  int gatewayId() const;
  qint64 mask() const;
  QLineEdit* guidEdit() const { return m_guid; }
  QComboBox* gateways() const { return m_gateway; }
  QTreeWidget* messages() const { return m_messages; }

 private:
  const TCardContext* m_ctx;
  int m_objectId = 0;
  bool m_loaded = false;
  QLineEdit* m_guid;
  QPushButton* m_newGuid;
  QComboBox* m_gateway;
  QTreeWidget* m_messages;
};
