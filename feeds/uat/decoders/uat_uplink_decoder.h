#pragma once
// Decodes the receiver box's UAT uplink lines ("+<864 hex digits>;rs=N;rssi=X;t=epoch;rt=N") into
// QelUatUplink: the ground station's header, its information frames and, inside them, FIS-B APDUs
// with generic text, text and graphics (TWGO) records or grid blocks, current report lists and
// TIS-B/ADS-R service status.
//
// Contract: every function is pure and may run on any thread. Nothing outside the given bytes is
// ever read: every bit field goes through readBits, which throws QelFisbDecodeError::truncated at
// the first bit past the end. A payload decoder throws QelFisbDecodeError; the uplink decoder
// catches it per frame (and the APDU decoder per payload), so a failed frame or APDU is recorded
// as QelFisbInvalid with the error's description and never fails the uplink. decodeLine never
// throws: a line that is not an uplink line gives nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "feeds/uat/decoders/fisb_decode_error.h"
#include "model/records/uat_uplink.h"

struct QelUatUplinkDecoder {
  using Bytes = std::span<const uint8_t>;

  static constexpr size_t kMessageBytes = 432;  // 8 header bytes, 424 of application data
  static constexpr size_t kHeaderBytes = 8;
  // A receiver time further than this from the local reception time is not believed.
  static constexpr double kReceiverTimeTolerance = 60;

  // The fields of one line.
  struct Line {
    std::vector<uint8_t> bytes;
    std::optional<int64_t> correctedErrors;  // "rs"
    std::optional<double> rssi;              // "rssi"
    std::optional<double> time;              // "t", seconds since 1970
    std::optional<int64_t> rawTimestamp;     // "rt"

    static std::optional<Line> parse(std::string_view line);
    friend bool operator==(const Line&, const Line&) = default;
  };

  // The whole line; `received` is when it was read. Nothing when the line is not an uplink line or
  // its message is not 432 bytes.
  static std::optional<QelUatUplink> decodeLine(std::string_view line, QelDate received);
  // Header and frames of a message of at least 8 bytes.
  static QelUatUplink decodeUplink(Bytes bytes, QelDate received);
  static QelUatUplink::Header decodeHeader(Bytes bytes);
  static QelFisbCrl decodeReportList(Bytes payload);
  static std::vector<QelFisbServiceEntry> decodeServiceStatus(Bytes payload);

  // APDUs. Throws only truncated("APDU header").
  static QelFisbApdu decodeApdu(Bytes data);
  static std::vector<std::string> decodeTextProduct(Bytes payload);
  // The payloads of one file's segments in APDU-number order, joined for decodeTwgo.
  static std::vector<uint8_t> joinSegments(const std::vector<std::vector<uint8_t>>& payloads);
  static bool isTextProduct(int productId) { return productId == 413; }
  static bool isTwgoProduct(int productId) { return productId == 8 || (productId >= 11 && productId <= 17); }
  static bool isGlobalBlockProduct(int productId);

  // Text and graphics.
  static QelFisbTwgo decodeTwgo(Bytes payload, int productId);
  static std::vector<QelFisbTextRecord> decodeTwgoTextRecord(Bytes area, int count);
  static std::vector<QelFisbGraphicRecord> decodeTwgoGraphicRecord(Bytes area, int count, int productId);
  // Reads one record time at `cursor` and moves it on; nothing for format 0.
  static std::optional<QelFisbRecordTime> decodeRecordTime(int format, size_t& cursor, Bytes bytes,
                                                           const char* label);

  // Grid blocks.
  static QelFisbBlock decodeGlobalBlock(Bytes payload, int productId);
  static std::vector<uint8_t> decodeNexradBins(Bytes payload, const char* label);
  static std::vector<uint8_t> decodeIcingBins(Bytes payload, const char* label);
  static std::vector<uint8_t> decodeTurbulenceCloudTopsBins(Bytes payload, const char* label);
  static std::vector<uint8_t> decodeLightningBins(Bytes payload, const char* label);
  static std::vector<int> decodeEmptyBlocks(Bytes payload, const char* label, const QelFisbBlock& block);

  // Bits start..start+count-1 (bit 0 the top bit of the first byte), most significant first;
  // count 0 to 63. Throws truncated(label) when a bit lies past the last byte.
  static uint64_t readBits(size_t start, unsigned count, Bytes bytes, const char* label) {
    if (count == 0) return 0;
    if (start + count > bytes.size() * 8) throw QelFisbDecodeError::truncated(label);
    uint64_t value = 0;
    size_t bit = start;
    const size_t end = start + count;
    // Whole bytes where the field allows, single bits at its ragged ends.
    while (bit < end) {
      const size_t inByte = bit % 8;
      const size_t take = std::min<size_t>(8 - inByte, end - bit);
      const unsigned byte = bytes[bit / 8];
      value = (value << take) | ((byte >> (8 - inByte - take)) & ((1u << take) - 1));
      bit += take;
    }
    return value;
  }

  // 6-bit DLAC text, four codes in three bytes. A tab code makes the next code a count of blanks;
  // end-of-text and record separators are kept only with `keepControls`.
  static std::string decodeDlacText(Bytes bytes, bool keepControls);
};
