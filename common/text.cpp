/*
 * Trims, parses, encodes, decodes, case-maps and splits UTF-8 text, working on bytes where that
 * suffices and calling ICU for character properties, full case mappings and cluster boundaries.
 * qelNextCodePoint is the lenient decoder under simple upper-casing, white-space trimming and the
 * fallback cluster cutting; qelIsUtf8 is the strict check, and refuses overlong forms and
 * surrogates that the decoder lets through. Functions that return views point into the caller's
 * text, which must outlive them. The one thing kept between calls is the C locale object.
 */
#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace text_detail {

// Length of the space separator or tab that starts at `at`, or 0.
size_t leadingSpaceLength(std::string_view s, size_t at) {
  // Reads past the end give 0, which matches none of the bytes tested below, so a sequence cut off
  // by the end of the text needs no bounds checks.
  const auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const unsigned c0 = b(at);
  if (c0 == 0x20 || c0 == 0x09) return 1;
  if (c0 == 0xC2 && b(at + 1) == 0xA0) return 2;                       // U+00A0
  if (c0 == 0xE1 && b(at + 1) == 0x9A && b(at + 2) == 0x80) return 3;  // U+1680
  if (c0 == 0xE2) {
    const unsigned c1 = b(at + 1), c2 = b(at + 2);
    if (c1 == 0x80 && c2 >= 0x80 && c2 <= 0x8A) return 3;  // U+2000..U+200A
    if (c1 == 0x80 && c2 == 0xAF) return 3;                // U+202F
    if (c1 == 0x81 && c2 == 0x9F) return 3;                // U+205F
  }
  if (c0 == 0xE3 && b(at + 1) == 0x80 && b(at + 2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the space separator or tab that ends just before `end`, or 0.
size_t trailingSpaceLength(std::string_view s, size_t end) {
  // A candidate counts when the space found at `end - len` is exactly `len` bytes long, so it
  // stops at `end`. For a tail of E2 80 83, lengths 1 and 2 start on continuation bytes and give
  // 0; length 3 matches.
  for (size_t len : {size_t(1), size_t(2), size_t(3)}) {
    if (end < len) break;
    if (leadingSpaceLength(s, end - len) == len) return len;
  }
  return 0;
}

locale_t cLocale() {
  // Built on first use, which the language makes thread-safe, and kept for the life of the
  // process. Parsing with it keeps "." as the decimal point whatever setlocale has chosen.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace text_detail

using namespace text_detail;

std::string_view qelTrimSpacesAndTabs(std::string_view text) {
  size_t begin = 0;
  while (size_t n = leadingSpaceLength(text, begin)) begin += n;
  size_t end = text.size();
  // A text of nothing but spaces was used up by the loop above, so `begin` already equals `end`
  // and the result is an empty view.
  while (end > begin) {
    const size_t n = trailingSpaceLength(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::optional<double> qelParseDouble(std::string_view text, QelNumberRule rule) {
  if (text.empty()) return std::nullopt;
  // strtod_l skips leading white space itself and would still report a full read, so " 1" has to
  // be refused before the call.
  switch (text.front()) {
    case '\0': case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
      return std::nullopt;
    default:
      break;
  }
  // strtod_l needs a terminating NUL, which a string_view does not promise. Up to 63 bytes are
  // copied to the stack with room for the NUL; longer texts go to the heap.
  char small[64];
  std::string large;
  const char* begin;
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
    begin = small;
  } else {
    large.assign(text);
    begin = large.c_str();
  }
  char* end = nullptr;
  const double value = strtod_l(begin, &end, cLocale());
  if (end != begin + text.size()) return std::nullopt;  // partial read, or an inner NUL
  // An overflowing text such as "1e999" reads as infinity, so this refuses it as well as a
  // spelled-out "inf" or "nan".
  if (rule == QelNumberRule::finiteOnly && !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int64_t> qelParseInt64(std::string_view text) {
  // std::from_chars takes a minus but no plus, so the plus is removed here. Without the inner test
  // "+-5" would then read as -5; "++5" fails in from_chars.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out-of-range values set `ec`, and trailing characters leave `ptr` short of the end: "12a"
  // stops after "12". A lone "+" is empty by now and is refused.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<int64_t> qelExactInt64(double value) {
  // 2^63 is exactly representable; everything strictly inside (-2^63, 2^63) converts safely.
  constexpr double limit = 9223372036854775808.0;
  // The bounds are uneven because -2^63 fits an int64_t and 2^63 is one past its maximum. The
  // tests must precede the cast, which is undefined for NaN and out-of-range values.
  if (!std::isfinite(value) || value != std::trunc(value) || value >= limit || value < -limit)
    return std::nullopt;
  return static_cast<int64_t>(value);
}

std::string qelAsciiUpper(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte sequences fall outside 'a'..'z' whether char is signed or not, and no
  // locale is consulted.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string qelAsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string qelJoined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Goes by index, not by whether `out` is empty, so an empty first part still gets its
    // separator: {"", "a"} with "," gives ",a".
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Picks the shortest form by range, then puts six bits in each continuation byte: U+20AC becomes
// E2 82 AC. A refused value leaves `out` untouched, since both refusals come before any append.
bool qelAppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    return false;
  }
  return true;
}

std::string qelJoinedNonEmpty(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // Goes by what has been written, not by index, so skipped leading parts leave no separator:
    // {"", "a", "", "b"} with ", " gives "a, b".
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string_view qelUtf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // `text[end]` is the first byte dropped, and is in bounds because the text is longer than
  // `maxBytes`. For 61 C3 A9 cut to 2, it is the continuation byte A9, so the cut moves back to 1
  // and keeps "a".
  size_t end = maxBytes;
  // Back off over continuation bytes to the start of the sequence that would be split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void qelAppendUtf8Prefix(std::string& out, std::string_view text, size_t maxBytes) {
  const std::string_view kept = qelUtf8Prefix(text, maxBytes);
  out.append(kept);
  // The ellipsis comes on top of the limit, so up to `maxBytes` + 3 bytes may be appended.
  if (kept.size() < text.size()) out.append("\xE2\x80\xA6");
}

char32_t qelNextCodePoint(std::string_view text, size_t& i) {
  // At least one byte is consumed whatever it holds, so loops that call this until the end of the
  // text terminate.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three continuation
  // bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = U+00E9.
  char32_t c = lead & (0x3F >> extra);
  for (; extra > 0; --extra) {
    // The byte that breaks the sequence is left unread and starts the next code point: E2 41 reads
    // as U+FFFD, then "A".
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are returned as computed, so callers test
  // the range before handing the value to ICU.
  return c;
}

bool qelIsUtf8(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Table 3-7 of the Unicode standard: the second byte's range depends on the lead.
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
      // surrogate. The F0 and F4 limits below likewise shut out overlong forms and values past
      // U+10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The length test must come first, as it keeps the reads of the following bytes inside the
    // text.
    if (text.size() - i < length || byte(i + 1) < low || byte(i + 1) > high) return false;
    for (size_t k = 2; k < length; ++k)
      if ((byte(i + k) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

bool qelIsUnicodeLetter(char32_t c) { return c <= 0x10FFFF && u_isalpha(UChar32(c)); }

bool qelIsUnicodeNumber(char32_t c) {
  // Tests the category's bit against all the number categories, so "½" and "Ⅷ" count as well as
  // digits.
  return c <= 0x10FFFF && (U_GET_GC_MASK(UChar32(c)) & U_GC_N_MASK) != 0;
}

bool qelIsUnicodeLowercase(char32_t c) { return c <= 0x10FFFF && u_isULowercase(UChar32(c)); }

std::string qelUnicodeUpper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += (byte >= 'a' && byte <= 'z') ? char(byte - 'a' + 'A') : char(byte);
      ++i;
      continue;
    }
    const char32_t c = qelNextCodePoint(text, i);
    // A malformed sequence comes out as U+FFFD. A decoded surrogate or value past U+10FFFF adds
    // nothing, because qelAppendUtf8 refuses it.
    qelAppendUtf8(out, c <= 0x10FFFF ? char32_t(u_toupper(UChar32(c))) : c);
  }
  return out;
}

std::optional<std::string> qelFullCaseMapped(std::string_view text, QelFullCaseMapping mapping) {
  // A full mapping lengthens a text three times at most ("ΐ" → three code points).
  if (text.size() > size_t(INT32_MAX / 3)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::u16string wide(text.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
  int32_t wideLength = 0;
  u_strFromUTF8(wide.data(), int32_t(wide.size()), &wideLength, text.data(), int32_t(text.size()), &status);
  // Malformed UTF-8 ends here. ASCII text fills `wide` exactly, leaving no room for a terminator,
  // but ICU reports that as a warning, which U_FAILURE does not count.
  if (U_FAILURE(status)) return std::nullopt;
  std::u16string mapped(size_t(wideLength) * 3, u'\0');
  // The empty locale name selects ICU's root rules, so "i" maps to "I" even where the system
  // language is Turkish.
  const int32_t mappedLength =
      mapping == QelFullCaseMapping::upper
          ? u_strToUpper(mapped.data(), int32_t(mapped.size()), wide.data(), wideLength, "", &status)
          : u_strFoldCase(mapped.data(), int32_t(mapped.size()), wide.data(), wideLength, U_FOLD_CASE_DEFAULT,
                          &status);
  if (U_FAILURE(status)) return std::nullopt;
  // A UTF-16 unit needs at most three bytes in UTF-8; a surrogate pair takes four for its two
  // units. The final resize cuts the buffer to what was written.
  std::string out(size_t(mappedLength) * 3, '\0');
  int32_t outLength = 0;
  u_strToUTF8(out.data(), int32_t(out.size()), &outLength, mapped.data(), mappedLength, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(size_t(outLength));
  return out;
}

std::string qelCapitalizedFirst(std::string_view text) {
  if (text.empty()) return {};
  const auto first = static_cast<unsigned char>(text[0]);
  // An ASCII letter that no combining mark follows: the common case, without ICU.
  if (first < 0x80 && (text.size() == 1 || static_cast<unsigned char>(text[1]) < 0x80)) {
    std::string out(text);
    if (first >= 'a' && first <= 'z') out[0] = char(first - 'a' + 'A');
    return out;
  }
  // A character longer than this is no label's; the rest of it is kept as it is.
  const std::string_view head = qelGraphemeClusters(qelUtf8Prefix(text, 64)).front();
  // Only the first cluster is mapped, so malformed bytes later in the text do no harm.
  auto out = qelFullCaseMapped(head, QelFullCaseMapping::upper);
  if (!out) return std::string(text);
  // The rest starts at the head's original length, not its mapped one: for "ßx" the head is two
  // bytes, becomes "SS", and "x" follows.
  out->append(text.substr(head.size()));
  return *out;
}

std::vector<std::string_view> qelGraphemeClusters(std::string_view text) {
  std::vector<std::string_view> clusters;
  // Printable ASCII (and tabs and lone line feeds) is one character per byte; only a carriage
  // return before a line feed joins two.
  bool plain = true;
  for (size_t i = 0; i < text.size() && plain; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    plain = byte < 0x80 && !(byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
  }
  if (plain) {
    clusters.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) clusters.push_back(text.substr(i, 1));
    return clusters;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> utf8(
      utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status), &utext_close);
  // A failed open skips this step and leaves `breaks` null, which leads to the fallback below.
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
      U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr, &ubrk_close);
  if (breaks) ubrk_setUText(breaks.get(), utf8.get(), &status);
  // Without a usable iterator each decoded code point becomes its own piece. The decoder is called
  // just to move `i`, and the pieces still cover the text without gaps.
  if (!breaks || U_FAILURE(status)) {
    for (size_t i = 0; i < text.size();) {
      const size_t start = i;
      qelNextCodePoint(text, i);
      clusters.push_back(text.substr(start, i - start));
    }
    return clusters;
  }
  // UTF-8 text keeps byte offsets as its native indexes.
  int32_t start = ubrk_first(breaks.get());
  for (int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get())) {
    clusters.push_back(text.substr(size_t(start), size_t(end - start)));
    start = end;
  }
  return clusters;
}

std::string_view qelTrimWhitespaceAndNewlines(std::string_view text) {
  const auto white = [](char32_t c) { return c <= 0x10FFFF && u_isUWhiteSpace(UChar32(c)); };
  size_t start = 0;
  while (start < text.size()) {
    size_t next = start;
    if (!white(qelNextCodePoint(text, next))) break;
    start = next;
  }
  size_t end = text.size();
  while (end > start) {
    // Back to the lead byte of the last code point.
    size_t lead = end - 1;
    while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    size_t probe = lead;
    // The `probe` test guards malformed tails. In "x", a space and a stray 0x80, stepping back
    // lands on the space, but decoding it ends before `end`; without the test the stray byte would
    // be trimmed too.
    if (!white(qelNextCodePoint(text, probe)) || probe != end) break;
    end = lead;
  }
  return text.substr(start, end - start);
}
