// FIS-B APDUs: the header with its time option and segmentation, and the payload by product.
//
// Time options follow the published APDU layout: 0 hours and minutes; 1 hours, minutes and
// seconds; 2 month, day, hours and minutes; 3 month, day, hours, minutes and seconds. The payload
// starts at the first whole byte after the header: byte 4, 5, 5 or 6, and 7, 8, 9 or 9 when
// segmented.

#include "feeds/uat/decoders/uat_uplink_decoder.h"

bool QelUatUplinkDecoder::isGlobalBlockProduct(int productId) {
  switch (productId) {
    case 63: case 64: case 70: case 71: case 84: case 90: case 91: case 103: return true;
    default: return false;
  }
}

QelFisbApdu QelUatUplinkDecoder::decodeApdu(Bytes data) {
  constexpr const char* kLabel = "APDU header";
  QelFisbApdu apdu;
  apdu.flags = int(readBits(0, 3, data, kLabel));
  apdu.productId = int(readBits(3, 11, data, kLabel));
  const bool segmented = readBits(14, 1, data, kLabel) != 0;
  apdu.timeOption = int(readBits(15, 2, data, kLabel));
  size_t bit = 17;
  const auto field = [&](unsigned width) {
    const int value = int(readBits(bit, width, data, kLabel));
    bit += width;
    return value;
  };
  const bool hasDate = apdu.timeOption == 2 || apdu.timeOption == 3;
  const bool hasSeconds = apdu.timeOption == 1 || apdu.timeOption == 3;
  if (hasDate) {
    apdu.month = field(4);
    apdu.day = field(5);
  }
  apdu.hour = field(5);
  apdu.minute = field(6);
  if (hasSeconds) apdu.second = field(6);
  if (segmented) {
    QelFisbApdu::Segment segment;
    segment.fileId = field(10);
    segment.fileLength = field(9);
    segment.apduNumber = field(9);
    apdu.segment = segment;
  }
  const size_t payloadStart = (bit + 7) / 8;
  if (payloadStart < data.size()) apdu.payload.assign(data.begin() + payloadStart, data.end());

  if (segmented) {
    apdu.content = QelFisbApdu::Segmented{};
  } else if (isTextProduct(apdu.productId)) {
    apdu.content = QelFisbApdu::Texts{decodeTextProduct(apdu.payload)};
  } else if (isTwgoProduct(apdu.productId) || isGlobalBlockProduct(apdu.productId)) {
    try {
      if (isTwgoProduct(apdu.productId))
        apdu.content = decodeTwgo(apdu.payload, apdu.productId);
      else
        apdu.content = decodeGlobalBlock(apdu.payload, apdu.productId);
    } catch (const QelFisbDecodeError& error) {
      apdu.content = QelFisbInvalid{error.description()};
    }
  } else {
    apdu.content = QelFisbApdu::Unknown{};
  }
  return apdu;
}

std::vector<std::string> QelUatUplinkDecoder::decodeTextProduct(Bytes payload) {
  const std::string text = decodeDlacText(payload, true);
  std::vector<std::string> records;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\x1e\x03", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view piece(text.data() + start, end - start);
    start = end + 1;
    // A record of nothing but blanks and line ends is no record; the others stay untrimmed.
    if (piece.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos) continue;
    records.emplace_back(piece);
  }
  return records;
}

std::vector<uint8_t> QelUatUplinkDecoder::joinSegments(const std::vector<std::vector<uint8_t>>& payloads) {
  constexpr size_t kTwgoHeader = 6;
  std::vector<uint8_t> joined;
  for (size_t i = 0; i < payloads.size(); ++i) {
    const auto& payload = payloads[i];
    if (i == 0)
      joined.insert(joined.end(), payload.begin(), payload.end());
    else if (payload.size() > kTwgoHeader)
      joined.insert(joined.end(), payload.begin() + kTwgoHeader, payload.end());
  }
  return joined;
}
