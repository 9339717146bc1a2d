#pragma once
// Decoding of LZFSE streams: a run of blocks (stored, LZVN, LZFSE with plain or packed frequency
// tables) closed by an end-of-stream block.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

// A stream that is damaged, truncated, lacks its end-of-stream block, or would decode to more
// than the caller allowed. what() names the fault, for logs.
class QelLzfseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes a whole stream in one piece. Matches may reach back into earlier blocks, so the result
// is one buffer. Nothing partial is ever returned: any fault throws QelLzfseError. Bytes after the
// end-of-stream block are ignored. A stream that would decode to more than `outputLimit` bytes is
// refused before the block that would cross the limit is decoded.
std::vector<uint8_t> qelLzfseDecode(std::span<const uint8_t> input,
                                    size_t outputLimit = std::numeric_limits<size_t>::max());
