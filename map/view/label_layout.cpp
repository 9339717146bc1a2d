#include "map/view/label_layout.h"

QelLabelLayout::QelLabelLayout(QSizeF canvas, std::span<const QRectF> obstacles)
    : canvas(canvas), occupied_(obstacles.begin(), obstacles.end()) {}

void QelLabelLayout::reserveHead(QPointF point) {
  occupied_.emplace_back(point.x() - kHeadSquare / 2, point.y() - kHeadSquare / 2, kHeadSquare, kHeadSquare);
}

void QelLabelLayout::reserveOperatorPoint(QPointF point) {
  occupied_.emplace_back(point.x() - kOperatorSquare / 2, point.y() - kOperatorSquare / 2, kOperatorSquare,
                         kOperatorSquare);
}

std::array<QRectF, 4> QelLabelLayout::headCandidates(QPointF p, QSizeF box) {
  const double w = box.width(), h = box.height();
  return {QRectF(p.x() + 13, p.y() - h / 2, w, h), QRectF(p.x() - 13 - w, p.y() - h / 2, w, h),
          QRectF(p.x() - w / 2, p.y() - 15 - h, w, h), QRectF(p.x() - w / 2, p.y() + 15, w, h)};
}

std::array<QRectF, 4> QelLabelLayout::operatorCandidates(QPointF p, QSizeF box) {
  const double w = box.width(), h = box.height();
  return {QRectF(p.x() + 9, p.y() - h / 2, w, h), QRectF(p.x() - 9 - w, p.y() - h / 2, w, h),
          QRectF(p.x() - w / 2, p.y() + 9, w, h), QRectF(p.x() - w / 2, p.y() - 9 - h, w, h)};
}

bool QelLabelLayout::isLabelRectFree(const QRectF& rect, std::span<const QRectF> occupied, double width,
                                     double height) {
  // Written as positive tests so that NaN fails them.
  if (!(rect.left() >= 0) || !(rect.right() <= width) || !(rect.top() >= 0) || !(rect.bottom() <= height))
    return false;
  for (const QRectF& other : occupied)
    if (rect.intersects(other)) return false;
  return true;
}

std::optional<QRectF> QelLabelLayout::place(std::span<const QRectF> candidates, bool force) {
  for (const QRectF& candidate : candidates) {
    if (isFree(candidate)) {
      occupied_.push_back(candidate);
      return candidate;
    }
  }
  if (!force || candidates.empty()) return std::nullopt;
  occupied_.push_back(candidates.front());
  return candidates.front();
}
