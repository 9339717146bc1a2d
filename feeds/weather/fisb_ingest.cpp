/*
 * Files uplinks into the store, with ingest() as the entry point. It updates the station first,
 * then passes each frame on by its content type; ingestApdu() counts the APDU and sends its
 * content to the text, graphics, grid or segment step. The text, graphics and segment steps share
 * one list of changed products, which ingest() finally reduces to the last version of each
 * identifier. The last two functions help with this: one settles product times, the other tidies
 * text.
 */
#include "feeds/weather/fisb_ingest.h"

#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

#include "feeds/uat/decoders/fisb_text_decoder.h"

QelFisbIngest::Changed QelFisbIngest::ingest(QelFisbStore& store, const QelUatUplink& uplink) {
  ++store.uplinkCount;
  store.lastUplink = uplink.received;
  ++store.revision;
  recordStation(store, uplink);
  // Such an uplink still counts in the totals and in its station's statistics, as a test uplink,
  // but its frames are not read.
  if (!uplink.header.appDataValid) return {};

  Changed changed;
  const uint64_t station = uplink.header.rawPosition;
  for (const auto& frame : uplink.frames) {
    ++store.frameCounts.edit()[frame.type];
    // Content of a type not named here adds to the frame count above and does nothing else.
    std::visit(
        [&](const auto& content) {
          using T = std::decay_t<decltype(content)>;
          if constexpr (std::is_same_v<T, QelFisbApdu>) {
            ingestApdu(store, content, uplink, changed);
          } else if constexpr (std::is_same_v<T, QelFisbCrl>) {
            // One list is kept per station and product, so a newer one replaces it: station 5 and
            // product 8 share the key "5-8".
            std::string id = std::to_string(station) + "-" + std::to_string(content.productId);
            auto& lists = store.reportLists.edit();
            lists.insert_or_assign(id, QelFisbReportList{id, station, content, uplink.received});
          } else if constexpr (std::is_same_v<T, QelUatFrame::ServiceStatus>) {
            // Leaves the lambda for this frame only, before the lookup below would create an empty
            // entry for the station. Aircraft missing from a later frame stay listed, since
            // entries are merged by address.
            if (content.entries.empty()) return;
            auto& aircraft = store.serviceStatus.edit()[station];
            for (const auto& entry : content.entries)
              aircraft.insert_or_assign(entry.address, QelFisbServiceAircraft{entry, uplink.received});
          }
        },
        frame.content);
  }
  if (changed.size() < 2) return changed;

  // Every identifier once, in its last version, where that version came.
  std::unordered_set<std::string> seen;
  Changed reduced;
  // Walking backwards meets the last version of an identifier first. With A1, B1, A2 the list
  // becomes A2, B1, and the reversal below gives B1, A2. The id is copied into seen before the
  // product is moved away.
  for (auto product = changed.rbegin(); product != changed.rend(); ++product)
    if (seen.insert(product->id).second) reduced.push_back(std::move(*product));
  return Changed(std::make_move_iterator(reduced.rbegin()), std::make_move_iterator(reduced.rend()));
}

// Keeps one record per raw position. The header and last-heard time follow the latest uplink,
// while the counters add up; one uplink can raise several of them, such as the empty and the
// truncated count.
void QelFisbIngest::recordStation(QelFisbStore& store, const QelUatUplink& uplink) {
  const uint64_t key = uplink.header.rawPosition;
  const QelDate heard = uplink.received;
  auto& stations = store.stations.edit();
  auto found = stations.find(key);
  if (found == stations.end()) {
    QelFisbStation station;
    station.id = key;
    station.firstHeard = station.lastHeard = heard;
    found = stations.emplace(key, std::move(station)).first;
  }
  auto& station = found->second;
  station.header = uplink.header;
  station.lastHeard = heard;
  ++station.uplinks;
  if (uplink.frames.empty()) ++station.emptyUplinks;
  if (!uplink.header.appDataValid) ++station.testUplinks;
  if (uplink.isTruncated) ++station.truncatedUplinks;
  // Zero corrected errors are treated like a missing value, so correctedUplinks counts only
  // uplinks that needed correction.
  if (uplink.correctedErrors && *uplink.correctedErrors >= 1) {
    station.correctedErrors += *uplink.correctedErrors;
    ++station.correctedUplinks;
  }
  // An uplink without a signal strength keeps the last known one.
  if (uplink.rssi) station.rssi = uplink.rssi;
  station.slotIds.insert(uplink.header.slotId);
  station.dataChannels.insert(QelFisbStation::dataChannel(uplink.header.slotId, heard));
  // Drops times that are kRecentSeconds old or older; one exactly that old goes too. The current
  // time is added afterwards, so the list is never empty here.
  std::erase_if(station.recent, [&](QelDate t) { return !(heard - t < QelFisbStation::kRecentSeconds); });
  station.recent.push_back(heard);
  station.bytesUsed = uplink.bytesUsed;
}

// Statistics are updated for every APDU, including those with invalid content, before the content
// is filed.
void QelFisbIngest::ingestApdu(QelFisbStore& store, const QelFisbApdu& apdu, const QelUatUplink& uplink,
                               Changed& changed) {
  const QelDate productTime = apduProductTime(apdu, uplink.received);
  auto& counts = store.productCounts.edit();
  auto found = counts.find(apdu.productId);
  if (found == counts.end()) {
    QelFisbProductCount count;
    count.productId = apdu.productId;
    found = counts.emplace(apdu.productId, count).first;
  }
  auto& count = found->second;
  const auto bytes = int64_t(apdu.payload.size());
  ++count.count;
  count.bytes += bytes;
  count.lastBytes = bytes;
  count.lastHeard = uplink.received;
  count.lastProductTime = productTime;
  count.lastStation = uplink.header.rawPosition;
  if (apdu.segment) ++count.segments;
  if (const auto* invalid = std::get_if<QelFisbInvalid>(&apdu.content)) {
    ++count.invalid;
    // Not cleared by later valid APDUs, so it holds the latest problem and not the present state.
    count.lastProblem = invalid->description;
  }

  // Invalid content matches no branch; it has already been counted above.
  std::visit(
      [&](const auto& content) {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, QelFisbApdu::Texts>) {
          for (const auto& record : content.records)
            ingestText(store, record, apdu, productTime, uplink, changed);
        } else if constexpr (std::is_same_v<T, QelFisbTwgo>) {
          // No segment count is given because this payload arrived whole, and bytes is the size of
          // this APDU alone.
          ingestTwgo(store, content, apdu, productTime, uplink, bytes, std::nullopt, changed);
        } else if constexpr (std::is_same_v<T, QelFisbBlock>) {
          ingestGridBlock(store, content, productTime, uplink);
        } else if constexpr (std::is_same_v<T, QelFisbApdu::Segmented>) {
          // No product time is passed on; the segment step gets the whole APDU and the uplink
          // instead.
          ingestSegment(store, apdu, uplink, changed);
        }
      },
      apdu.content);
}

// Each fallback uses less of the header. A December date heard in early January resolves to the
// year before, as the nearest one. An impossible date such as 30 February fails the first step and
// is placed by hour and minute alone.
QelDate QelFisbIngest::apduProductTime(const QelFisbApdu& apdu, QelDate heard) {
  if (apdu.month && apdu.day)
    if (const auto dated = QelFisbTextDecoder::nearestDate(
            QelFisbRecordTime{apdu.month, apdu.day, apdu.hour, apdu.minute}, heard))
      return *dated;
  if (const auto timed =
          QelFisbTextDecoder::nearestDate(QelFisbRecordTime{std::nullopt, std::nullopt, apdu.hour, apdu.minute}, heard))
    return *timed;
  return heard;
}

// Works in two passes: the first copies the text line by line without trailing blanks, the second
// cuts line breaks off both ends. "A  \nB \n\n" first becomes "A\nB\n\n" and then "A\nB". Blank
// lines inside the text stay.
std::string QelFisbIngest::cleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    out += piece;
    // The last piece has no line feed after it, so the loop ends before adding one. A text ending
    // in a line feed yields an empty last piece.
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  // Line breaks off both ends: LF, VT, FF, CR, and the UTF-8 forms of NEL, LS and PS.
  const auto breakAt = [&](size_t at, bool front) -> size_t {
    const auto c = static_cast<unsigned char>(out[at]);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
    if (front) {
      // The size checks keep a sequence cut off at the end of the text from being read past its
      // last byte.
      if (c == 0xC2 && at + 1 < out.size() && static_cast<unsigned char>(out[at + 1]) == 0x85) return 2;
      if (c == 0xE2 && at + 2 < out.size() && static_cast<unsigned char>(out[at + 1]) == 0x80 &&
          (static_cast<unsigned char>(out[at + 2]) == 0xA8 || static_cast<unsigned char>(out[at + 2]) == 0xA9))
        return 3;
    }
    return 0;
  };
  size_t first = 0;
  while (first < out.size()) {
    const size_t n = breakAt(first, true);
    if (n == 0) break;
    first += n;
  }
  size_t last = out.size();
  // Multi-byte breaks are recognised from their last byte backwards, and the bytes before it must
  // match too: C2 85 is removed, but a letter encoded as C3 85 stays. The length checks stop the
  // scan from reaching into what the front pass has cut.
  while (last > first) {
    const auto c = static_cast<unsigned char>(out[last - 1]);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      --last;
    } else if (c == 0x85 && last - first >= 2 && static_cast<unsigned char>(out[last - 2]) == 0xC2) {
      last -= 2;
    } else if ((c == 0xA8 || c == 0xA9) && last - first >= 3 && static_cast<unsigned char>(out[last - 2]) == 0x80 &&
               static_cast<unsigned char>(out[last - 3]) == 0xE2) {
      last -= 3;
    } else {
      break;
    }
  }
  // For a text of nothing but line breaks, first has reached the end and equals last, which gives
  // an empty string.
  return out.substr(first, last - first);
}
