/*
 * Builds outgoing request lines and cuts up incoming bytes. On the way out, requestLine orders the
 * members, serialises them and passes the text through asciiJson. On the way in, LineBuffer holds
 * back an unfinished line between calls and hands on complete ones, and Envelope::decode reads the
 * common members from a parsed value.
 */
#include "receiver/receiver_admin_protocol.h"

#include <algorithm>

#include "model/records/lenient_json.h"

namespace QelReceiverAdminProtocol {

namespace {

// The code point of the UTF-8 sequence at `i`, advancing `i`; a stray byte stands for itself.
char32_t nextCodePoint(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut short by the end of the text is taken one byte at a time, which keeps the reads
  // below in range.
  if (length == 1 || i + size_t(length) > text.size()) {
    ++i;
    return lead;
  }
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t c = lead & (0x3F >> (length - 1));
  for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
  i += size_t(length);
  return c;
}

void appendEscape(std::string& out, unsigned unit) {
  static constexpr char hex[] = "0123456789abcdef";
  const char escape[6] = {'\\', 'u', hex[(unit >> 12) & 0xF], hex[(unit >> 8) & 0xF], hex[(unit >> 4) & 0xF],
                          hex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

}  // namespace

std::string asciiJson(std::string_view json) {
  if (std::all_of(json.begin(), json.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(json);
  std::string out;
  out.reserve(json.size() + 16);
  for (size_t i = 0; i < json.size();) {
    if (static_cast<unsigned char>(json[i]) < 0x80) {
      out.push_back(json[i++]);
      continue;
    }
    const char32_t c = nextCodePoint(json, i);
    if (c >= 0x10000) {
      // Code points past 0xFFFF need a surrogate pair. For U+1F600, v is 0xF600, so the high unit
      // is 0xD800 + 0x3D = 0xD83D and the low one 0xDC00 + 0x200 = 0xDE00.
      const char32_t v = c - 0x10000;
      appendEscape(out, unsigned(0xD800 + (v >> 10)));
      appendEscape(out, unsigned(0xDC00 + (v & 0x3FF)));
    } else {
      appendEscape(out, unsigned(c));
    }
  }
  return out;
}

std::string requestLine(int64_t id, std::string_view op, std::vector<QelJsonValue::Member> arguments) {
  // The caller's own "id" and "op" are removed first, since appending alone would leave duplicate
  // keys in the object.
  std::erase_if(arguments, [](const QelJsonValue::Member& m) { return m.key == "id" || m.key == "op"; });
  arguments.push_back({"id", QelJsonValue::integer(id)});
  arguments.push_back({"op", QelJsonValue::string(std::string(op))});
  std::stable_sort(arguments.begin(), arguments.end(),
                   [](const QelJsonValue::Member& a, const QelJsonValue::Member& b) { return a.key < b.key; });
  std::string line = asciiJson(QelJsonValue::object(std::move(arguments)).jsonText());
  line.push_back('\n');
  return line;
}

std::optional<Envelope> Envelope::decode(const QelJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  return Envelope{qelLenientString(value, "event"), qelLenientInt(value, "id"), qelLenientBool(value, "ok"),
                  qelLenientString(value, "error"), qelLenientString(value, "message")};
}

void LineBuffer::append(std::string_view bytes, const std::function<void(std::string_view)>& onLine) {
  buffer_.append(bytes);
  // The lines are taken off first, so a handler may clear the buffer (a closed connection).
  std::vector<std::string> lines;
  // After the loop, `start` is just past the last line feed. With "a\n\nb" buffered, "a" is handed
  // on and "b" waits for more bytes.
  size_t start = 0;
  for (size_t end; (end = buffer_.find('\n', start)) != std::string::npos; start = end + 1)
    if (end > start) lines.emplace_back(buffer_, start, end - start);
  buffer_.erase(0, start);
  // A peer that never ends a line cannot make this hold more than the cap.
  if (buffer_.size() > kMaxLineBytes) buffer_.clear();
  for (const auto& line : lines) onLine(line);
}

}  // namespace QelReceiverAdminProtocol
