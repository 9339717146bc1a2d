/*
 * Places items from left to right and starts a new line when the next one no longer fits. The
 * static arrange() computes the frames, and the height query, the size hint and the final
 * placement all use it with different widths, so what is measured matches what is laid out. Items
 * are collected afresh through shownItems() on each call and nothing is cached here.
 */
#include "ui/controls/flow_layout.h"

#include <QtWidgets/QWidget>

#include <cmath>
#include <limits>

QelFlowLayout::QelFlowLayout(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

QelFlowLayout::~QelFlowLayout() {
  // The layout owns its items until takeAt() hands one to the caller. Deleting a widget's layout
  // item does not delete the widget.
  for (QLayoutItem* item : items_) delete item;
}

std::vector<QRectF> QelFlowLayout::arrange(std::span<const QSizeF> sizes, double maxWidth, double spacing) {
  std::vector<QRectF> frames;
  frames.reserve(sizes.size());
  double x = 0;
  double y = 0;
  double lineHeight = 0;
  for (const QSizeF& size : sizes) {
    const double w = size.width();
    const double h = size.height();
    // The test for x > 0 lets an item wider than maxWidth stay at the start of a line instead of
    // leaving an empty line above it. With widths 50, 40 and 30, a maximum of 100 and a spacing of
    // 8, the second ends at 98 and fits; the third would start at 106, so it wraps.
    if (x > 0 && x + w > maxWidth) {
      y += lineHeight + spacing;
      x = 0;
      lineHeight = 0;
    }
    frames.emplace_back(x, y, w, h);
    // The gap after the last item moves x but is in no frame, so extent() does not count it.
    x += w + spacing;
    if (lineHeight <= h) lineHeight = h;
  }
  return frames;
}

// Without frames the result is 0 by 0, which leaves just the margins in the callers' sums.
QSizeF QelFlowLayout::extent(std::span<const QRectF> frames) {
  double width = 0;
  double height = 0;
  for (const QRectF& frame : frames) {
    width = std::max(width, frame.right());
    height = std::max(height, frame.bottom());
  }
  return QSizeF(width, height);
}

void QelFlowLayout::addItem(QLayoutItem* item) {
  items_.push_back(item);
  invalidate();
}

QLayoutItem* QelFlowLayout::itemAt(int index) const {
  // Qt walks a layout by index until it gets null, so an index past the end must return null.
  return index >= 0 && index < int(items_.size()) ? items_[size_t(index)] : nullptr;
}

QLayoutItem* QelFlowLayout::takeAt(int index) {
  if (index < 0 || index >= int(items_.size())) return nullptr;
  QLayoutItem* item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

std::vector<QLayoutItem*> QelFlowLayout::shownItems(std::vector<QSizeF>& sizes) const {
  std::vector<QLayoutItem*> shown;
  for (QLayoutItem* item : items_) {
    // Items of hidden widgets count as empty and take neither space nor a gap.
    if (item->isEmpty()) continue;
    shown.push_back(item);
    // Added in step with shown, so index i means the same item in both; callers pass in an empty
    // vector.
    sizes.emplace_back(item->sizeHint());
  }
  return shown;
}

int QelFlowLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  std::vector<QSizeF> sizes;
  shownItems(sizes);
  const auto frames = arrange(sizes, width - margins.left() - margins.right(), spacing_);
  return int(std::ceil(extent(frames).height())) + margins.top() + margins.bottom();
}

QSize QelFlowLayout::sizeHint() const {
  // With no width given, everything goes on one line.
  std::vector<QSizeF> sizes;
  shownItems(sizes);
  // No position exceeds an infinite width, so the wrap test never succeeds.
  const auto frames = arrange(sizes, std::numeric_limits<double>::infinity(), spacing_);
  const QSizeF size = extent(frames);
  const QMargins margins = contentsMargins();
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))) +
         QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize QelFlowLayout::minimumSize() const {
  // The layout can narrow down to its widest item, which then takes a line of its own.
  std::vector<QSizeF> sizes;
  shownItems(sizes);
  double width = 0;
  double height = 0;
  for (const QSizeF& size : sizes) {
    width = std::max(width, size.width());
    // The height covers a single line of the tallest item; the height needed after wrapping comes
    // from heightForWidth().
    height = std::max(height, size.height());
  }
  const QMargins margins = contentsMargins();
  return QSize(int(std::ceil(width)) + margins.left() + margins.right(),
               int(std::ceil(height)) + margins.top() + margins.bottom());
}

void QelFlowLayout::setGeometry(const QRect& rect) {
  // Must come first: the base class stores the rectangle from which contentsRect() then takes off
  // the margins.
  QLayout::setGeometry(rect);
  // The arrangement follows the width actually granted, not an earlier proposal.
  const QRect area = contentsRect();
  std::vector<QSizeF> sizes;
  const std::vector<QLayoutItem*> shown = shownItems(sizes);
  const auto frames = arrange(sizes, area.width(), spacing_);
  for (size_t i = 0; i < shown.size() && i < frames.size(); ++i) {
    const QRectF& frame = frames[i];
    // Frames start at 0, 0, so the area's origin is added. Items get their hinted size and are not
    // stretched to fill a line or match its height.
    shown[i]->setGeometry(QRect(int(std::lround(area.x() + frame.x())), int(std::lround(area.y() + frame.y())),
                                int(std::lround(frame.width())), int(std::lround(frame.height()))));
  }
}
