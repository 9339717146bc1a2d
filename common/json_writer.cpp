// The JSON writer: compact text into one string sized before the first byte is written; strings
// are copied in runs and only the bytes that need an escape are looked at one by one.

#include <algorithm>

#include "common/json_scan.h"
#include "common/json_value.h"

namespace json_writer_detail {

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  const char* p = text.data();
  const char* end = p + text.size();
  for (;;) {
    const char* stop = json_scan::findSpecial<false>(p, end);
    out.append(p, static_cast<size_t>(stop - p));
    if (stop == end) break;
    const auto c = static_cast<unsigned char>(*stop);
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\r': out.append("\\r", 2); break;
      case '\t': out.append("\\t", 2); break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escape, sizeof escape);
        break;
      }
    }
    p = stop + 1;
  }
  out.push_back('"');
}

}  // namespace json_writer_detail

void qelJsonAppendQuoted(std::string& out, std::string_view text) {
  json_writer_detail::appendQuoted(out, text);
}

bool qelJsonIsValidUtf8(std::string_view text) noexcept { return json_scan::isValidUtf8(text); }

namespace json_writer_detail {

// Room for `needed` more bytes, made once and growing at least geometrically, so that a caller
// appending many small values to one buffer never pays for a reallocation per value.
void makeRoom(std::string& out, size_t needed) {
  const size_t wanted = out.size() + needed;
  if (wanted > out.capacity()) out.reserve(std::max(wanted, 2 * out.capacity()));
}

}  // namespace json_writer_detail

void QelJsonValue::appendJsonText(std::string& out) const {
  // A large document grown from nothing by doubling spends more time moving and faulting in
  // fresh memory than writing; the size kept by the container is exact unless a string needs
  // escapes (then the text grows once more).
  if (hasNode() && (kind() == Kind::object || kind() == Kind::array))
    json_writer_detail::makeRoom(out, jsonTextSizeWithoutEscapes());
  writeJsonText(out);
}

void QelJsonValue::writeJsonText(std::string& out) const {
  switch (kind()) {
    case Kind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& member : members()) {
        if (!first) out.push_back(',');
        first = false;
        json_writer_detail::appendQuoted(out, member.key);
        out.push_back(':');
        member.value.writeJsonText(out);
      }
      out.push_back('}');
      break;
    }
    case Kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : elements()) {
        if (!first) out.push_back(',');
        first = false;
        element.writeJsonText(out);
      }
      out.push_back(']');
      break;
    }
    case Kind::string:
      json_writer_detail::appendQuoted(out, text());
      break;
    case Kind::number:
      out.append(text());
      break;
    case Kind::boolean:
      out.append(bytes_[0] ? "true" : "false");
      break;
    case Kind::null:
      out.append("null", 4);
      break;
  }
}

std::string QelJsonValue::jsonText() const {
  std::string out;
  appendJsonText(out);
  return out;
}
