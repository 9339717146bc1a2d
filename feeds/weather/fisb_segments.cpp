// Segmented product files: segments are collected per station, product and file until every one
// is there; the joined file is then read as a text-with-graphics payload and filed like one.

#include <utility>

#include "feeds/uat/decoders/uat_uplink_decoder.h"
#include "feeds/weather/fisb_ingest.h"

void QelFisbIngest::ingestSegment(QelFisbStore& store, const QelFisbApdu& apdu, const QelUatUplink& uplink,
                                  Changed& changed) {
  if (!apdu.segment) return;
  const int number = apdu.segment->apduNumber;
  const int length = apdu.segment->fileLength;
  // Segments are numbered from 1 to the file length. One outside that range, such as 5 of 4, would
  // count towards completion below without belonging to the file.
  if (number < 1 || length < number) return;
  const QelDate heard = uplink.received;
  const std::string key = std::to_string(uplink.header.rawPosition) + "-" + std::to_string(apdu.productId) +
                          "-" + std::to_string(apdu.segment->fileId);

  auto& pending = store.pendingSegments.edit();
  auto found = pending.find(key);
  // A different length under the same key is treated as a new file, and the segments gathered so
  // far are dropped.
  if (found == pending.end() || found->second.fileLength != length) {
    QelFisbStore::PendingFile file;
    file.productId = apdu.productId;
    file.fileLength = length;
    file.apdu = apdu;
    file.firstHeard = heard;
    found = pending.insert_or_assign(key, std::move(file)).first;
  }
  auto& file = found->second;
  // Segment 1 provides the header for the whole file; until it arrives, the segment that opened
  // the entry does.
  if (number == 1) file.apdu = apdu;
  // Filed by number, so a repeat overwrites itself: segments 1, 2 and 2 of 3 leave the size at 2
  // and the file waiting.
  file.payloads[number] = apdu.payload;
  if (int(file.payloads.size()) < length) return;

  // Moved out first because the erase destroys what `file` refers to. The entry is gone before
  // decoding, so a file that fails must be collected afresh.
  QelFisbStore::PendingFile complete = std::move(file);
  pending.erase(found);
  ++store.assembledFiles;

  std::vector<std::vector<uint8_t>> payloads;
  payloads.reserve(complete.payloads.size());
  for (auto& [n, payload] : complete.payloads) payloads.push_back(std::move(payload));
  std::vector<uint8_t> bytes = QelUatUplinkDecoder::joinSegments(payloads);

  QelFisbTwgo twgo;
  try {
    twgo = QelUatUplinkDecoder::decodeTwgo(bytes, complete.productId);
  } catch (const QelFisbDecodeError&) {
    auto& counts = store.productCounts.edit();
    if (const auto count = counts.find(complete.productId); count != counts.end()) {
      ++count->second.invalid;
      count->second.lastProblem = "A product file from " + std::to_string(length) + " segments didn't decode";
    }
    return;
  }

  QelFisbApdu fileApdu = std::move(complete.apdu);
  fileApdu.segment.reset();
  // The size is needed for ingestTwgo and must be read before the bytes are moved away.
  const auto byteCount = int64_t(bytes.size());
  fileApdu.payload = std::move(bytes);
  fileApdu.content = twgo;
  const QelDate productTime = apduProductTime(fileApdu, heard);
  ingestTwgo(store, twgo, fileApdu, productTime, uplink, byteCount, length, changed);
}
