#pragma once
#include <QColor>
#include <QString>
#include <QVector>

class QPainter;

// The last 256 samples of one figure; a new sample beyond that drops the oldest.
class THistoryStream {
 public:
  static constexpr int kCapacity = 256;
  void add(int sample);
  int count() const { return m_samples.size(); }
  int at(int i) const { return m_samples.at(i); }
  int maximum() const;
  const QVector<int>& samples() const { return m_samples; }

 private:
  QVector<int> m_samples;
};

// Draws one or more streams on a common scale: black ground, a green grid of 12 pixels that
// scrolls with the phase, the newest sample at the right edge, and "Масштаб: <scale> <unit>".
class THistoryDrawer {
 public:
  THistoryDrawer(QString unit, QVector<const THistoryStream*> streams, QVector<QColor> colors);

  // The grid moves one pixel further (0..11).
  void advance() { m_phase = (m_phase + 1) % 12; }
  int phase() const { return m_phase; }
  int scale() const { return m_scale; }
  // Moves the scale by its step towards the largest sample; called by paint.
  void rescale();
  void paint(QPainter& p, int width, int height);

 private:
  QString m_unit;
  QVector<const THistoryStream*> m_streams;
  QVector<QColor> m_colors;
  int m_phase = 0;
  int m_scale = 100;
  int m_step = 100;
};

// The single graph (memory, lime) and the double graph (Vistrel-5 connections olive, objects
// lime) of the statistics window.
class TDoubleHistoryDrawer : public THistoryDrawer {
 public:
  TDoubleHistoryDrawer(QString unit, const THistoryStream& first, const THistoryStream& second);
};
