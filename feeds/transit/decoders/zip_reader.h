#pragma once
// Reads a ZIP archive held whole in memory: lists its entries from the central directory and
// extracts single entries by name (stored or raw-DEFLATE, checked against their CRC-32). Made for
// archives from the network:
//   - the reader borrows the archive's bytes: they must outlive the reader (it never copies them);
//   - every position and size read from the archive is checked against the bytes left before it
//     is used, and each check is written as a subtraction, since 8-byte ZIP64 values (taken as at
//     most 2^63-1) would overflow an addition;
//   - an entry whose uncompressed size is above 512 MiB is refused before anything is allocated,
//     and an output is never allocated larger than what its compressed bytes could inflate to;
//   - read() hands an entry on in pieces of at most kChunkBytes as it inflates, so a reader of its
//     rows holds one piece at a time, not the entry;
//   - names are only compared, never used as paths: nothing here touches the file system;
//   - the central directory decides sizes, CRC and method; local headers give only where the data
//     starts; encrypted entries and methods other than stored (0) and deflated (8) are refused.
// An immutable value; may be used from any thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QelZipReader {
 public:
  struct Entry {
    std::string name;  // from the central directory, malformed UTF-8 replaced by U+FFFD
    int64_t method = 0;
    uint32_t crc32 = 0;
    int64_t compressedSize = 0;
    int64_t uncompressedSize = 0;
    int64_t localHeaderOffset = 0;
    int64_t flags = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  class ZipError : public std::exception {
   public:
    enum class Kind { unsupportedMethod, crcMismatch, notAZip, truncated, encrypted, badLocalHeader, inflateFailed, tooLarge };

    static ZipError unsupportedMethod(int64_t method) { return ZipError(Kind::unsupportedMethod, method, {}); }
    static ZipError crcMismatch(std::string name) { return ZipError(Kind::crcMismatch, 0, std::move(name)); }
    static ZipError notAZip() { return ZipError(Kind::notAZip, 0, {}); }
    static ZipError truncated() { return ZipError(Kind::truncated, 0, {}); }
    static ZipError encrypted() { return ZipError(Kind::encrypted, 0, {}); }
    static ZipError badLocalHeader() { return ZipError(Kind::badLocalHeader, 0, {}); }
    static ZipError inflateFailed() { return ZipError(Kind::inflateFailed, 0, {}); }
    static ZipError tooLarge() { return ZipError(Kind::tooLarge, 0, {}); }

    Kind kind() const { return kind_; }
    int64_t method() const { return method_; }
    const std::string& name() const { return name_; }
    // What the user reads after "Couldn't download: ".
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const ZipError& a, const ZipError& b) {
      return a.kind_ == b.kind_ && a.method_ == b.method_ && a.name_ == b.name_;
    }

   private:
    ZipError(Kind kind, int64_t method, std::string name);
    Kind kind_;
    int64_t method_;
    std::string name_;
    std::string description_;
  };

  // The largest uncompressed entry extracted: 512 MiB.
  static constexpr int64_t kMaxEntrySize = int64_t(512) << 20;
  // The largest piece read() hands on.
  static constexpr size_t kChunkBytes = size_t(64) << 10;
  using ChunkHandler = std::function<void(std::string_view)>;

  // Reads the central directory; nothing is decompressed. Throws ZipError.
  explicit QelZipReader(std::string_view archive);

  std::string_view data() const { return data_; }
  const std::vector<Entry>& entries() const { return entries_; }

  // The first entry named exactly `name`; else the first that is not a folder ("…/") and whose
  // last path component is `name`; else nothing.
  const Entry* entry(std::string_view name) const;
  // Extracts and checks one entry. Throws ZipError; the reader stays usable.
  std::string data(const Entry& entry) const;
  // Extracts one entry with the checks of data(), handing its bytes on in order, a piece at a time.
  // The CRC-32 is compared once every piece has been handed on: until read() returns, what the
  // pieces said is not vouched for. Throws ZipError, and whatever `onChunk` throws.
  void read(const Entry& entry, const ChunkHandler& onChunk) const;

  // Raw DEFLATE into exactly `expectedSize` bytes; any other count produced is inflateFailed.
  static std::string inflate(std::string_view compressed, int64_t expectedSize);
  // CRC-32/ISO-HDLC, as ZIP uses it.
  static uint32_t crc32(std::string_view bytes);

 private:
  // inflate() a piece at a time.
  static void inflateChunks(std::string_view compressed, int64_t expectedSize, const ChunkHandler& onChunk);

  std::string_view data_;
  std::vector<Entry> entries_;
};
