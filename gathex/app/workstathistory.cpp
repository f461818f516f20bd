/*
 * Holds bounded sample histories and draws them as scrolling line graphs that share one scale,
 * which rises and falls in steps of 100.
 */
#include "gathex/app/workstathistory.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

void THistoryStream::add(int sample) {
  if (m_samples.size() >= kCapacity) m_samples.removeFirst();
  m_samples.append(sample);
}

int THistoryStream::maximum() const {
  return m_samples.isEmpty() ? 0 : *std::max_element(m_samples.begin(), m_samples.end());
}

THistoryDrawer::THistoryDrawer(QString unit, QVector<const THistoryStream*> streams,
                               QVector<QColor> colors)
    : m_unit(std::move(unit)), m_streams(std::move(streams)), m_colors(std::move(colors)) {}

// Raises the scale in steps until it covers the largest sample, and lowers it while one step less
// would still leave room. From 100 with a peak of 250 it becomes 300; a later peak of 120 brings
// it to 200. Since x starts at 0, the scale never drops below 100, so paint never divides by zero.
void THistoryDrawer::rescale() {
  int x = 0;
  for (const THistoryStream* s : m_streams) x = std::max(x, s->maximum());
  if (m_scale < x) {
    while (m_scale < x) m_scale += m_step;
  } else {
    while (x + m_step < m_scale) m_scale -= m_step;
  }
}

void THistoryDrawer::paint(QPainter& p, int width, int height) {
  p.fillRect(0, 0, width, height, Qt::black);
  p.setPen(QPen(QColor(0, 128, 0), 1));
  for (int x = 12 - m_phase; x < width; x += 12) p.drawLine(x, 0, x, height);
  for (int y = 12; y < height; y += 12) p.drawLine(0, y, width, y);
  int samples = 0;
  for (const THistoryStream* s : m_streams) samples = std::max(samples, s->count());
  if (samples < 2) return;
  rescale();
  const double f = double(height - 10) / m_scale / 1.1;
  for (int k = 0; k < m_streams.size(); ++k) {
    const THistoryStream& s = *m_streams[k];
    if (s.count() < 2) continue;
    QPolygon line;
    for (int i = 0; i < s.count(); ++i) {
      const int x = width - 1 - (s.count() - 1 - i);
      // Each sample is one pixel wide, with the newest at width - 1. With height 90 and scale 200,
      // f is about 0.364, so a sample of 150 sits at y = 90 - 55 - 3 = 32.
      line << QPoint(x, height - int(std::lround(f * s.at(i))) - 3);
    }
    p.setPen(QPen(m_colors.value(k, QColor(0, 255, 0)), 2));
    p.drawPolyline(line);
  }
  p.setPen(QColor(0, 255, 0));
  p.drawText(2, 12, QString::asprintf("Масштаб: %d ", m_scale) + m_unit);
}

TDoubleHistoryDrawer::TDoubleHistoryDrawer(QString unit, const THistoryStream& first,
                                           const THistoryStream& second)
    : THistoryDrawer(std::move(unit), {&first, &second}, {QColor(128, 128, 0), QColor(0, 255, 0)}) {}
