#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTreeWidget>

// What an operator would notice at once: a column caption cut short, or an English word among
// the captions. The last section of a stretching header is judged by its stretched width.
inline void CheckCaptions(QWidget* w) {
  const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
  auto check = [&](const QString& what, const QString& text) {
    SCOPED_TRACE(what.toStdString());
    EXPECT_FALSE(latin.match(text).hasMatch()) << text.toStdString();
  };
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->isVisibleTo(w)) check(l->objectName(), l->text());
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
    if (b->isVisibleTo(w)) check(b->objectName(), b->text());
  for (QGroupBox* g : w->findChildren<QGroupBox*>())
    if (g->isVisibleTo(w)) check(g->objectName(), g->title());
  for (QTreeWidget* t : w->findChildren<QTreeWidget*>()) {
    if (!t->isVisibleTo(w)) continue;
    QHeaderView* h = t->header();
    for (int c = 0; c < t->columnCount(); ++c) {
      if (t->isColumnHidden(c)) continue;
      const QString text = t->headerItem()->text(c);
      SCOPED_TRACE(text.toStdString());
      check(t->objectName(), text);
      const int need = h->fontMetrics().horizontalAdvance(text) + 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin);
      EXPECT_GE(h->sectionSize(c), need) << "cut column caption in " << t->objectName().toStdString();
      // Every column lies inside the list as shown: nothing hides behind a scroll bar.
      EXPECT_LE(h->sectionViewportPosition(c) + h->sectionSize(c), t->viewport()->width()) << "column off the list";
    }
  }
}
