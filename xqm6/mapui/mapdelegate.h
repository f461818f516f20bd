#pragma once
#include <QStyledItemDelegate>

// Draws a map item: its coloured square (inset for partitions), the mains-failure lightning or
// the idle hours over it, and its caption (bold green or maroon by the object's link).
class TMapSquareDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
