#pragma once
#include <QTimer>
#include <QWidget>
#include <functional>

#include "xqm6/card/cardcontext.h"

class TSchemePanel;

// A card tab that draws a scheme: redrawn when shown and every 5 s while it stays shown.
class TCardSchemeTab : public QWidget {
  Q_OBJECT
 public:
  TCardSchemeTab(const TCardContext* ctx, QWidget* parent);

  // The object and its names, read again at every redraw (the card may be editing them).
  void load(int objectId, std::function<QString(const QString& column)> field);
  // Reads and draws the scheme; false when the read failed (the operator has been told once).
  virtual bool redraw() = 0;
  TSchemePanel* scheme() const { return m_scheme; }
  QTimer* timer() { return &m_timer; }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool failed(const TResult& r);

  const TCardContext* m_ctx;
  int m_objectId = 0;
  std::function<QString(const QString&)> m_field;
  TSchemePanel* m_scheme;
  QTimer m_timer;
  bool m_told = false;  // a failing read is reported once, not every 5 s
};

// "Схема РТП": the card's РТП with its lines and substations; a notice when there is none.
class TCardDtsSchemeTab : public TCardSchemeTab {
  Q_OBJECT
 public:
  TCardDtsSchemeTab(const TCardContext* ctx, QWidget* parent = nullptr);
  bool redraw() override;

 signals:
  void openCard(int objectId);
};

// "Схема ТП": the substation with its two transformers' outputs and its consumers.
class TCardTpSchemeTab : public TCardSchemeTab {
  Q_OBJECT
 public:
  TCardTpSchemeTab(const TCardContext* ctx, QWidget* parent = nullptr);
  bool redraw() override;
};
