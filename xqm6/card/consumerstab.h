#pragma once
#include <functional>

#include "xqm6/card/cardchildtab.h"

class QLineEdit;

// "Потребители": the substation's consumers over the definition "Справочные данные РТП". Each
// consumer has a zone of its own (sign 9): adding a consumer adds its zone, removing it removes
// the zone, a new zone number moves the consumer to that zone, and "Название Зоны" renames it.
class TCardConsumersTab : public TCardChildTab {
  Q_OBJECT
 public:
  TCardConsumersTab(const TCardContext* ctx, QWidget* parent = nullptr);

  bool add(bool ask = true) override;
  bool remove(bool ask = true) override;

  // The zones changed under the zones tab (an existing zone became a consumer zone).
  std::function<void()> zonesChanged;
  QLineEdit* zoneNameEdit() const { return m_zoneName; }

 private:
  void showZoneName();
  void zoneNameEdited(const QString& text);
  TResult afterWrite(int row, bool inserted, const QVariantMap& before);

  QLineEdit* m_zoneName;
  QString m_newZoneName;
  bool m_hooked = false;
};
