/*
 * Draws, and keeps for reuse, a small coloured rounded square for each record-type picture number.
 */
#include "xqm6/journalui/journalicons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

QIcon JournalIcon(int idPic) {
  if (idPic <= 0) return {};
  // Each number's icon is built once and reused for the life of the process.
  static QHash<int, QIcon> cache;
  if (const auto it = cache.constFind(idPic); it != cache.cend()) return *it;
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Hues a golden angle apart: neighbouring numbers never look alike.
  const QColor c = QColor::fromHsv((idPic * 137) % 360, 170, 200);
  p.setBrush(c);
  p.setPen(c.darker(150));
  p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 3, 3);
  p.end();
  const QIcon icon(pm);
  cache.insert(idPic, icon);
  return icon;
}
