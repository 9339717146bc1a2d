/*
 * Splits an object or item report into its name, its live or killed mark and, for objects, a time,
 * then leaves the rest to decodePositionReport. Both functions set `draft.kind` before that call,
 * because the position reader looks at it to tell a named thing from a station's own report.
 */
#include "feeds/aprs/decoders/object_reader.h"

#include <algorithm>
#include <string>

#include "feeds/aprs/decoders/position_reader.h"
#include "feeds/aprs/decoders/timestamps.h"

namespace QelAprsDecoder {

void decodeObject(Bytes info, Draft& draft, const Context& context) {
  draft.kind = QelAprsPacket::Kind::object;
  // One type byte, nine name bytes, the mark and seven time bytes make 18, so the fixed indexes
  // below stay in range.
  if (info.size() < 18) {
    draft.isInvalid = true;
    return;
  }
  Bytes name = info.subspan(1, 9);
  while (!name.empty() && name.back() == ' ') name = name.first(name.size() - 1);
  if (name.empty()) {
    draft.isInvalid = true;
    return;
  }
  draft.subject = escapedText(name);
  QelStation& station = draft.station;
  station.kind = QelStation::Kind::object;
  // With another byte here isKilled stays unset and decoding goes on.
  if (info[10] == '*')
    station.isKilled = false;
  else if (info[10] == '_')
    station.isKilled = true;
  if (bytesMatch(info.subspan(11, 7), "111111z")) {
    station.objectIsPermanent = true;
  } else {
    const Timestamp stamp = parseTimestamp(info, 11, context.received);
    station.objectTimestamp = stamp.date;
    station.reportedTime = stamp.date;
    station.timeForm = stamp.form;
  }
  // The position reader leaves the subject alone.
  decodePositionReport(info, 18, draft, context, std::string_view(draft.subject));
  if (draft.kind == QelAprsPacket::Kind::weather) draft.kind = QelAprsPacket::Kind::object;
}

void decodeItem(Bytes info, size_t offset, Draft& draft, const Context& context) {
  draft.kind = QelAprsPacket::Kind::item;
  if (offset >= info.size()) {
    draft.isInvalid = true;
    return;
  }
  const size_t start = offset + 1;
  // Nine name bytes and the terminator, cut short where the packet ends.
  const size_t end = std::min(start + 10, info.size());
  std::optional<size_t> first, terminator;
  for (size_t p = start; p < end; ++p) {
    if (info[p] != '!' && info[p] != '_') continue;
    if (!first) first = p;
    // The trial parse lets a name contain "!" or "_": in "AB!DE!" before a position, the first
    // mark leaves only two bytes, so the second one ends the name.
    if (p - start >= 3 && p + 1 < info.size() && parsePosition(info, p + 1)) {
      terminator = p;
      break;
    }
  }
  // A mark directly at `start` would leave an empty name, so it is not used as the fallback.
  if (!terminator && first && *first - start >= 1) terminator = first;
  if (!terminator) {
    draft.isInvalid = true;
    return;
  }
  draft.subject = escapedText(info.subspan(start, *terminator - start));
  draft.station.kind = QelStation::Kind::item;
  draft.station.isKilled = info[*terminator] == '_';
  decodePositionReport(info, *terminator + 1, draft, context, std::string_view(draft.subject));
  if (draft.kind == QelAprsPacket::Kind::weather) draft.kind = QelAprsPacket::Kind::item;
}

}  // namespace QelAprsDecoder
