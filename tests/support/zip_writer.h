#pragma once
// A ZIP writer for tests and benchmarks (raw DEFLATE through zlib). Well-formed by default; every
// field a reader trusts can be made to lie, so tests can build the damaged and hostile archives
// that ordinary tools refuse to write (wrong sizes, counts and CRCs, ZIP64 records, encrypted
// flags, unknown methods, shared data).
//
//   QelZipWriter zip;
//   zip.add("routes.txt", "route_id\nR1\n");
//   zip.add("x.bin", "abc", {.method = 0, .crc = 0});
//   const std::string archive = zip.finish();

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QelZipWriter {
 public:
  struct Entry {
    int method = 8;  // 0 stored, 8 deflated, anything else written as it is (stored bytes)
    uint16_t flags = 0;
    // Overrides of what the central directory says.
    std::optional<uint32_t> crc{};
    std::optional<uint64_t> compressedSize{};
    std::optional<uint64_t> uncompressedSize{};
    std::optional<uint64_t> localHeaderOffset{};
    // The sizes and offset as 0xFFFFFFFF in the directory, their values in a ZIP64 extra block.
    bool zip64 = false;
    // Entry data written in place of the compressed content.
    std::optional<std::string> rawData{};
    // Written in the directory only: no local header, no data (use with localHeaderOffset).
    bool directoryOnly = false;
    // The DEFLATE level (lower is faster, for large generated tables).
    int level = 9;
  };

  struct End {
    std::string comment{};
    // Bytes after the end record (a comment the record's length field does not announce).
    std::string trailing{};
    std::optional<uint64_t> total{};
    std::optional<uint64_t> directoryOffset{};
    std::optional<uint64_t> directorySize{};
    // A ZIP64 end record and locator, and the classic record's fields at their maximum.
    bool zip64 = false;
  };

  static std::string deflateRaw(std::string_view bytes, int level = 9) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
  }

  static uint32_t crc(std::string_view bytes) {
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
  }

  // Appends one entry; returns its local header's offset.
  uint64_t add(std::string name, std::string_view content) { return add(std::move(name), content, Entry{}); }
  uint64_t add(std::string name, std::string_view content, Entry entry) {
    Record record;
    record.name = std::move(name);
    record.entry = entry;
    const std::string data =
        entry.rawData ? *entry.rawData : entry.method == 8 ? deflateRaw(content, entry.level) : std::string(content);
    record.crc = entry.crc.value_or(crc(content));
    record.compressed = entry.compressedSize.value_or(data.size());
    record.uncompressed = entry.uncompressedSize.value_or(content.size());
    record.offset = entry.localHeaderOffset.value_or(bytes_.size());
    if (!entry.directoryOnly) {
      u32(bytes_, 0x04034B50);
      u16(bytes_, 20);
      u16(bytes_, entry.flags);
      u16(bytes_, uint16_t(entry.method));
      u32(bytes_, 0);  // time and date
      u32(bytes_, record.crc);
      u32(bytes_, uint32_t(record.compressed));
      u32(bytes_, uint32_t(record.uncompressed));
      u16(bytes_, uint16_t(record.name.size()));
      u16(bytes_, 0);
      bytes_ += record.name;
      bytes_ += data;
    }
    records_.push_back(record);
    return record.offset;
  }

  // Bytes between entries (or before the first).
  void raw(std::string_view bytes) { bytes_ += bytes; }
  size_t size() const { return bytes_.size(); }

  std::string finish() const { return finish(End{}); }
  std::string finish(const End& end) const {
    std::string out = bytes_;
    const uint64_t directoryStart = out.size();
    for (const auto& r : records_) {
      std::string extra;
      if (r.entry.zip64) {
        std::string values;
        u64(values, r.uncompressed);
        u64(values, r.compressed);
        u64(values, r.offset);
        u16(extra, 0x0001);
        u16(extra, uint16_t(values.size()));
        extra += values;
      }
      u32(out, 0x02014B50);
      u16(out, 20);
      u16(out, 20);
      u16(out, r.entry.flags);
      u16(out, uint16_t(r.entry.method));
      u32(out, 0);
      u32(out, r.crc);
      u32(out, r.entry.zip64 ? 0xFFFFFFFF : uint32_t(r.compressed));
      u32(out, r.entry.zip64 ? 0xFFFFFFFF : uint32_t(r.uncompressed));
      u16(out, uint16_t(r.name.size()));
      u16(out, uint16_t(extra.size()));
      u16(out, 0);  // comment
      u16(out, 0);  // disk
      u16(out, 0);  // internal attributes
      u32(out, 0);  // external attributes
      u32(out, r.entry.zip64 ? 0xFFFFFFFF : uint32_t(r.offset));
      out += r.name;
      out += extra;
    }
    const uint64_t directorySize = end.directorySize.value_or(out.size() - directoryStart);
    const uint64_t directoryOffset = end.directoryOffset.value_or(directoryStart);
    const uint64_t total = end.total.value_or(records_.size());
    if (end.zip64) {
      const uint64_t zip64End = out.size();
      u32(out, 0x06064B50);
      u64(out, 44);
      u16(out, 45);
      u16(out, 45);
      u32(out, 0);
      u32(out, 0);
      u64(out, total);
      u64(out, total);
      u64(out, directorySize);
      u64(out, directoryOffset);
      u32(out, 0x07064B50);
      u32(out, 0);
      u64(out, zip64End);
      u32(out, 1);
    }
    u32(out, 0x06054B50);
    u16(out, 0);
    u16(out, 0);
    u16(out, end.zip64 ? 0xFFFF : uint16_t(total));
    u16(out, end.zip64 ? 0xFFFF : uint16_t(total));
    u32(out, end.zip64 ? 0xFFFFFFFF : uint32_t(directorySize));
    u32(out, end.zip64 ? 0xFFFFFFFF : uint32_t(directoryOffset));
    u16(out, uint16_t(end.comment.size()));
    out += end.comment;
    out += end.trailing;
    return out;
  }

  static void u16(std::string& out, uint16_t v) {
    out.push_back(char(v));
    out.push_back(char(v >> 8));
  }
  static void u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
  }
  static void u64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(char(v >> (8 * i)));
  }

 private:
  struct Record {
    std::string name;
    Entry entry;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    uint64_t offset = 0;
  };

  std::string bytes_;
  std::vector<Record> records_;
};
