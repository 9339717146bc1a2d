/*
 * Flattens a decoder's JSON into labelled rows for the fields that no other section shows.
 * decoderFieldRows has jsonLeaves walk the tree into pairs of path and value, drops the paths
 * found in the caller's set of known fields, and turns the rest into a label and a value text. The
 * known sets match whole paths from the root, so their entries must be spelled just as the walk
 * builds them.
 */
#include "texts/decoder_field_rows.h"

#include <unordered_set>

#include "common/json_written_text.h"
#include "common/text.h"

namespace decoder_field_rows_detail {

// Walks depth first with one shared path, which each level restores before it returns. Empty
// objects, empty arrays and arrays of plain values are leaves: {"a":{"b":1},"c":[]} gives a, b
// with 1, and c with the empty array.
void collect(const QelJsonValue& value, QelJsonPath& path, std::vector<std::pair<QelJsonPath, QelJsonValue>>& out) {
  if (value.isObject() && !value.members().empty()) {
    for (const auto& member : value.members()) {
      path.push_back(member.key);
      collect(member.value, path, out);
      path.pop_back();
    }
    return;
  }
  bool nested = false;
  // One nested element is enough to split the whole array, plain values included: [1,{"x":2}]
  // under "tags" gives "tags[1]" and "tags[2]", "x".
  for (const auto& element : value.elements()) nested = nested || element.isObject() || element.isArray();
  if (value.isArray() && nested) {
    // The element is named by its parent's component with its position: "tags[2]".
    const bool atTop = path.empty();
    // A copy, because the loop overwrites the last component. At the top there is none, so an
    // empty one is added and the elements are named "[1]", "[2]".
    const std::string parent = atTop ? std::string() : path.back();
    if (atTop) path.emplace_back();
    for (size_t i = 0; i < value.elements().size(); ++i) {
      path.back() = parent + "[" + std::to_string(i + 1) + "]";
      collect(value.elements()[i], path, out);
    }
    // Leaves the path as it was, since the caller goes on using it for the next member.
    if (atTop) path.pop_back();
    else path.back() = parent;
    return;
  }
  out.emplace_back(path, value);
}

}  // namespace decoder_field_rows_detail

const std::set<QelJsonPath>& acarsdecKnownFields() {
  // Built once, on the first call; the language makes that initialization safe across threads. Add
  // a path here when another section starts to show its field, or it appears twice.
  static const std::set<QelJsonPath> known = [] {
    std::set<QelJsonPath> paths;
    for (const char* key : {"timestamp", "station_id", "channel", "freq", "level", "noise", "error", "mode",
                            "label", "block_id", "ack", "tail", "flight", "msgno", "text", "end", "depa", "dsta",
                            "eta", "gtout", "gtin", "wloff", "wlin", "sublabel", "mfi", "assstat"})
      paths.insert({key});
    paths.insert({"app", "name"});
    paths.insert({"app", "ver"});
    return paths;
  }();
  return known;
}

const std::set<QelJsonPath>& dumpvdl2KnownFields() {
  // Paths start with "vdl2" because the comparison is made before decoderFieldLabel shortens them.
  static const std::set<QelJsonPath> known = [] {
    std::set<QelJsonPath> paths;
    for (const char* key : {"station", "freq", "burst_len_octets", "hdr_bits_fixed", "octets_corrected_by_fec",
                            "idx", "sig_level", "noise_level", "freq_skew"})
      paths.insert({"vdl2", key});
    paths.insert({"vdl2", "app", "name"});
    paths.insert({"vdl2", "app", "ver"});
    paths.insert({"vdl2", "t", "sec"});
    paths.insert({"vdl2", "t", "usec"});
    for (const char* key : {"cr", "frame_type", "cmd", "pf", "rseq", "sseq", "poll"})
      paths.insert({"vdl2", "avlc", key});
    for (const char* key : {"addr", "type", "status"}) paths.insert({"vdl2", "avlc", "src", key});
    for (const char* key : {"addr", "type"}) paths.insert({"vdl2", "avlc", "dst", key});
    for (const char* key : {"err", "crc_ok", "more", "reg", "mode", "label", "blk_id", "ack", "flight", "msg_num",
                            "msg_num_seq", "sublabel", "mfi", "msg_text"})
      paths.insert({"vdl2", "avlc", "acars", key});
    return paths;
  }();
  return known;
}

std::vector<std::pair<QelJsonPath, QelJsonValue>> jsonLeaves(const QelJsonValue& value, const QelJsonPath& path) {
  std::vector<std::pair<QelJsonPath, QelJsonValue>> out;
  // The walk edits its path, so it gets a copy; every result starts with the given `path`.
  QelJsonPath working = path;
  decoder_field_rows_detail::collect(value, working, out);
  return out;
}

std::string decoderFieldLabel(const QelJsonPath& path) {
  size_t first = 0;
  // Drops only the leading wrapper names and keeps at least one component: vdl2, avlc, acars, mode
  // becomes "mode", while vdl2, avlc becomes "avlc".
  while (path.size() - first >= 2 && (path[first] == "libacars" || path[first] == "vdl2" ||
                                      path[first] == "avlc" || path[first] == "acars"))
    ++first;
  return qelJoined(QelJsonPath(path.begin() + static_cast<std::ptrdiff_t>(first), path.end()), " \xE2\x86\x92 ");
}

std::string decoderFieldValueText(const QelJsonValue& value) {
  // Checked before the kinds, or the bytes would be listed as separate array elements.
  if (value.isByteArray()) {
    const size_t count = value.elements().size();
    std::string out = value.bytesHex().value_or("") + " (" + std::to_string(count) + " octet" + (count == 1 ? "" : "s") + ")";
    if (const auto ascii = value.bytesText()) {
      out += " \xC2\xB7 \"";
      for (const char c : *ascii) {
        // A line feed is shown as a return symbol, which keeps the value on one line.
        if (c == '\n') out += "\xE2\x8F\x8E";
        else out += c;
      }
      out += "\"";
    }
    return out;
  }
  switch (value.kind()) {
    case QelJsonValue::Kind::object:
      // jsonLeaves passes on only empty objects; the JSON text serves direct callers.
      return value.members().empty() ? "(empty)" : value.jsonText();
    case QelJsonValue::Kind::array: {
      if (value.elements().empty()) return "(none)";
      std::vector<std::string> parts;
      for (const auto& element : value.elements()) parts.push_back(qelJsonWrittenText(element));
      return qelJoined(parts, ", ");
    }
    case QelJsonValue::Kind::string:
      return value.text().empty() ? "(empty)" : std::string(value.text());
    default:
      return qelJsonWrittenText(value);
  }
}

std::vector<QelDetailRow> decoderFieldRows(const QelJsonValue& json, const std::set<QelJsonPath>& knownFields) {
  std::vector<QelDetailRow> rows;
  std::unordered_set<std::string> used;
  for (const auto& [path, value] : jsonLeaves(json)) {
    if (knownFields.contains(path)) continue;
    const std::string base = decoderFieldLabel(path);
    std::string label = base;
    // Shortened paths can collide: vdl2, x and vdl2, avlc, x both become "x", so the second is
    // labelled "x (2)".
    for (int n = 2; used.contains(label); ++n) label = base + " (" + std::to_string(n) + ")";
    used.insert(label);
    rows.push_back({std::move(label), decoderFieldValueText(value)});
  }
  return rows;
}
