#include "feeds/transit/decoders/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

#include "sources/decoders/line_buffer.h"

namespace zip_reader_detail {

using ZipError = QelZipReader::ZipError;

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;

constexpr uint64_t kEndSize = 22;
constexpr uint64_t kZip64LocatorSize = 20;
constexpr uint64_t kZip64EndSize = 56;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;
constexpr uint64_t kMaxCommentSize = 65535;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;

// The best ratio raw DEFLATE can reach (a 258-byte match in two bits): no stream of n bytes
// inflates to more than about 1032·n bytes.
constexpr uint64_t kMaxDeflateRatio = 1032;

const char* describe(ZipError::Kind kind) {
  switch (kind) {
    case ZipError::Kind::unsupportedMethod: return "The ZIP archive uses a compression method Tolvane can't read";
    case ZipError::Kind::crcMismatch: return "A file in the ZIP archive is damaged";
    case ZipError::Kind::notAZip: return "The file is not a ZIP archive";
    case ZipError::Kind::truncated: return "The ZIP archive is incomplete";
    case ZipError::Kind::encrypted: return "The ZIP archive is encrypted";
    case ZipError::Kind::badLocalHeader: return "The ZIP archive is damaged";
    case ZipError::Kind::inflateFailed: return "A file in the ZIP archive couldn't be decompressed";
    case ZipError::Kind::tooLarge: return "A file in the ZIP archive is larger than 512 MB";
  }
  return "The ZIP archive is damaged";
}

// Little-endian reads at a position the caller has checked.
struct Bytes {
  const unsigned char* p;
  uint64_t size;

  uint16_t u16(uint64_t at) const { return uint16_t(p[at] | (p[at + 1] << 8)); }
  uint32_t u32(uint64_t at) const {
    return uint32_t(p[at]) | (uint32_t(p[at + 1]) << 8) | (uint32_t(p[at + 2]) << 16) | (uint32_t(p[at + 3]) << 24);
  }
  // An 8-byte value; one with its top bit set is taken as 2^63-1, which fails every bounds check.
  uint64_t u64(uint64_t at) const {
    const uint64_t value = uint64_t(u32(at)) | (uint64_t(u32(at + 4)) << 32);
    return value > uint64_t(INT64_MAX) ? uint64_t(INT64_MAX) : value;
  }
};

}  // namespace zip_reader_detail

using namespace zip_reader_detail;

QelZipReader::ZipError::ZipError(Kind kind, int64_t method, std::string name)
    : kind_(kind), method_(method), name_(std::move(name)), description_(describe(kind)) {
  if (kind == Kind::unsupportedMethod) description_ += " (" + std::to_string(method) + ")";
  if (kind == Kind::crcMismatch) description_ += ": " + name_;
}

QelZipReader::QelZipReader(std::string_view archive) : data_(archive) {
  const Bytes b{reinterpret_cast<const unsigned char*>(archive.data()), archive.size()};
  const uint64_t size = b.size;
  if (size < kEndSize) throw ZipError::notAZip();

  // The end record nearest the end, within a comment's reach of it.
  const uint64_t lowest = size < kEndSize + kMaxCommentSize ? 0 : size - (kEndSize + kMaxCommentSize);
  uint64_t end = size - kEndSize;
  for (;;) {
    if (b.u32(end) == kEndSignature) break;
    if (end == lowest) throw ZipError::notAZip();
    --end;
  }
  uint64_t total = b.u16(end + 10);
  uint64_t directorySize = b.u32(end + 12);
  uint64_t directoryOffset = b.u32(end + 16);

  if (end >= kZip64LocatorSize && (total == 0xFFFF || directorySize == kMax32 || directoryOffset == kMax32) &&
      b.u32(end - kZip64LocatorSize) == kZip64LocatorSignature) {
    const uint64_t zip64 = b.u64(end - 12);
    if (size < kZip64EndSize || zip64 > size - kZip64EndSize) throw ZipError::truncated();
    if (b.u32(zip64) != kZip64EndSignature) throw ZipError::truncated();
    total = b.u64(zip64 + 32);
    directorySize = b.u64(zip64 + 40);
    directoryOffset = b.u64(zip64 + 48);
  }

  if (directoryOffset > size || size - directoryOffset < directorySize) throw ZipError::truncated();
  if (total == 0) return;

  // The count decides how many headers are read; it may lie, so it never sizes an allocation
  // beyond what the bytes could hold.
  entries_.reserve(size_t(std::min<uint64_t>(total, (size - directoryOffset) / kCentralSize)));
  uint64_t at = directoryOffset;
  for (uint64_t i = 0; i < total; ++i) {
    if (size - at < kCentralSize || b.u32(at) != kCentralSignature) throw ZipError::truncated();
    const uint64_t nameLength = b.u16(at + 28);
    const uint64_t extraLength = b.u16(at + 30);
    const uint64_t commentLength = b.u16(at + 32);
    if (size - at - kCentralSize < nameLength + extraLength + commentLength) throw ZipError::truncated();

    Entry entry;
    entry.flags = b.u16(at + 8);
    entry.method = b.u16(at + 10);
    entry.crc32 = b.u32(at + 16);
    uint64_t compressed = b.u32(at + 20);
    uint64_t uncompressed = b.u32(at + 24);
    uint64_t localOffset = b.u32(at + 42);
    entry.name = qelRepairedUtf8(archive.substr(size_t(at + kCentralSize), size_t(nameLength)));

    uint64_t extra = at + kCentralSize + nameLength;
    const uint64_t extraEnd = extra + extraLength;
    while (extraEnd - extra >= 4) {
      const uint16_t id = b.u16(extra);
      const uint64_t blockSize = b.u16(extra + 2);
      if (id == kZip64ExtraId) {
        uint64_t value = extra + 4;
        for (uint64_t* field : {&uncompressed, &compressed, &localOffset}) {
          if (*field != kMax32) continue;
          if (extraEnd < value || extraEnd - value < 8) break;
          *field = b.u64(value);
          value += 8;
        }
      }
      // A block that claims more than the area holds ends the walk.
      if (extraEnd - extra - 4 < blockSize) break;
      extra += 4 + blockSize;
    }
    entry.compressedSize = int64_t(compressed);
    entry.uncompressedSize = int64_t(uncompressed);
    entry.localHeaderOffset = int64_t(localOffset);
    entries_.push_back(std::move(entry));
    at += kCentralSize + nameLength + extraLength + commentLength;
  }
}

const QelZipReader::Entry* QelZipReader::entry(std::string_view name) const {
  // Names compare byte for byte; the names asked for are plain ASCII.
  for (const auto& entry : entries_)
    if (entry.name == name) return &entry;
  for (const auto& entry : entries_) {
    const std::string_view own = entry.name;
    if (own.empty() || own.back() == '/') continue;
    const size_t slash = own.rfind('/');
    if (slash != std::string_view::npos && own.substr(slash + 1) == name) return &entry;
  }
  return nullptr;
}

std::string QelZipReader::data(const Entry& entry) const {
  std::string result;
  read(entry, [&](std::string_view chunk) {
    // The first piece has passed the size checks: the whole is allocated once.
    if (result.empty()) result.reserve(size_t(entry.method == 8 ? entry.uncompressedSize : entry.compressedSize));
    result.append(chunk);
  });
  return result;
}

void QelZipReader::read(const Entry& entry, const ChunkHandler& onChunk) const {
  const Bytes b{reinterpret_cast<const unsigned char*>(data_.data()), data_.size()};
  const uint64_t size = b.size;
  if (entry.flags & 1) throw ZipError::encrypted();
  if (entry.uncompressedSize > kMaxEntrySize) throw ZipError::tooLarge();

  if (entry.localHeaderOffset < 0) throw ZipError::badLocalHeader();
  const uint64_t local = uint64_t(entry.localHeaderOffset);
  if (local > size || size - local < kLocalSize || b.u32(local) != kLocalSignature) throw ZipError::badLocalHeader();
  const uint64_t start = local + kLocalSize + b.u16(local + 26) + b.u16(local + 28);
  const uint64_t compressed = uint64_t(entry.compressedSize);
  if (entry.compressedSize < 0 || start > size || size - start < compressed) throw ZipError::truncated();
  const std::string_view bytes = data_.substr(size_t(start), size_t(compressed));

  uLong crc = ::crc32(0L, Z_NULL, 0);
  const auto checked = [&](std::string_view chunk) {
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()));
    onChunk(chunk);
  };
  if (entry.method == 8) {
    inflateChunks(bytes, entry.uncompressedSize, checked);
  } else if (entry.method == 0) {
    // A stored entry is handed on as it stands; its size is held to the same cap as an inflated one.
    if (compressed > uint64_t(kMaxEntrySize)) throw ZipError::tooLarge();
    for (size_t at = 0; at < bytes.size(); at += kChunkBytes) checked(bytes.substr(at, kChunkBytes));
  } else {
    throw ZipError::unsupportedMethod(entry.method);
  }
  if (uint32_t(crc) != entry.crc32) throw ZipError::crcMismatch(entry.name);
}

std::string QelZipReader::inflate(std::string_view compressed, int64_t expectedSize) {
  std::string out;
  inflateChunks(compressed, expectedSize, [&](std::string_view chunk) {
    if (out.empty()) out.reserve(size_t(expectedSize));
    out.append(chunk);
  });
  return out;
}

void QelZipReader::inflateChunks(std::string_view compressed, int64_t expectedSize, const ChunkHandler& onChunk) {
  if (expectedSize <= 0) return;
  const uint64_t expected = uint64_t(expectedSize);
  // More than the input could ever yield: the decode would fall short, so nothing is allocated.
  if (expected > uint64_t(kMaxEntrySize)) throw ZipError::tooLarge();
  if (expected / kMaxDeflateRatio > uint64_t(compressed.size()) + 16) throw ZipError::inflateFailed();

  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) throw ZipError::inflateFailed();
  // Ended however the loop leaves, a handler's exception included.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, inflateEnd);
  const std::unique_ptr<char[]> window(new char[kChunkBytes]);
  const auto* in = reinterpret_cast<const Bytef*>(compressed.data());
  size_t inLeft = compressed.size();
  uint64_t produced = 0;
  while (produced < expected) {
    if (stream.avail_in == 0 && inLeft > 0) {
      const size_t chunk = std::min<size_t>(inLeft, UINT_MAX);
      stream.next_in = const_cast<Bytef*>(in);
      stream.avail_in = uInt(chunk);
      in += chunk;
      inLeft -= chunk;
    }
    // Never more than expected: a stream that would yield more is cut there, and the CRC decides.
    const size_t room = size_t(std::min<uint64_t>(kChunkBytes, expected - produced));
    stream.next_out = reinterpret_cast<Bytef*>(window.get());
    stream.avail_out = uInt(room);
    const int status = ::inflate(&stream, Z_NO_FLUSH);
    const size_t got = room - stream.avail_out;
    if (got > 0) {
      produced += got;
      onChunk(std::string_view(window.get(), got));
    }
    // Done, failed, or out of input with room left over (zlib fills the room while it can).
    if (status != Z_OK || (stream.avail_out > 0 && stream.avail_in == 0 && inLeft == 0)) break;
  }
  if (produced != expected) throw ZipError::inflateFailed();
}

uint32_t QelZipReader::crc32(std::string_view bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    const size_t chunk = std::min<size_t>(left, UINT_MAX);
    crc = ::crc32(crc, p, uInt(chunk));
    p += chunk;
    left -= chunk;
  }
  return uint32_t(crc);
}
