/*
 * Supplies the non-template parts behind the record templates: folding byte runs into a hash,
 * raising the wrong-type error, checking integer map keys and converting bytes to and from Base64.
 * The parsers report bad text through their return value, and the templates decide what follows:
 * the tree decoder throws, while the quick reader falls back to the full parse. Encoder and
 * decoder must keep agreeing on alphabet and padding, or written records no longer read back.
 */
#include "common/record_fields.h"

#include <charconv>

#include "common/text.h"

void QelHasher::combineBytes(std::string_view bytes) {
  // FNV-1a over the bytes, then folded in with the length so "ab"+"c" differs from "a"+"bc".
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  // Empty input still folds in a length of 0 and the starting hash, so an empty text changes the
  // state too.
  combine(bytes.size());
  combine(h);
}

namespace record_fields_detail {

// Must not return: qelDecodeJson dereferences its optionals straight after the check that calls
// this.
void throwWrongType(const char* name, const char* expected) {
  throw QelJsonDecodeError(std::string("member \"") + name + "\" is not " + expected);
}

bool parseIntKey(std::string_view text, int64_t& out) {
  const auto parsed = qelParseInt64(text);
  // A leading plus is refused because std::to_string, which writes these keys, never produces one.
  if (!parsed || text.front() == '+') return false;
  out = *parsed;
  return true;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace record_fields_detail

std::string qelBase64Encode(const std::vector<uint8_t>& bytes) {
  using record_fields_detail::kBase64Alphabet;
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += kBase64Alphabet[v >> 18];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  // One byte left over gives two characters and two signs of padding: 0x4D splits into 19 and 16,
  // written "TQ==".
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
    out += kBase64Alphabet[v >> 18];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::vector<uint8_t>> qelBase64Decode(std::string_view text) {
  using record_fields_detail::base64Value;
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding counts only in the last group; elsewhere '=' has no base64Value and fails the text.
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    if (pad == 1 && text[i + 2] == '=') return std::nullopt;  // "x=y=" is not padding
    int v[4];
    for (int k = 0; k < 4 - pad; ++k)
      if ((v[k] = base64Value(text[i + k])) < 0) return std::nullopt;
    // Padded places become zero bits, and the bytes they would fill are not output: "TQ==" gives
    // only 0x4D.
    for (int k = 4 - pad; k < 4; ++k) v[k] = 0;
    const uint32_t word = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | v[3];
    out.push_back(uint8_t(word >> 16));
    if (pad < 2) out.push_back(uint8_t(word >> 8));
    if (pad < 1) out.push_back(uint8_t(word));
  }
  return out;
}
