#pragma once
#include <QDialog>

#include "xqm6/map/mapcolors.h"

class QPushButton;
class QLabel;

// "Цвета": the nine colours of the map, each with its sample square and a button that picks it.
class TformAColors : public QDialog {
 public:
  TformAColors(const TMapColors& colors, QWidget* parent = nullptr);
  TMapColors colors() const { return m_colors; }
  // Sets one colour as the picker would (tests, and the picker's answer).
  void setColor(int index, int windowsColor);

 private:
  void pick(int index);
  void show(int index);

  TMapColors m_colors;
  QLabel* m_samples[9] = {};
  QPushButton* m_boxes[9] = {};
};
