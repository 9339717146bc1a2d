#pragma once
// The byte-level pieces of the history's stored formats: LEB128 varints, zigzag mapping, raw
// DEFLATE (RFC 1951: no header, no checksum) and the compressed forms of extras blobs and of
// payloads (event payloads, raw-line blocks). Readers never throw and never read past the input:
// failure is an absent result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Readers refuse to inflate anything that claims this many bytes or more (64 MiB).
inline constexpr uint64_t kQelHistoryInflateLimit = uint64_t{1} << 26;

// Unsigned LEB128, shortest form.
inline void qelHistoryAppendVarint(std::vector<uint8_t>& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// Reads one varint at `offset` (advanced past it). At most ten bytes, not past the end; of the
// tenth byte only the lowest bit lands in the value. Nothing for an unterminated varint.
inline std::optional<uint64_t> qelHistoryReadVarint(std::span<const uint8_t> bytes, size_t& offset) {
  uint64_t value = 0;
  for (unsigned i = 0; i < 10; ++i) {
    if (offset + i >= bytes.size()) return std::nullopt;
    const uint8_t byte = bytes[offset + i];
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      offset += i + 1;
      return value;
    }
  }
  return std::nullopt;
}

inline constexpr uint64_t qelHistoryZigzag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
inline constexpr int64_t qelHistoryUnzigzag(uint64_t value) {
  return static_cast<int64_t>((value >> 1) ^ (0 - (value & 1)));
}

// The raw DEFLATE form of `data`; nothing when `data` is empty, compression fails or the result
// is not strictly shorter than the input.
std::optional<std::vector<uint8_t>> deflateRaw(std::span<const uint8_t> data);

// Exactly `expectedSize` bytes inflated from `data`, or nothing. Empty data or an expected size
// below 1 give an empty array for an expected size of 0 and nothing otherwise.
std::optional<std::vector<uint8_t>> inflateRaw(std::span<const uint8_t> data, int64_t expectedSize);

// The blob to store for a plain (version 1) extras blob: the version 2 form (byte 2, varint plain
// length without the version byte, raw DEFLATE) when the blob has at least 129 bytes and that form
// is strictly shorter; otherwise the blob unchanged.
std::vector<uint8_t> compressExtras(std::vector<uint8_t> blob);

// The compressed payload form (varint length, raw DEFLATE), or nothing when it would not be
// strictly shorter than `data`; the caller then stores the plain bytes.
std::optional<std::vector<uint8_t>> compressPayload(std::span<const uint8_t> data);

// The data of a compressed payload, or nothing for an empty blob, a damaged length, a length of
// 2^26 or more, or a stream that does not inflate to exactly that length.
std::optional<std::vector<uint8_t>> decompressPayload(std::span<const uint8_t> blob);
