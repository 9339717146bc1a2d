#pragma once
// The positions of one FIS-B grid: at each position key the latest block with data, when the
// position was last reported (with data or without), or both.
//
// A grid holds tens of thousands of positions and is shared with the published snapshot, so the
// table is cut by key into chunks of neighbouring positions, each a flat sorted vector shared
// between copies until one of them changes it (QelCow). The first change after a publication then
// copies the chunk it touches, not the whole table; the prune passes over every chunk whose
// oldest time is younger than the keep time and scans the others over contiguous memory.
//
// Reading: iteration over the blocks in key order as (key, block), find, size and empty; the
// reported positions alike through covered().

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/cow.h"
#include "common/date.h"

struct QelFisbGridBlock {
  int blockNumber = 0;
  int scaleFactor = 0;
  bool isSouthern = false;
  std::vector<uint8_t> bins;  // 128, 4 rows of 32 from the north-west
  QelDate productTime;
  QelDate heard;
  uint64_t stationId = 0;

  // The key of a block position in a grid: number × 8 + scale factor × 2 + 1 when southern.
  static int64_t positionKey(int blockNumber, int scaleFactor, bool isSouthern) {
    return int64_t(blockNumber) * 8 + int64_t(scaleFactor) * 2 + (isSouthern ? 1 : 0);
  }

  friend bool operator==(const QelFisbGridBlock&, const QelFisbGridBlock&) = default;
};

class QelFisbBlockTable {
 public:
  // Positions whose keys agree but for the low bits share a chunk: 128 block numbers of every
  // scale factor and hemisphere.
  static constexpr int kChunkShift = 10;

  struct Position {
    int64_t key = 0;
    std::optional<QelDate> covered;  // when last reported, with data or without
    QelDate blockHeard;              // the block's heard time, here so the prune reads no block
    // Blocks are replaced whole, never changed, so copies of a chunk share them.
    std::shared_ptr<const QelFisbGridBlock> block;

    friend bool operator==(const Position& a, const Position& b) {
      return a.key == b.key && a.covered == b.covered &&
             (a.block == b.block || (a.block && b.block && *a.block == *b.block));
    }
  };

 private:
  struct Chunk {
    int64_t id = 0;  // key >> kChunkShift
    // Not after the oldest time of its positions; exact after a prune looked at the chunk.
    QelDate oldest;
    QelCow<std::vector<Position>> positions;  // by key, never empty
  };

  // Walks the positions in key order that `View::has`, giving `View::value` of each.
  template <class View>
  class Iterator {
   public:
    using value_type = typename View::Value;
    using reference = value_type;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    Iterator(const Chunk* chunk, const Chunk* end) : chunk_(chunk), end_(end) { settle(); }
    value_type operator*() const { return View::value((*chunk_->positions)[index_]); }
    Iterator& operator++() {
      ++index_;
      settle();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.chunk_ == b.chunk_ && a.index_ == b.index_;
    }

   private:
    void settle() {
      for (; chunk_ != end_; ++chunk_, index_ = 0) {
        const auto& positions = *chunk_->positions;
        while (index_ < positions.size() && !View::has(positions[index_])) ++index_;
        if (index_ < positions.size()) return;
      }
    }
    const Chunk* chunk_ = nullptr;
    const Chunk* end_ = nullptr;
    size_t index_ = 0;
  };

  struct BlockView {
    using Value = std::pair<int64_t, const QelFisbGridBlock&>;
    static bool has(const Position& p) { return bool(p.block); }
    static Value value(const Position& p) { return {p.key, *p.block}; }
  };
  struct CoveredView {
    using Value = std::pair<int64_t, QelDate>;
    static bool has(const Position& p) { return p.covered.has_value(); }
    static Value value(const Position& p) { return {p.key, *p.covered}; }
  };

 public:
  using iterator = Iterator<BlockView>;
  using const_iterator = iterator;

  // The reported positions as (key, when last reported), in key order.
  class Covered {
   public:
    using iterator = Iterator<CoveredView>;
    explicit Covered(const QelFisbBlockTable& table) : table_(table) {}
    iterator begin() const { return {table_.chunksBegin(), table_.chunksEnd()}; }
    iterator end() const { return {table_.chunksEnd(), table_.chunksEnd()}; }
    size_t size() const { return table_.coveredCount_; }
    bool empty() const { return table_.coveredCount_ == 0; }
    std::optional<QelDate> find(int64_t key) const {
      const Position* p = table_.position(key);
      return p ? p->covered : std::nullopt;
    }

   private:
    const QelFisbBlockTable& table_;
  };

  // The blocks with data as (key, block), in key order.
  iterator begin() const { return {chunksBegin(), chunksEnd()}; }
  iterator end() const { return {chunksEnd(), chunksEnd()}; }
  size_t size() const { return blockCount_; }
  bool empty() const { return blockCount_ == 0; }
  // The block at a position, or null.
  const QelFisbGridBlock* find(int64_t key) const {
    const Position* p = position(key);
    return p ? p->block.get() : nullptr;
  }

  Covered covered() const { return Covered(*this); }

  // Notes that the position was reported at `heard`.
  void cover(int64_t key, QelDate heard);
  // Stores the block at a position, in place of the one there.
  void put(int64_t key, QelFisbGridBlock block);
  // Drops the block at a position; the position stays reported if it was. True when one was there.
  bool erase(int64_t key);

  // False only when prune(now, keep) would certainly drop nothing.
  bool mayPrune(QelDate now, double keep) const;
  // Drops the blocks heard and forgets the positions reported `keep` seconds or more before `now`,
  // copying only the chunks that lose something. The number of blocks dropped.
  size_t prune(QelDate now, double keep);

  // The chunks this table holds in common with another (not merely equal ones).
  size_t chunksSharedWith(const QelFisbBlockTable& other) const;

  friend bool operator==(const QelFisbBlockTable& a, const QelFisbBlockTable& b);

 private:
  const Chunk* chunksBegin() const { return chunks_.data(); }
  const Chunk* chunksEnd() const { return chunks_.data() + chunks_.size(); }
  const Position* position(int64_t key) const;
  // The position at a key to change, made (and its chunk) when missing; the chunk is copied first
  // when shared, and its oldest time lowered to `heard`.
  Position& edit(int64_t key, QelDate heard);

  std::vector<Chunk> chunks_;  // by id
  size_t blockCount_ = 0;
  size_t coveredCount_ = 0;
};
