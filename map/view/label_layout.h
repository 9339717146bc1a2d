#pragma once
// Where the labels of one tracks-canvas pass go. Labels avoid the canvas edges, the rectangles of
// the controls laid over the map (the obstacles), the squares kept free around every head and
// operator point, and each other: each label tries four fixed places around its point in order
// and takes the first free one. The layout only computes rectangles; painting is the canvas's.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QelLabelLayout {
 public:
  // Side of the square kept free around a head and an operator point.
  static constexpr double kHeadSquare = 20;
  static constexpr double kOperatorSquare = 14;

  // Starts with the obstacles as the occupied list.
  QelLabelLayout(QSizeF canvas, std::span<const QRectF> obstacles);

  // Adds the free square around a head or an operator point.
  void reserveHead(QPointF point);
  void reserveOperatorPoint(QPointF point);
  // The squares of all heads of a pass at once, as reserveHead for each in turn: filed in one
  // block instead of a list per cell, as a map of thousands of heads would grow them square by
  // square. Once per layout; a second call files its heads one by one.
  void reserveHeads(std::span<const QPointF> points);

  // The four places of a head label of this size, in the order tried: right, left, above, below.
  static std::array<QRectF, 4> headCandidates(QPointF point, QSizeF box);
  // Those of an operator-point label: right, left, below, above.
  static std::array<QRectF, 4> operatorCandidates(QPointF point, QSizeF box);

  // Whether a rectangle lies wholly inside the canvas and meets none of `occupied`. A NaN
  // coordinate fails every comparison, so such a rectangle is never free.
  static bool isLabelRectFree(const QRectF& rect, std::span<const QRectF> occupied, double width,
                              double height);
  // The same answer as isLabelRectFree over occupied(), looked up through the grid, except within
  // the bounds of a crowded cell (see kCrowdedCell), which count as occupied.
  bool isFree(const QRectF& rect) const;

  // Takes the first free candidate, or when `force` is set (a selected track's label) the first
  // one inside the canvas anyway (the very first when none is), and marks it occupied; nothing
  // when none is free and nothing is forced.
  std::optional<QRectF> place(std::span<const QRectF> candidates, bool force);

  const std::vector<QRectF>& occupied() const { return occupied_; }

 private:
  // Occupied rectangles are also filed in a coarse grid over the canvas, so that a free test looks
  // only at the few rectangles near the candidate instead of every head on the map. Rectangles
  // reaching past the canvas are filed in the edge cells; a candidate must lie inside the canvas.
  static constexpr double kCell = 16;
  void occupy(const QRectF& rect);
  // Lists the rectangle as occupied and files its box with put(cell, box) in each cell it reaches.
  template <class Put>
  void file(const QRectF& rect, Put&& put);
  bool meetsOccupied(const QRectF& rect) const;
  // The columns and rows of the cells a rectangle reaches, first to last.
  struct Cells {
    int left = 0, right = -1, top = 0, bottom = -1;
  };
  Cells cellsOf(const QRectF& rect) const;
  template <class Visit>
  void forCells(const Cells& cells, Visit&& visit) const;
  template <class Visit>
  void forCells(const QRectF& rect, Visit&& visit) const;

  QSizeF canvas;
  std::vector<QRectF> occupied_;
  int columns = 0, rows = 0;
  // An occupied rectangle as filed: normalised, and never an empty one, which meets nothing.
  struct Box {
    double left, top, right, bottom;
  };
  static std::optional<Box> boxOf(const QRectF& rect);
  // What file() works out of a rectangle, once: whether the grid can file it, its box (none for an
  // empty one) and the cells it reaches.
  struct Filing {
    QRectF rect;
    bool fileable = false;
    std::optional<Box> box;
    Cells cells;
  };
  Filing filingOf(const QRectF& rect) const;
  template <class Put>
  void file(const Filing& filing, Put&& put);
  std::vector<std::vector<Box>> cells;  // per cell, the boxes reaching into it
  // The heads' squares filed at once: those of cell c are headBoxes[headStart[c] .. headStart[c + 1]).
  std::vector<uint32_t> headStart;
  std::vector<Box> headBoxes;
  std::vector<uint32_t> cellCount;  // per cell, the boxes of both kinds reaching into it
  void extendBounds(size_t cell, const Box& box);
  // Per cell, the box around all of its boxes: a candidate beside a crowd of heads that fills one
  // cell (thousands of tracks in a few pixels) is found free without testing each of them.
  std::vector<Box> cellBounds;
  // A cell that more boxes than this reach into counts as full within their bounds: a label among
  // so many heads could not be read, and testing each of them would cost the paint seconds.
  static constexpr size_t kCrowdedCell = 256;
  std::vector<uint32_t> unfiled;             // rectangles with a NaN coordinate, tested always
};
