/*
 * Keeps positions in two sorted levels, chunks by id and positions by key within a chunk, both
 * reached by binary search. Lookups go through position() and copy nothing, while cover() and
 * put() go through edit(), which makes missing entries and gets a chunk's own vector before
 * changing it. The two counts are adjusted wherever a block or reported time comes or goes, so
 * sizes need no scan. Each chunk's oldest time is a lower bound that lets prune() keep a young
 * chunk unread.
 */
#include "model/records/fisb_block_table.h"

#include <algorithm>

namespace {

// Block 1000 at scale factor 0 in the north has key 8000 and falls in chunk 7, which spans keys
// 7168 to 8191, blocks 896 to 1023.
int64_t chunkId(int64_t key) { return key >> QelFisbBlockTable::kChunkShift; }

// Gives the first chunk whose id is not below the wanted one. That may be the end or a later
// chunk, so callers compare the id; on a miss it is also where an insertion keeps the order.
template <class Chunks>
auto findChunk(Chunks& chunks, int64_t id) {
  return std::lower_bound(chunks.begin(), chunks.end(), id,
                          [](const auto& chunk, int64_t wanted) { return chunk.id < wanted; });
}

template <class Positions>
auto findPosition(Positions& positions, int64_t key) {
  return std::lower_bound(positions.begin(), positions.end(), key,
                          [](const auto& position, int64_t wanted) { return position.key < wanted; });
}

}  // namespace

const QelFisbBlockTable::Position* QelFisbBlockTable::position(int64_t key) const {
  const auto chunk = findChunk(chunks_, chunkId(key));
  if (chunk == chunks_.end() || chunk->id != chunkId(key)) return nullptr;
  const auto& positions = *chunk->positions;
  const auto found = findPosition(positions, key);
  return found == positions.end() || found->key != key ? nullptr : &*found;
}

QelFisbBlockTable::Position& QelFisbBlockTable::edit(int64_t key, QelDate heard) {
  auto chunk = findChunk(chunks_, chunkId(key));
  // A new chunk starts at the distant future so that the first heard time becomes its oldest.
  if (chunk == chunks_.end() || chunk->id != chunkId(key))
    chunk = chunks_.insert(chunk, Chunk{chunkId(key), QelDate::distantFuture(), {}});
  // A NaN time lowers nothing, and is never old either.
  if (heard < chunk->oldest) chunk->oldest = heard;
  // The search comes after edit(), because that may replace a shared vector with a copy and an
  // earlier iterator would point into the old one.
  auto& positions = chunk->positions.edit();
  auto found = findPosition(positions, key);
  if (found == positions.end() || found->key != key) found = positions.insert(found, Position{key, {}, {}, {}});
  return *found;
}

void QelFisbBlockTable::cover(int64_t key, QelDate heard) {
  auto& position = edit(key, heard);
  if (!position.covered) ++coveredCount_;
  position.covered = heard;
}

void QelFisbBlockTable::put(int64_t key, QelFisbGridBlock block) {
  auto& position = edit(key, block.heard);
  if (!position.block) ++blockCount_;
  // Read before the next line moves the block away.
  position.blockHeard = block.heard;
  position.block = std::make_shared<const QelFisbGridBlock>(std::move(block));
}

bool QelFisbBlockTable::erase(int64_t key) {
  // The read-only lookup comes first, so a key without a block returns before a shared chunk is
  // copied.
  const Position* stored = position(key);
  if (!stored || !stored->block) return false;
  const auto chunk = findChunk(chunks_, chunkId(key));
  auto& positions = chunk->positions.edit();
  const auto found = findPosition(positions, key);
  found->block.reset();
  --blockCount_;
  // A position with a reported time outlives its block. An emptied chunk must go too, since
  // equality relies on no chunk being empty.
  if (!found->covered) positions.erase(found);
  if (positions.empty()) chunks_.erase(chunk);
  return true;
}

// Can be true when nothing would go: a position reported again leaves its chunk's oldest time at
// the earlier value until a prune rescans it.
bool QelFisbBlockTable::mayPrune(QelDate now, double keep) const {
  return std::any_of(chunks_.begin(), chunks_.end(), [&](const Chunk& chunk) { return now - chunk.oldest >= keep; });
}

size_t QelFisbBlockTable::prune(QelDate now, double keep) {
  const auto old = [&](QelDate t) { return now - t >= keep; };
  size_t dropped = 0;
  size_t kept = 0;  // chunks, moved forward over the ones that went
  const auto retain = [&](Chunk& chunk) {
    // The test keeps a chunk from being moved onto itself while no earlier one has gone.
    if (&chunks_[kept] != &chunk) chunks_[kept] = std::move(chunk);
    ++kept;
  };
  for (auto& chunk : chunks_) {
    if (!old(chunk.oldest)) {
      retain(chunk);
      continue;
    }
    // Read the shared chunk first: it is copied only when something in it goes.
    size_t blocksGone = 0, coveredGone = 0, positionsKept = 0;
    QelDate oldest = QelDate::distantFuture();
    for (const auto& p : *chunk.positions) {
      const bool blockStays = p.block && !old(p.blockHeard);
      const bool coveredStays = p.covered && !old(*p.covered);
      blocksGone += p.block && !blockStays;
      coveredGone += p.covered && !coveredStays;
      if (!blockStays && !coveredStays) continue;
      ++positionsKept;
      if (blockStays && p.blockHeard < oldest) oldest = p.blockHeard;
      if (coveredStays && *p.covered < oldest) oldest = *p.covered;
    }
    chunk.oldest = oldest;
    blockCount_ -= blocksGone;
    coveredCount_ -= coveredGone;
    dropped += blocksGone;
    // Without retain() the chunk's slot is overwritten by a later one or cut off by the final
    // erase.
    if (positionsKept == 0) continue;
    if (blocksGone + coveredGone > 0) {
      auto& positions = chunk.positions.edit();
      for (auto& p : positions) {
        if (p.block && old(p.blockHeard)) p.block.reset();
        if (p.covered && old(*p.covered)) p.covered.reset();
      }
      std::erase_if(positions, [](const Position& p) { return !p.block && !p.covered; });
    }
    retain(chunk);
  }
  chunks_.erase(chunks_.begin() + std::ptrdiff_t(kept), chunks_.end());
  return dropped;
}

size_t QelFisbBlockTable::chunksSharedWith(const QelFisbBlockTable& other) const {
  size_t shared = 0;
  for (const auto& chunk : chunks_) {
    const auto found = findChunk(other.chunks_, chunk.id);
    shared += found != other.chunks_.end() && found->id == chunk.id && found->positions.sharesWith(chunk.positions);
  }
  return shared;
}

bool operator==(const QelFisbBlockTable& a, const QelFisbBlockTable& b) {
  // Chunks are cut by key and never left empty, so equal tables have the same chunks.
  return a.blockCount_ == b.blockCount_ && a.coveredCount_ == b.coveredCount_ &&
         std::equal(a.chunks_.begin(), a.chunks_.end(), b.chunks_.begin(), b.chunks_.end(),
                    [](const auto& x, const auto& y) { return x.id == y.id && x.positions == y.positions; });
}
