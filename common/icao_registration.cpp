// Registration marks of the registers that derive addresses from marks by a fixed rule: United
// States N-numbers, Japanese "JA" marks, South Korean "HL" marks, two numeric registers and the
// stride registers. Everything else has no mark; no rule guesses.

#include <array>
#include <iterator>

#include "common/decimal_digits.h"
#include "common/icao_address.h"
#include "common/text.h"

namespace icao_registration_detail {

using Stride = QelIcaoAddress::StrideRegistry;

// A letter's position in this string is its index in a suffix, so the order of the letters is part
// of the address rule.
constexpr std::string_view latinLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// A to Z without I and O.
constexpr std::string_view markLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ";

// Scanned in this order; the first row that yields a mark or an address wins.
constexpr Stride strideRows[] = {
    {"F-B", 0x380000, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"F-I", 0x388000, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"F-G", 0x390000, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"F-H", 0x398000, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"F-O", 0x3A0000, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"D-A", 0x3C4421, 1024, 32, latinLetters, "AAA", "OZZ"},
    {"D-A", 0x3C0001, 676, 26, latinLetters, "PAA", "ZZZ"},
    {"D-B", 0x3C8421, 1024, 32, latinLetters, "AAA", "OZZ"},
    {"D-B", 0x3C2001, 676, 26, latinLetters, "PAA", "ZZZ"},
    {"D-C", 0x3CC000, 676, 26, latinLetters, "AAA", std::nullopt},
    {"D-E", 0x3D04A8, 676, 26, latinLetters, "AAA", std::nullopt},
    {"D-F", 0x3D4950, 676, 26, latinLetters, "AAA", std::nullopt},
    {"D-G", 0x3D8DF8, 676, 26, latinLetters, "AAA", std::nullopt},
    {"D-H", 0x3DD2A0, 676, 26, latinLetters, "AAA", std::nullopt},
    {"D-I", 0x3E1748, 676, 26, latinLetters, "AAA", std::nullopt},
    {"OO-", 0x448421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"OY-", 0x458421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"OH-", 0x460000, 676, 26, latinLetters, "AAA", std::nullopt},
    {"SX-", 0x468421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"CS-", 0x490421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"YR-", 0x4A0421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"TC-", 0x4B8421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"JY-", 0x740421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"AP-", 0x760421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"9V-", 0x768421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"YK-", 0x778421, 1024, 32, latinLetters, "AAA", std::nullopt},
    {"C-F", 0xC00001, 676, 26, latinLetters, "AAA", std::nullopt},
    {"C-G", 0xC044A9, 676, 26, latinLetters, "AAA", std::nullopt},
    {"LV-", 0xE01041, 4096, 64, latinLetters, "AAA", std::nullopt},
};
constexpr size_t strideCount = std::size(strideRows);
// Adding or removing a row means changing this count and the matching entry of listedLastCovered,
// which is kept in the same order.
static_assert(strideCount == 29);

// The derived bounds of each row, computed once at compile time so a look-up only compares.
struct Covered {
  // Can lie below `first` when the row starts part-way through the alphabet, so it may be an
  // address the row does not cover.
  uint32_t base;  // address of offset 0
  uint32_t first;
  uint32_t last;
  uint32_t firstOffset;  // offset of the row's first suffix
};
// For the second "D-A" row, PAA is offset 15 * 676 = 10140, so base is 0x3C0001 - 10140 =
// 0x3BD865, and ZZZ at offset 17575 gives the last address 0x3C1D0C.
constexpr std::array<Covered, strideCount> covered = [] {
  std::array<Covered, strideCount> out{};
  for (size_t i = 0; i < strideCount; ++i) {
    const Stride& row = strideRows[i];
    out[i] = {row.base(), row.start, row.lastCovered(), row.offset(row.first).value_or(0)};
  }
  return out;
}();

// The last address of every row, as the register lays it out; a typo in a row shows up here.
constexpr uint32_t listedLastCovered[strideCount] = {
    0x386739, 0x38E739, 0x396739, 0x39E739, 0x3A6739, 0x3C7F5A, 0x3C1D0C, 0x3CBF5A,
    0x3C3D0C, 0x3D04A7, 0x3D494F, 0x3D8DF7, 0x3DD29F, 0x3E1747, 0x3E5BEF, 0x44EB5A,
    0x45EB5A, 0x4644A7, 0x46EB5A, 0x496B5A, 0x4A6B5A, 0x4BEB5A, 0x746B5A, 0x766B5A,
    0x76EB5A, 0x77EB5A, 0xC044A8, 0xC08950, 0xE1A69A,
};
// In the first row ZZZ is offset 25 * 1024 + 25 * 32 + 25 = 26425 (0x6739), hence 0x386739. An
// entry left out of the list would be zero and fail the comparison as well.
constexpr bool coveredAsListed() {
  for (size_t i = 0; i < strideCount; ++i)
    if (covered[i].last != listedLastCovered[i]) return false;
  return true;
}
static_assert(coveredAsListed());

// A row covers `count` consecutive addresses from `start`: CU-T1000 to CU-T1999 take 0x0B03E8 to
// 0x0B07CF.
constexpr QelIcaoAddress::NumericRegistry numericRows[] = {
    {"RA-", 0x140000, 0, 100000, 5},
    {"CU-T", 0x0B03E8, 1000, 1000, 4},
};

// The first block runs from HL7200 to HL7799, since 0x71BF99 - 0x71BA00 + 0x7200 = 0x7799. The
// blocks do not overlap, so an address belongs to one at most.
constexpr QelIcaoAddress::KoreaBlock koreaRows[] = {
    {0x71BA00, 0x71BF99, 0x7200},
    {0x71C000, 0x71C099, 0x8000},
    {0x71C200, 0x71C299, 0x8200},
};

// No mark of any rule is longer than this once normalised (CU-T1999, RA-12345).
constexpr size_t longestMark = 8;

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Needs a character that isDigit accepts; anything else wraps to a large number.
constexpr uint32_t digitValue(char c) { return static_cast<uint32_t>(c - '0'); }
constexpr char digitChar(uint32_t d) { return static_cast<char>('0' + d); }

// Index in markLetters, or nothing.
constexpr std::optional<uint32_t> markLetterIndex(char c) {
  // I, O, digits and lower-case letters are not found, so the text has to be upper case before it
  // gets here.
  const size_t at = markLetters.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<uint32_t>(at);
}

// --- United States -------------------------------------------------------------------------

constexpr uint32_t usFirstAddress = 0xA00001;
// Nine first digits of 101711 values each, counted from zero: 9 * 101711 - 1.
constexpr uint32_t usLastOffset = 915398;  // N99999 at ADF7C7
// Values per first digit, per second, third and fourth digit position; the 601 values before
// each digit are the marks that end there with up to two letters.
constexpr uint32_t usDigitSpans[4] = {101711, 10111, 951, 35};
// No letter, 24 single letters and 24 * 24 pairs: 1 + 24 + 576 = 601.
constexpr uint32_t usLetterValues = 601;

// r from 0 to 600: nothing, one letter, or one letter followed by another.
void appendUsLetters(std::string& mark, uint32_t r) {
  if (r == 0) return;
  // Each first letter owns 25 values, itself alone and then its 24 pairs: r = 1 is A, 2 is AA, 25
  // is AZ, 26 is B and 600 is ZZ.
  const uint32_t a = (r - 1) / 25, b = (r - 1) % 25;
  mark += markLetters[a];
  if (b != 0) mark += markLetters[b - 1];
}

std::optional<std::string> usMark(uint32_t address) {
  // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
  // address.
  if (address < usFirstAddress || address - usFirstAddress > usLastOffset) return std::nullopt;
  const uint32_t off = address - usFirstAddress;
  std::string mark = "N";
  mark += digitChar(off / usDigitSpans[0] + 1);
  uint32_t r = off % usDigitSpans[0];
  // Each round either ends the mark with letters or skips the 601 letter values and takes another
  // digit. Offset 601 is thus N10: the first digit is 1, the remainder after the skip is 0, and
  // the next round adds nothing.
  for (size_t i = 1; i < 4; ++i) {
    if (r < usLetterValues) {
      appendUsLetters(mark, r);
      return mark;
    }
    r -= usLetterValues;
    mark += digitChar(r / usDigitSpans[i]);
    r %= usDigitSpans[i];
  }
  // After four digits: nothing, one letter, or a fifth digit.
  if (r >= 1 && r <= 24) mark += markLetters[r - 1];
  else if (r >= 25) mark += digitChar(r - 25);
  // The remainder is at most 34 here, so the fifth digit is r - 25, from 0 to 9.
  return mark;
}

// `text` is normalised and begins with "N" and a digit.
std::optional<uint32_t> usAddress(std::string_view text) {
  text.remove_prefix(1);
  size_t n = 0;
  while (n < text.size() && isDigit(text[n])) ++n;
  const std::string_view digits = text.substr(0, n), tail = text.substr(n);
  // The test for no digits comes before digits[0] is read. The limit of five characters after the
  // N also means that a mark with five digits has no letters.
  if (n == 0 || n > 5 || digits[0] == '0' || text.size() > 5 || tail.size() > 2) return std::nullopt;
  uint32_t letter[2] = {0, 0};
  for (size_t i = 0; i < tail.size(); ++i) {
    const auto index = markLetterIndex(tail[i]);
    // A digit after a letter, as in N1A2, ends up in the tail and is refused here.
    if (!index) return std::nullopt;
    letter[i] = *index;
  }
  if (n == 4 && tail.size() > 1) return std::nullopt;

  uint32_t off = (digitValue(digits[0]) - 1) * usDigitSpans[0];
  // Mirrors the loop of usMark. For N12345 the digits 2, 3 and 4 add 601 + 20222, 601 + 2853 and
  // 601 + 140, and the final 5 adds 30, so the offset is 25048 and the address 0xA061D9.
  for (size_t i = 1; i < n && i < 4; ++i) off += usLetterValues + digitValue(digits[i]) * usDigitSpans[i];
  if (n <= 3) {
    if (tail.size() == 1) off += letter[0] * 25 + 1;
    // The inverse of appendUsLetters: AA gives 2 and ZZ gives 23 * 25 + 23 + 2 = 600.
    if (tail.size() == 2) off += letter[0] * 25 + letter[1] + 2;
  } else if (n == 4) {
    if (tail.size() == 1) off += letter[0] + 1;
  } else {
    // Skips the bare four-digit mark and its 24 single-letter forms.
    off += 25 + digitValue(digits[4]);
  }
  return usFirstAddress + off;
}

// --- Japan ---------------------------------------------------------------------------------

constexpr uint32_t japanFirstAddress = 0x840000;
// Ten first digits of 22984 values each, counted from zero.
constexpr uint32_t japanLastOffset = 229839;
constexpr uint32_t japanFirstDigitSpan = 22984;
// 340 values with a third digit plus 24 * 24 letter pairs.
constexpr uint32_t japanSecondDigitSpan = 916;
constexpr uint32_t japanUsedPerSecondDigit = 9160;  // the rest of each first-digit span is unused
// The last character is one of ten digits or 24 letters.
constexpr uint32_t japanThirdDigitSpan = 34;
constexpr uint32_t japanDigitValues = 340;  // values with a third digit; two letters follow them

std::optional<std::string> japanMark(uint32_t address) {
  if (address < japanFirstAddress || address - japanFirstAddress > japanLastOffset)
    return std::nullopt;
  const uint32_t off = address - japanFirstAddress;
  uint32_t r = off % japanFirstDigitSpan;
  // Without this test the second digit would come out as 10 or more, which is no digit.
  if (r >= japanUsedPerSecondDigit) return std::nullopt;
  std::string mark = "JA";
  mark += digitChar(off / japanFirstDigitSpan);
  mark += digitChar(r / japanSecondDigitSpan);
  r %= japanSecondDigitSpan;
  // The pairs follow the 340 digit values, so remainder 340 is AA and 915 is ZZ.
  if (r >= japanDigitValues) {
    r -= japanDigitValues;
    mark += markLetters[r / 24];
    mark += markLetters[r % 24];
    return mark;
  }
  // For JA801A the remainder is 44: 44 / 34 gives the digit 1, and the 10 left over is the first
  // letter, A.
  mark += digitChar(r / japanThirdDigitSpan);
  r %= japanThirdDigitSpan;
  if (r <= 9) mark += digitChar(r);
  else mark += markLetters[r - 10];
  return mark;
}

// `text` is normalised and begins with "JA".
std::optional<uint32_t> japanAddress(std::string_view text) {
  text.remove_prefix(2);
  // The first two characters must be digits; only the last two may be letters.
  if (text.size() != 4 || !isDigit(text[0]) || !isDigit(text[1])) return std::nullopt;
  uint32_t base = digitValue(text[0]) * japanFirstDigitSpan + digitValue(text[1]) * japanSecondDigitSpan;
  if (isDigit(text[2])) {
    base += digitValue(text[2]) * japanThirdDigitSpan;
    if (isDigit(text[3])) return japanFirstAddress + base + digitValue(text[3]);
    const auto k = markLetterIndex(text[3]);
    if (!k) return std::nullopt;
    return japanFirstAddress + base + 10 + *k;
  }
  // A letter followed by a digit is refused, because markLetterIndex knows no digits.
  const auto a = markLetterIndex(text[2]), b = markLetterIndex(text[3]);
  if (!a || !b) return std::nullopt;
  return japanFirstAddress + base + japanDigitValues + *a * 24 + *b;
}

// --- South Korea ---------------------------------------------------------------------------

std::optional<std::string> koreaMark(uint32_t address) {
  for (const auto& block : koreaRows) {
    if (address < block.start || address > block.end) continue;
    // The number's hexadecimal digits are the mark; one with a digit above 9 has none.
    uint32_t n = address - block.start + block.firstNumber;
    // Filled from the back, since the lowest hexadecimal digit comes out first; eight places hold
    // any 32-bit number.
    char digits[8];
    size_t at = sizeof digits;
    do {
      const uint32_t d = n & 0xF;
      // Address 0x71BA0A gives 0x720A, whose last digit is 10, so it has no mark.
      if (d > 9) return std::nullopt;
      digits[--at] = digitChar(d);
      n >>= 4;
    } while (n != 0);
    std::string mark = "HL";
    mark.append(digits + at, sizeof digits - at);
    return mark;
  }
  return std::nullopt;
}

// `text` is normalised and begins with "HL".
std::optional<uint32_t> koreaAddress(std::string_view text) {
  text.remove_prefix(2);
  if (text.size() != 4) return std::nullopt;
  uint32_t n = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    // Packs each decimal digit into four bits, so "7405" becomes 0x7405 and can be compared with
    // firstNumber directly.
    n = (n << 4) | digitValue(c);
  }
  // The comparison with firstNumber keeps the subtraction from wrapping. HL8005 overshoots the end
  // of the first block and is found in the second, at 0x71C005.
  for (const auto& block : koreaRows)
    if (n >= block.firstNumber && block.start + (n - block.firstNumber) <= block.end)
      return block.start + (n - block.firstNumber);
  return std::nullopt;
}

// --- Numeric registers ---------------------------------------------------------------------

std::optional<std::string> numericMark(uint32_t address) {
  for (const auto& row : numericRows) {
    if (address < row.start || address - row.start >= row.count) continue;
    uint32_t number = address - row.start + row.first;
    std::string mark(row.prefix);
    // Starts with all zeros and overwrites them from the right, which keeps leading zeros:
    // 0x14002A becomes RA-00042.
    mark.append(row.digits, '0');
    for (size_t at = mark.size(); number != 0 && at > row.prefix.size(); number /= 10)
      mark[--at] = digitChar(number % 10);
    return mark;
  }
  return std::nullopt;
}

std::optional<uint32_t> numericAddress(const QelIcaoAddress::NumericRegistry& row, std::string_view text) {
  if (!text.starts_with(row.prefix)) return std::nullopt;
  text.remove_prefix(row.prefix.size());
  // The length must match exactly, so RA-42 is not read as RA-00042.
  const auto v = text.size() == row.digits ? qelParseDigits<uint32_t>(text) : std::nullopt;
  if (!v || *v < row.first || *v - row.first >= row.count) return std::nullopt;
  return row.start + (*v - row.first);
}

// --- Stride registers ----------------------------------------------------------------------

std::optional<std::string> strideMark(uint32_t address) {
  // For 0x3C6444 the offset from 0x3C4421 is 8227 = 8 * 1024 + 1 * 32 + 3, which gives D-AIBD.
  for (size_t i = 0; i < strideCount; ++i) {
    const Covered& range = covered[i];
    if (address < range.first || address > range.last) continue;
    const Stride& row = strideRows[i];
    const uint32_t off = address - range.base;
    const uint32_t i1 = off / row.major;
    if (i1 >= row.alphabet.size()) continue;
    const uint32_t rem = off - i1 * row.major;
    const uint32_t i2 = rem / row.minor, i3 = rem % row.minor;
    // Steps of 1024 and 32 leave gaps after the 26th letter: 0x38001A has the third index 26 and
    // so no mark.
    if (i2 >= row.alphabet.size() || i3 >= row.alphabet.size()) continue;
    std::string mark(row.prefix);
    mark += row.alphabet[i1];
    mark += row.alphabet[i2];
    mark += row.alphabet[i3];
    return mark;
  }
  return std::nullopt;
}

// Two rows may share a prefix, so a miss moves on to the next row. D-APAA lands beyond the end of
// the first "D-A" row and is found in the second, at 0x3C0001.
std::optional<uint32_t> strideAddress(std::string_view text) {
  for (size_t i = 0; i < strideCount; ++i) {
    const Stride& row = strideRows[i];
    if (!text.starts_with(row.prefix)) continue;
    const auto o = row.offset(text.substr(row.prefix.size()));
    if (!o || *o < covered[i].firstOffset) continue;
    const uint32_t address = covered[i].base + *o;
    if (address >= covered[i].first && address <= covered[i].last) return address;
  }
  return std::nullopt;
}

// --- Mark to address -----------------------------------------------------------------------

// How many leading characters of `text` spell `prefix` without its hyphens, or nothing.
std::optional<size_t> compactPrefixLength(std::string_view text, std::string_view prefix) {
  size_t at = 0;
  for (const char c : prefix) {
    if (c == '-') continue;
    if (at >= text.size() || text[at] != c) return std::nullopt;
    ++at;
  }
  return at;
}

// Gives a mark written without its hyphen ("OOABC", "RA12345") the hyphen of its register.
void insertHyphen(std::string& text) {
  // A text that already has a hyphen is left alone, even if the hyphen is in the wrong place.
  if (text.find('-') != std::string::npos) return;
  const auto rewrite = [&](std::string_view prefix, size_t suffixLength) {
    const auto p = compactPrefixLength(text, prefix);
    // The exact length keeps a short or long text from being rewritten just because its first
    // letters fit.
    if (!p || text.size() != *p + suffixLength) return false;
    text = std::string(prefix) + text.substr(*p);
    return true;
  };
  for (const auto& row : strideRows)
    if (rewrite(row.prefix, 3)) return;
  for (const auto& row : numericRows)
    if (rewrite(row.prefix, row.digits)) return;
}

}  // namespace icao_registration_detail

std::optional<std::string> QelIcaoAddress::nNumber() const {
  return icao_registration_detail::usMark(value);
}

std::optional<std::string> QelIcaoAddress::registration() const {
  using namespace icao_registration_detail;
  // The address ranges of the five rules do not overlap, so the order of these calls does not
  // affect the result.
  if (auto mark = usMark(value)) return mark;
  if (auto mark = japanMark(value)) return mark;
  if (auto mark = koreaMark(value)) return mark;
  if (auto mark = numericMark(value)) return mark;
  return strideMark(value);
}

std::optional<QelIcaoAddress> QelIcaoAddress::fromRegistration(std::string_view text) {
  using namespace icao_registration_detail;
  text = qelTrimSpacesAndTabs(text);
  std::string mark;  // stays within the small-string buffer: longer texts are refused early
  for (const char c : text) {
    if (c == '.') continue;
    // Tested before the append, so the mark never exceeds longestMark; skipped dots do not count.
    if (mark.size() == longestMark) return std::nullopt;
    mark += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (mark.empty()) return std::nullopt;

  const auto wrap = [](std::optional<uint32_t> v) -> std::optional<QelIcaoAddress> {
    if (!v) return std::nullopt;
    return QelIcaoAddress{*v};
  };
  // Once one of these three beginnings matches, its answer is final, even when it is nothing.
  if (mark.size() >= 2 && mark[0] == 'N' && isDigit(mark[1])) return wrap(usAddress(mark));
  if (mark.starts_with("JA")) return wrap(japanAddress(mark));
  if (mark.starts_with("HL")) return wrap(koreaAddress(mark));

  // Must come before the look-ups below, which compare prefixes with their hyphen.
  insertHyphen(mark);
  for (const auto& row : numericRows)
    if (auto address = numericAddress(row, mark)) return wrap(address);
  return wrap(strideAddress(mark));
}

// The span views a table with static storage, so it stays valid for the whole run.
std::span<const QelIcaoAddress::StrideRegistry> QelIcaoAddress::strideRegistries() {
  return icao_registration_detail::strideRows;
}

std::span<const QelIcaoAddress::NumericRegistry> QelIcaoAddress::numericRegistries() {
  return icao_registration_detail::numericRows;
}

std::span<const QelIcaoAddress::KoreaBlock> QelIcaoAddress::koreaBlocks() {
  return icao_registration_detail::koreaRows;
}

std::string_view QelIcaoAddress::registrationLetters() {
  return icao_registration_detail::markLetters;
}
