#pragma once
// Prepares the projected shapes of one base-map layer for drawing at every zoom level: cleaning,
// joining road segments, Douglas-Peucker ranks that agree wherever shapes share a run of points,
// and flags for ring edges shared with another ring of the same group (drawn once).
//
// Cleaning compares coordinates as numbers; everything after it compares points by the bit
// patterns of their coordinates, so a border stored twice is recognised only when both copies are
// exactly the same doubles.

#include <QtCore/QPointF>

#include <cstdint>
#include <span>
#include <vector>

namespace QelMapSimplifier {

struct Shape {
  std::vector<QPointF> points;
  // A ring: the last point joins the first, which is not repeated at the end.
  bool closed = false;
  // The layer's group (boundaries: 0 countries, 1 other rings).
  int group = 0;
};

// Drops repeated consecutive points and degenerate shapes (open < 2 points, rings < 3), drops a
// ring's closing repeat, turns every ring so its signed area is >= 0 (clockwise on screen, y
// growing south) and keeps only the first of rings that repeat another ring of the same group
// point for point. Survivors keep their order.
std::vector<Shape> clean(std::vector<Shape> shapes);

// Joins open lines (each of at least 2 points) end to end where exactly two line ends meet.
// Lines are taken in order; each result starts from the first line of its chain.
std::vector<std::vector<QPointF>> stitch(const std::vector<std::vector<QPointF>>& lines);

// One rank per point of every (cleaned) shape: the Douglas-Peucker distance at which the point
// stops mattering; +infinity for points that are always drawn (line ends, junctions between
// shapes, the two anchors of a free ring). Shared runs get the same ranks in every shape.
std::vector<std::vector<float>> ranks(const std::vector<Shape>& shapes);

// One flag per point of every shape; bit 0 marks the ring edge from the point to the next one as
// shared with another ring of the same group. Of the rings sharing an edge, only the earliest in
// the list carries the flag. Open shapes get zeros.
std::vector<std::vector<uint8_t>> sharedEdgeFlags(const std::vector<Shape>& shapes);

// Whether the run reads in its canonical direction: comparing points from both ends inwards, the
// first unequal pair has the smaller point (by x bits, then y bits) nearer the start. Runs that
// are their own reverse, and runs under 2 points, are canonical.
bool isCanonical(std::span<const QPointF> points);

// Douglas-Peucker ranks of a run of at least 2 points: +infinity at both ends; each inner point
// gets its distance from the segment of the span it splits, capped by the rank of the point that
// split the enclosing span, so a threshold keeps exactly what a Douglas-Peucker pass would.
std::vector<float> douglasPeucker(std::span<const QPointF> points);

}  // namespace QelMapSimplifier
