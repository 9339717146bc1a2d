/*
 * Prepares shapes for drawing at many zoom levels: it cleans point lists, joins lines end to end,
 * gives points a rank for simplification and flags edges shared by rings. Ranking first finds the
 * junctions over all shapes, then runs Douglas-Peucker on the stretches between them in a
 * direction that depends only on the coordinates, so a border shared by two shapes loses the same
 * points in both. Junctions and shared edges are looked up in hash tables whose slots point back
 * into the shape list, which must therefore stay unchanged while a table is in use.
 */
#include "map/map_simplifier.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

namespace map_simplifier_detail {

using QelMapSimplifier::Shape;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A point by the bit patterns of its coordinates; ordered by x bits, then y bits.
struct PointKey {
  uint64_t x = 0;
  uint64_t y = 0;

  friend bool operator==(const PointKey&, const PointKey&) = default;
  // A consistent order, not a numeric one: the sign bit is the highest, so -1.0 sorts after 1.0.
  friend bool operator<(const PointKey& a, const PointKey& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  }
};

// An unordered pair of points, stored smaller first so both directions give one key.
struct PairKey {
  PointKey a;
  PointKey b;

  friend bool operator==(const PairKey&, const PairKey&) = default;
};

// The group is part of the key, so an edge used by rings of two different groups gives two
// separate entries.
struct EdgeKey {
  int64_t group = 0;
  PairKey edge;

  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

// Two points share a key only when their coordinates agree bit for bit; there is no tolerance.
inline PointKey keyOf(const QPointF& p) {
  return {std::bit_cast<uint64_t>(p.x()), std::bit_cast<uint64_t>(p.y())};
}

inline PairKey pairOf(const QPointF& p, const QPointF& q) {
  const PointKey a = keyOf(p);
  const PointKey b = keyOf(q);
  return b < a ? PairKey{b, a} : PairKey{a, b};
}

// Spreads the input over all 64 bits. The tables use only the low bits of a hash, and round
// coordinates have long runs of zeros there.
inline uint64_t mix(uint64_t z) {
  z ^= z >> 33;
  z *= 0xff51afd7ed558ccdull;
  z ^= z >> 33;
  z *= 0xc4ceb9fe1a85ec53ull;
  z ^= z >> 33;
  return z;
}

// y is mixed before it meets x; a plain x ^ y would be 0 for all points with equal coordinates.
inline uint64_t hashOf(const PointKey& k) { return mix(k.x ^ mix(k.y + 0x9e3779b97f4a7c15ull)); }
inline uint64_t hashOf(const PairKey& k) { return mix(hashOf(k.a) ^ (hashOf(k.b) * 0x9e3779b97f4a7c15ull)); }
inline uint64_t hashOf(const EdgeKey& k) {
  return mix(hashOf(k.edge) + uint64_t(k.group) * 0xbf58476d1ce4e5b9ull);
}

struct PointKeyHash {
  size_t operator()(const PointKey& k) const noexcept { return size_t(hashOf(k)); }
};

// Where a key was met: a point (or the edge starting at it) of one shape.
struct Ref {
  // The largest value marks an unused slot, so it can't serve as a shape index.
  uint32_t shape = std::numeric_limits<uint32_t>::max();
  uint32_t index = 0;

  bool empty() const { return shape == std::numeric_limits<uint32_t>::max(); }
};

// Open addressing whose slots refer back into the shape list instead of holding a copy of the
// key: a base map has hundreds of thousands of points, and a slot of a few words keeps the tables
// small. `keyAt(ref)` recreates a slot's key for comparison.
template <class Key, class Payload, class KeyAt>
class RefTable {
 public:
  struct Slot {
    // Kept so that probe() can reject most other keys without recreating them, and grow() can move
    // slots without calling keyAt.
    uint64_t hash = 0;
    Ref ref;
    Payload payload{};
  };

  RefTable(size_t expected, KeyAt keyAt) : keyAt_(std::move(keyAt)) {
    // A power of two, so that a mask can replace the modulo. With 100 expected keys the capacity
    // goes 64, 128, 256.
    size_t capacity = 64;
    while (capacity < expected * 2) capacity <<= 1;
    slots_.resize(capacity);
  }

  // The slot of `key`, and whether it was created now (with `ref` and a default payload).
  std::pair<Slot*, bool> insert(const Key& key, Ref ref) {
    // Keeps at least half the slots empty: 64 slots take 32 keys and the next insert doubles the
    // table. Growing moves the slots, so a returned pointer holds only until the next insert.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const uint64_t hash = hashOf(key);
    Slot* slot = &slots_[probe(key, hash)];
    if (!slot->ref.empty()) return {slot, false};
    slot->hash = hash;
    slot->ref = ref;
    ++size_;
    return {slot, true};
  }

  const Slot* find(const Key& key) const {
    const Slot* slot = &slots_[probe(key, hashOf(key))];
    return slot->ref.empty() ? nullptr : slot;
  }

 private:
  // The index of the key's slot, or of the empty slot where it would go.
  size_t probe(const Key& key, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    // Linear probing that wraps at the end. It stops because the table is never full.
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.ref.empty() || (slot.hash == hash && keyAt_(slot.ref) == key)) return i;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    // After the swap slots_ is the empty table of double size and old holds the entries. Their
    // keys are distinct, so placing them needs no key comparison.
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.ref.empty()) continue;
      size_t i = size_t(s.hash) & mask;
      while (!slots_[i].ref.empty()) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  KeyAt keyAt_;
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

// Compares by value, so 0.0 equals -0.0 here, unlike in PointKey.
inline bool samePoint(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }

// The point pair around point i of a shape (wrapping in a ring).
inline PairKey neighbourPair(const Shape& shape, size_t i) {
  const auto& p = shape.points;
  const size_t n = p.size();
  // In a ring of 5 points, point 0 has neighbours 4 and 1. Ends of open lines must not come here,
  // since they would wrap too.
  const size_t before = i == 0 ? n - 1 : i - 1;
  const size_t after = i + 1 == n ? 0 : i + 1;
  return pairOf(p[before], p[after]);
}

// hasPair says that the slot's ref names an occurrence with two real neighbours. junction is never
// cleared once set.
struct JunctionPayload {
  bool hasPair = false;
  bool junction = false;
};

struct JunctionKeyAt {
  const std::vector<Shape>* shapes;
  PointKey operator()(Ref r) const { return keyOf((*shapes)[r.shape].points[r.index]); }
};

using JunctionTable = RefTable<PointKey, JunctionPayload, JunctionKeyAt>;

size_t totalPoints(const std::vector<Shape>& shapes) {
  size_t total = 0;
  for (const Shape& s : shapes) total += s.points.size();
  return total;
}

// Points where shapes meet in a way that a shared run does not explain: open line ends, the ends
// of runs two shapes share, and points where three or more shapes meet.
JunctionTable junctions(const std::vector<Shape>& shapes) {
  // Neighbouring rings share most of their points, so the table ends up near half the total.
  JunctionTable table(totalPoints(shapes) / 2, JunctionKeyAt{&shapes});
  for (size_t s = 0; s < shapes.size(); ++s) {
    const Shape& shape = shapes[s];
    const size_t n = shape.points.size();
    for (size_t i = 0; i < n; ++i) {
      const Ref ref{uint32_t(s), uint32_t(i)};
      auto* slot = table.insert(keyOf(shape.points[i]), ref).first;
      // An end has no neighbour pair, so hasPair stays false and the ref may still name this end.
      // That is harmless because a junction is skipped before its pair is read.
      if (!shape.closed && (i == 0 || i + 1 == n)) {
        slot->payload.junction = true;
        continue;
      }
      if (!slot->payload.hasPair) {
        // This occurrence becomes the one whose neighbours later ones are compared with.
        slot->ref = ref;
        slot->payload.hasPair = true;
        continue;
      }
      if (slot->payload.junction) continue;
      // If one ring passes P between Q and R and another between R and Q, the unordered pairs
      // match and P stays an inner point of a shared run. A third ring passing between Q and S
      // makes P a junction.
      const PairKey stored = neighbourPair(shapes[slot->ref.shape], slot->ref.index);
      if (!(stored == neighbourPair(shape, i))) slot->payload.junction = true;
    }
  }
  return table;
}

// Douglas-Peucker over a run into `out`, with a caller's stack so ranking many spans allocates
// once.
struct Span {
  // Both indices are inclusive. cap is the rank of the point whose split made the span.
  uint32_t start;
  uint32_t end;
  float cap;
};

// Needs room for p.size() floats in out. For (0,0), (1,0), (2,3), (4,0) the ends get infinity;
// (2,3) lies 3 from the chord and gets 3; (1,0) then lies about 0.83 from the chord (0,0)-(2,3)
// and gets 0.83. A cut at 1 keeps all but (1,0).
void douglasPeuckerInto(std::span<const QPointF> p, float* out, std::vector<Span>& stack) {
  const size_t n = p.size();
  std::fill(out, out + n, 0.0f);
  if (n == 0) return;
  out[0] = kInfinity;
  out[n - 1] = kInfinity;
  stack.clear();
  stack.push_back({0, uint32_t(n - 1), kInfinity});
  while (!stack.empty()) {
    const Span span = stack.back();
    stack.pop_back();
    if (span.end - span.start < 2) continue;
    const QPointF a = p[span.start];
    const double vx = p[span.end].x() - a.x();
    const double vy = p[span.end].y() - a.y();
    const double length2 = vx * vx + vy * vy;
    double best = -1;
    uint32_t bestIndex = span.start + 1;
    for (uint32_t k = span.start + 1; k < span.end; ++k) {
      const double px = p[k].x() - a.x();
      const double py = p[k].y() - a.y();
      double dx = px;
      double dy = py;
      // A ring with one anchor gives a span that starts and ends at the same point; the distance
      // is then taken to that point. Otherwise the clamp measures to the segment, not to the
      // endless line through it.
      if (length2 != 0) {
        const double t = std::clamp((px * vx + py * vy) / length2, 0.0, 1.0);
        dx = px - t * vx;
        dy = py - t * vy;
      }
      const double d = std::sqrt(dx * dx + dy * dy);
      // Of equally distant points the first wins, so the result can depend on direction;
      // rankShape() fixes the direction for that reason. Starting best at -1 lets points exactly
      // on the chord be chosen too.
      if (d > best) {
        best = d;
        bestIndex = k;
      }
    }
    // A point 5 away in a span made by a point of rank 3 gets 3. Ranks thus never rise from split
    // to split, and a cut that keeps a point also keeps the points that split before it.
    const float rank = std::min(span.cap, float(best));
    out[bestIndex] = rank;
    stack.push_back({span.start, bestIndex, rank});
    stack.push_back({bestIndex, span.end, rank});
  }
}

// Buffers reused from shape to shape to save allocations; nothing in them carries over.
struct RankScratch {
  std::vector<QPointF> points;
  std::vector<float> ranks;
  std::vector<Span> stack;
  std::vector<size_t> anchors;
};

// Anchors get infinity and split the shape into spans ranked on their own. The table must have
// been built from the same shape list.
std::vector<float> rankShape(const Shape& shape, const JunctionTable& table, RankScratch& scratch) {
  const auto& p = shape.points;
  const size_t n = p.size();
  std::vector<float> ranks(n, 0.0f);
  if (n == 0) return ranks;

  std::vector<size_t>& anchors = scratch.anchors;
  anchors.clear();
  for (size_t i = 0; i < n; ++i) {
    const auto* slot = table.find(keyOf(p[i]));
    if (slot && slot->payload.junction) anchors.push_back(i);
  }
  if (!shape.closed) {
    if (anchors.empty() || anchors.front() != 0) anchors.insert(anchors.begin(), 0);
    if (anchors.back() != n - 1) anchors.push_back(n - 1);
  } else if (anchors.empty()) {
    // A ring touching nothing: anchor it at its smallest point and the point farthest from it.
    size_t a = 0;
    // Picking by coordinates gives the same point wherever the ring's list happens to start.
    for (size_t i = 1; i < n; ++i)
      if (keyOf(p[i]) < keyOf(p[a])) a = i;
    size_t b = a;
    double farthest = -1;
    for (size_t i = 0; i < n; ++i) {
      const double d = std::hypot(p[i].x() - p[a].x(), p[i].y() - p[a].y());
      if (d > farthest) {
        farthest = d;
        b = i;
      }
    }
    // Anchors must ascend, since the spans run from one to the next.
    anchors.push_back(std::min(a, b));
    if (b != a) anchors.push_back(std::max(a, b));
  }
  for (size_t a : anchors) ranks[a] = kInfinity;

  // s and e are inclusive, and e may pass n in a ring: with 10 points and anchors 2 and 7, the
  // spans are 2 to 7 and 7 to 12, the second covering points 7, 8, 9, 0, 1, 2.
  const auto rankSpan = [&](size_t s, size_t e) {
    if (e - s < 2) return;
    scratch.points.clear();
    for (size_t i = s; i <= e; ++i) scratch.points.push_back(p[i % n]);
    // Two shapes may walk a shared run in opposite directions. Ranking it in one agreed direction
    // gives both the same ranks, so no gaps open along the border.
    const bool forward = QelMapSimplifier::isCanonical(scratch.points);
    if (!forward) std::reverse(scratch.points.begin(), scratch.points.end());
    scratch.ranks.resize(scratch.points.size());
    douglasPeuckerInto(scratch.points, scratch.ranks.data(), scratch.stack);
    // Undoes the reversal: for the span 7 to 12 of 10 points, k = 1 belongs to point 8 forward and
    // to point 1 reversed. The ends are skipped because they already hold infinity.
    for (size_t k = 1; k + 1 < scratch.points.size(); ++k)
      ranks[(forward ? s + k : e - k) % n] = scratch.ranks[k];
  };
  for (size_t i = 0; i + 1 < anchors.size(); ++i) rankSpan(anchors[i], anchors[i + 1]);
  // The span across the end of the list; with a single anchor it is the whole ring.
  if (shape.closed) rankSpan(anchors.back(), anchors.front() + n);
  return ranks;
}

// Ring identity for the duplicate test: the group and every coordinate, -0 taken as 0 so that
// numerically equal rings hash alike.
uint64_t ringHash(const Shape& shape) {
  uint64_t h = mix(uint64_t(int64_t(shape.group)) + 0x51ed270b27a3c4f1ull);
  for (const QPointF& q : shape.points) {
    h = mix(h ^ std::bit_cast<uint64_t>(q.x() + 0.0));
    h = mix(h ^ std::bit_cast<uint64_t>(q.y() + 0.0));
  }
  return h;
}

// Start and order count: A, B, C and B, C, A are different rings here.
bool sameRing(const Shape& a, const Shape& b) {
  return a.group == b.group && a.points.size() == b.points.size() &&
         std::equal(a.points.begin(), a.points.end(), b.points.begin(), samePoint);
}

struct EdgePayload {
  uint32_t count = 0;
};

// A ref names an edge by its starting point; in a ring of 4, index 3 is the edge from point 3 back
// to point 0.
struct EdgeKeyAt {
  const std::vector<Shape>* shapes;
  EdgeKey operator()(Ref r) const {
    const Shape& s = (*shapes)[r.shape];
    const size_t next = r.index + 1 == s.points.size() ? 0 : r.index + 1;
    return {s.group, pairOf(s.points[r.index], s.points[next])};
  }
};

// count includes all line ends at a point, ids only the first two, which is enough because
// stitch() joins only where exactly two meet.
struct LineEnds {
  int count = 0;
  size_t ids[2] = {0, 0};
};

}  // namespace map_simplifier_detail

namespace QelMapSimplifier {

namespace detail = map_simplifier_detail;

std::vector<Shape> clean(std::vector<Shape> shapes) {
  std::vector<Shape> kept;
  kept.reserve(shapes.size());
  std::unordered_multimap<uint64_t, size_t> rings;
  for (Shape& shape : shapes) {
    auto& p = shape.points;
    p.erase(std::unique(p.begin(), p.end(), detail::samePoint), p.end());
    if (!shape.closed) {
      if (p.size() >= 2) kept.push_back(std::move(shape));
      continue;
    }
    if (p.size() < 2) continue;
    // One removal is enough, since runs of equal points are already collapsed. Kept rings
    // therefore don't repeat their first point.
    if (detail::samePoint(p.front(), p.back())) p.pop_back();
    if (p.size() < 3) continue;
    double area = 0;
    // The shoelace sum, twice the signed area. (0,0), (0,1), (1,1), (1,0) sums to -2 and is
    // reversed, so kept rings never have a negative area. This comes before the hash, which
    // depends on point order.
    for (size_t i = 0, prev = p.size() - 1; i < p.size(); prev = i++)
      area += p[prev].x() * p[i].y() - p[i].x() * p[prev].y();
    if (0.5 * area < 0) std::reverse(p.begin(), p.end());

    const uint64_t hash = detail::ringHash(shape);
    // An equal hash only nominates candidates; the points decide. The first ring stays and later
    // copies are dropped.
    const auto [first, last] = rings.equal_range(hash);
    const bool duplicate = std::any_of(first, last, [&](const auto& entry) {
      return detail::sameRing(kept[entry.second], shape);
    });
    if (duplicate) continue;
    rings.emplace(hash, kept.size());
    kept.push_back(std::move(shape));
  }
  return kept;
}

std::vector<std::vector<QPointF>> stitch(const std::vector<std::vector<QPointF>>& lines) {
  const size_t n = lines.size();
  std::unordered_map<detail::PointKey, detail::LineEnds, detail::PointKeyHash> ends;
  ends.reserve(n * 2);
  const auto endPoint = [&](size_t id) -> const QPointF& {
    const auto& line = lines[id / 2];
    return id % 2 ? line.back() : line.front();
  };
  for (size_t id = 0; id < n * 2; ++id) {
    detail::LineEnds& e = ends[detail::keyOf(endPoint(id))];
    if (e.count < 2) e.ids[e.count] = id;
    ++e.count;
  }

  // The end id met by walking on from `current`, or nothing where the walk stops.
  std::vector<bool> used(n, false);
  const auto next = [&](size_t current) -> std::optional<size_t> {
    const detail::LineEnds& e = ends.find(detail::keyOf(endPoint(current)))->second;
    // Stops at loose ends and where three or more ends meet.
    if (e.count != 2) return std::nullopt;
    const size_t other = e.ids[0] == current ? e.ids[1] : e.ids[0];
    // Also ends the walk round a closed loop, where the other end belongs to a line already taken,
    // possibly the starting one.
    if (used[other / 2]) return std::nullopt;
    used[other / 2] = true;
    return other;
  };
  // Appends line `other / 2` as it leads away from its end `other`; returns its far end.
  const auto appendAway = [&](std::vector<QPointF>& out, size_t other) {
    const auto& line = lines[other / 2];
    if (other % 2) {
      // Skips the joint: the chain already ends with it, and for the prefix the chain supplies it
      // as its first point.
      out.insert(out.end(), line.rbegin() + 1, line.rend());
      return other - 1;
    }
    out.insert(out.end(), line.begin() + 1, line.end());
    return other + 1;
  };

  std::vector<std::vector<QPointF>> result;
  for (size_t i = 0; i < n; ++i) {
    if (used[i]) continue;
    used[i] = true;
    std::vector<QPointF> chain = lines[i];
    for (size_t current = 2 * i + 1;;) {
      const std::optional<size_t> other = next(current);
      if (!other) break;
      current = appendAway(chain, *other);
    }
    std::vector<QPointF> prefix;
    for (size_t current = 2 * i;;) {
      const std::optional<size_t> other = next(current);
      if (!other) break;
      current = appendAway(prefix, *other);
    }
    if (!prefix.empty()) {
      // The prefix grew away from the chain's front, so it is turned round before the chain
      // follows. With BC and AB the chain is B, C, the prefix is A, and the result is A, B, C.
      std::reverse(prefix.begin(), prefix.end());
      prefix.insert(prefix.end(), chain.begin(), chain.end());
      chain = std::move(prefix);
    }
    result.push_back(std::move(chain));
  }
  return result;
}

std::vector<std::vector<float>> ranks(const std::vector<Shape>& shapes) {
  // Must cover all shapes before the first is ranked, as a later shape can turn a point of an
  // earlier one into a junction.
  const detail::JunctionTable table = detail::junctions(shapes);
  detail::RankScratch scratch;
  std::vector<std::vector<float>> result;
  result.reserve(shapes.size());
  for (const Shape& shape : shapes) result.push_back(detail::rankShape(shape, table, scratch));
  return result;
}

std::vector<std::vector<uint8_t>> sharedEdgeFlags(const std::vector<Shape>& shapes) {
  using EdgeTable = detail::RefTable<detail::EdgeKey, detail::EdgePayload, detail::EdgeKeyAt>;
  EdgeTable table(detail::totalPoints(shapes) / 2, detail::EdgeKeyAt{&shapes});
  const detail::EdgeKeyAt keyAt{&shapes};
  for (size_t s = 0; s < shapes.size(); ++s) {
    if (!shapes[s].closed) continue;
    for (size_t j = 0; j < shapes[s].points.size(); ++j) {
      const detail::Ref ref{uint32_t(s), uint32_t(j)};
      // The ref is set only when the slot is created, so it keeps naming the first ring that has
      // the edge.
      ++table.insert(keyAt(ref), ref).first->payload.count;
    }
  }
  std::vector<std::vector<uint8_t>> flags;
  flags.reserve(shapes.size());
  for (size_t s = 0; s < shapes.size(); ++s) {
    std::vector<uint8_t>& f = flags.emplace_back(shapes[s].points.size(), uint8_t(0));
    if (!shapes[s].closed) continue;
    for (size_t j = 0; j < f.size(); ++j) {
      const auto* slot = table.find(keyAt({uint32_t(s), uint32_t(j)}));
      // If rings 0 and 3 of a group share an edge, its count is 2 and its ref names ring 0, so
      // only ring 0 gets the flag. The slot exists because the first pass entered all ring edges.
      if (slot->payload.count >= 2 && slot->ref.shape == s) f[j] = 1;
    }
  }
  return flags;
}

// Compares the points from both ends inwards, and the first unequal pair decides. Of a run and its
// reverse exactly one is canonical, unless the run reads the same both ways; then both are.
bool isCanonical(std::span<const QPointF> points) {
  if (points.size() < 2) return true;
  for (size_t i = 0, j = points.size() - 1; i < j; ++i, --j) {
    const detail::PointKey a = detail::keyOf(points[i]);
    const detail::PointKey b = detail::keyOf(points[j]);
    if (a == b) continue;
    return a < b;
  }
  return true;
}

// Ranks a single run in the direction given, without junctions or the canonical order.
std::vector<float> douglasPeucker(std::span<const QPointF> points) {
  std::vector<float> ranks(points.size());
  std::vector<detail::Span> stack;
  detail::douglasPeuckerInto(points, ranks.data(), stack);
  return ranks;
}

}  // namespace QelMapSimplifier
