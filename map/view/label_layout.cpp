/*
 * Finds room for labels by testing candidate rectangles against those already taken. Whatever
 * takes room passes through file(), which appends it to occupied_ and hands its box to a put
 * callback for each grid cell it reaches: into a list per cell, or into the one block reserveHeads
 * builds. meetsOccupied reads both stores through the same cells. A label that place() settles is
 * occupied in turn, so heads and operator points have to be reserved before the labels that should
 * avoid them.
 */
#include "map/view/label_layout.h"

#include <algorithm>
#include <cmath>

QelLabelLayout::QelLabelLayout(QSizeF canvas, std::span<const QRectF> obstacles) : canvas(canvas) {
  const auto count = [](double extent) {
    // A zero, negative, NaN or infinite extent still gets one cell, so the vectors below are never
    // empty. A width of 100 gives ceil(6.25) = 7 columns; past 4096 cells the last one takes in
    // the remainder.
    return extent > 0 && std::isfinite(extent) ? int(std::min(std::ceil(extent / kCell), 4096.0)) : 1;
  };
  columns = std::max(count(canvas.width()), 1);
  rows = std::max(count(canvas.height()), 1);
  cells.resize(size_t(columns) * size_t(rows));
  cellBounds.resize(cells.size(), Box{0, 0, 0, 0});
  cellCount.resize(cells.size(), 0);
  occupied_.reserve(obstacles.size() + 64);
  for (const QRectF& rect : obstacles) occupy(rect);
}

namespace label_layout_detail {

// The edges of QRectF::normalized, worked out inline: a crowded map asks for them millions of times.
struct Edges {
  double left, top, right, bottom;
};
inline Edges edgesOf(const QRectF& rect) {
  double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  return Edges{x, y, x + w, y + h};
}

}  // namespace label_layout_detail

QelLabelLayout::Cells QelLabelLayout::cellsOf(const QRectF& rect) const {
  const label_layout_detail::Edges r = label_layout_detail::edgesOf(rect);
  // Both ends are inclusive and clamped to the grid: 10 to 32 reaches columns 0 to 2, if there are
  // that many. NaN would pass through clamp into the int cast, so filingOf and isFree turn such
  // rectangles away first.
  const auto cell = [](double v, int limit) {
    return int(std::clamp(std::floor(v / kCell), 0.0, double(limit - 1)));
  };
  return Cells{cell(r.left, columns), cell(r.right, columns), cell(r.top, rows), cell(r.bottom, rows)};
}

template <class Visit>
void QelLabelLayout::forCells(const Cells& c, Visit&& visit) const {
  for (int row = c.top; row <= c.bottom; ++row)
    for (int column = c.left; column <= c.right; ++column) visit(size_t(row) * size_t(columns) + size_t(column));
}

template <class Visit>
void QelLabelLayout::forCells(const QRectF& rect, Visit&& visit) const {
  forCells(cellsOf(rect), visit);
}

std::optional<QelLabelLayout::Box> QelLabelLayout::boxOf(const QRectF& rect) {
  const label_layout_detail::Edges r = label_layout_detail::edgesOf(rect);
  // QRectF::intersects is false for a rectangle without width or height, so leaving these out of
  // the grid doesn't change an answer.
  if (r.left == r.right || r.top == r.bottom) return std::nullopt;
  return Box{r.left, r.top, r.right, r.bottom};
}

namespace label_layout_detail {

// Whether the grid can file the rectangle: one with a NaN or infinite coordinate is tested
// against every candidate instead.
bool fileable(const QRectF& rect) {
  return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
         std::isfinite(rect.bottom());
}

QRectF headSquare(QPointF point) {
  return QRectF(point.x() - QelLabelLayout::kHeadSquare / 2, point.y() - QelLabelLayout::kHeadSquare / 2,
                QelLabelLayout::kHeadSquare, QelLabelLayout::kHeadSquare);
}

}  // namespace label_layout_detail

QelLabelLayout::Filing QelLabelLayout::filingOf(const QRectF& rect) const {
  Filing filing{rect, label_layout_detail::fileable(rect), std::nullopt, Cells{}};
  if (filing.fileable) filing.box = boxOf(rect);
  if (filing.box) filing.cells = cellsOf(rect);
  return filing;
}

template <class Put>
void QelLabelLayout::file(const QRectF& rect, Put&& put) {
  file(filingOf(rect), put);
}

template <class Put>
void QelLabelLayout::file(const Filing& filing, Put&& put) {
  const auto index = uint32_t(occupied_.size());
  occupied_.push_back(filing.rect);
  // The index is kept instead of a box, since meetsOccupied tests these through
  // QRectF::intersects.
  if (!filing.fileable) {
    unfiled.push_back(index);
    return;
  }
  if (!filing.box) return;
  const Box& box = *filing.box;
  forCells(filing.cells, [&](size_t cell) {
    extendBounds(cell, box);
    put(cell, box);
  });
}

void QelLabelLayout::occupy(const QRectF& rect) {
  file(rect, [&](size_t cell, const Box& box) { cells[cell].push_back(box); });
}

void QelLabelLayout::extendBounds(size_t cell, const Box& box) {
  Box& bounds = cellBounds[cell];
  // The first box replaces the zeros the constructor set; merged with them, a box from 20 to 30
  // would give bounds from 0 to 30.
  if (cellCount[cell]++ == 0) {
    bounds = box;
  } else {
    bounds.left = std::min(bounds.left, box.left);
    bounds.top = std::min(bounds.top, box.top);
    bounds.right = std::max(bounds.right, box.right);
    bounds.bottom = std::max(bounds.bottom, box.bottom);
  }
}

// The test of QRectF::intersects on boxes, inline: a free test may look at thousands of them.
bool QelLabelLayout::meetsOccupied(const QRectF& rect) const {
  for (const uint32_t index : unfiled)
    if (rect.intersects(occupied_[index])) return true;
  const std::optional<Box> box = boxOf(rect);
  if (!box) return false;
  bool hit = false;
  // The comparisons are strict: a box ending at 20 and one starting at 20 only touch and don't
  // meet.
  const auto meets = [&](const Box& other) {
    return box->left < other.right && other.left < box->right && box->top < other.bottom && other.top < box->bottom;
  };
  const bool filedHeads = !headStart.empty();
  forCells(rect, [&](size_t cell) {
    if (hit || cellCount[cell] == 0 || !meets(cellBounds[cell])) return;
    // From the 257th box on, a cell answers for its whole bounds, even where the candidate would
    // fit between its boxes.
    if (cellCount[cell] > kCrowdedCell) {
      hit = true;
      return;
    }
    for (const Box& other : cells[cell])
      if (meets(other)) {
        hit = true;
        return;
      }
    // headStart is empty until reserveHeads has run, and indexing it then would read out of range.
    if (filedHeads)
      for (uint32_t i = headStart[cell], end = headStart[cell + 1]; i < end; ++i)
        if (meets(headBoxes[i])) {
          hit = true;
          return;
        }
  });
  return hit;
}

void QelLabelLayout::reserveHead(QPointF point) { occupy(label_layout_detail::headSquare(point)); }

void QelLabelLayout::reserveHeads(std::span<const QPointF> points) {
  namespace d = label_layout_detail;
  // Even a first call without points leaves headStart filled, so later calls come here; the block
  // has no room for additions.
  if (!headStart.empty()) {
    for (const QPointF point : points) reserveHead(point);
    return;
  }
  // Each square's box and cells worked out once, counted, then filed where the counts leave room.
  std::vector<Filing> squares;
  squares.reserve(points.size());
  // Counts go one slot up so that the running sum turns them into starts: cells holding 2, 0 and 1
  // boxes give 0, 2, 0, 1 and then 0, 2, 2, 3.
  headStart.assign(cells.size() + 1, 0);
  for (const QPointF point : points) {
    squares.push_back(filingOf(d::headSquare(point)));
    if (squares.back().box) forCells(squares.back().cells, [&](size_t cell) { ++headStart[cell + 1]; });
  }
  for (size_t cell = 0; cell < cells.size(); ++cell) headStart[cell + 1] += headStart[cell];
  headBoxes.resize(headStart.back());
  // A write position per cell, copied so that headStart keeps the starts. Counting and filing use
  // the same Filing, so each cell's range is filled exactly.
  std::vector<uint32_t> next(headStart.begin(), headStart.end() - 1);
  occupied_.reserve(occupied_.size() + points.size());
  for (const Filing& square : squares) file(square, [&](size_t cell, const Box& box) { headBoxes[next[cell]++] = box; });
}

void QelLabelLayout::reserveOperatorPoint(QPointF point) {
  occupy(QRectF(point.x() - kOperatorSquare / 2, point.y() - kOperatorSquare / 2, kOperatorSquare, kOperatorSquare));
}

std::array<QRectF, 4> QelLabelLayout::headCandidates(QPointF p, QSizeF box) {
  const double w = box.width(), h = box.height();
  // The gaps are wider than half the head square (10), or a label would collide with its own head.
  // For a 40 by 10 box at (100, 100) the right place spans x 113 to 153, and the one above spans y
  // 75 to 85.
  return {QRectF(p.x() + 13, p.y() - h / 2, w, h), QRectF(p.x() - 13 - w, p.y() - h / 2, w, h),
          QRectF(p.x() - w / 2, p.y() - 15 - h, w, h), QRectF(p.x() - w / 2, p.y() + 15, w, h)};
}

std::array<QRectF, 4> QelLabelLayout::operatorCandidates(QPointF p, QSizeF box) {
  const double w = box.width(), h = box.height();
  // Half the operator square is 7, so a gap of 9 leaves 2 free.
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

bool QelLabelLayout::isFree(const QRectF& rect) const {
  if (!(rect.left() >= 0) || !(rect.right() <= canvas.width()) || !(rect.top() >= 0) ||
      !(rect.bottom() <= canvas.height()))
    return false;
  return !meetsOccupied(rect);
}

std::optional<QRectF> QelLabelLayout::place(std::span<const QRectF> candidates, bool force) {
  for (const QRectF& candidate : candidates) {
    if (isFree(candidate)) {
      occupy(candidate);
      return candidate;
    }
  }
  if (!force || candidates.empty()) return std::nullopt;
  // Forced, a label may cover others but is never cut by the canvas edge while a place inside
  // the canvas exists.
  const QRectF bounds(QPointF(0, 0), canvas);
  for (const QRectF& candidate : candidates) {
    if (!bounds.contains(candidate)) continue;
    occupy(candidate);
    return candidate;
  }
  // No candidate fits inside, so the first is taken as it is; marking it keeps later labels off it
  // where they have a choice.
  occupy(candidates.front());
  return candidates.front();
}
