// The JSON writer: compact text into one growing string; strings are copied in runs and only the
// bytes that need an escape are looked at one by one.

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

void QelJsonValue::appendJsonText(std::string& out) const {
  switch (kind()) {
    case Kind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& member : members()) {
        if (!first) out.push_back(',');
        first = false;
        json_writer_detail::appendQuoted(out, member.key);
        out.push_back(':');
        member.value.appendJsonText(out);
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
        element.appendJsonText(out);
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
