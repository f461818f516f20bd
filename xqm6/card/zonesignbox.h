#pragma once
#include <QWidget>

#include "xqm6/card/cardcontext.h"

class QComboBox;
class TCardChildTab;

// "Признак зоны" beside the zones of a substation: choosing a sign stores its id in the current
// zone's i1 and posts it; moving to another zone shows that zone's sign (or none).
class TZoneSignBox : public QWidget {
  Q_OBJECT
 public:
  TZoneSignBox(const TCardContext* ctx, TCardChildTab* zones);

  // Reads the signs (every sign but the consumer one, by name).
  bool fill();
  // Stores the sign at `index` of the list for the current zone.
  bool choose(int index);
  QComboBox* combo() const { return m_combo; }

 private:
  void showCurrent();

  const TCardContext* m_ctx;
  TCardChildTab* m_zones;
  QComboBox* m_combo;
};
