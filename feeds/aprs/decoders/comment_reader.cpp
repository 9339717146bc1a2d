/*
 * Turns the structured pieces of a free comment into station fields by cutting them, one after
 * another, out of a working copy; what is left is trimmed and returned as the text. The order of
 * the steps matters. The frequency and the voice tokens are read at the front alone, so each cut
 * must bring the next token to the front before it can be seen. Telemetry, precision extension and
 * altitude are then looked for at any position. The free-text search comes last, when the digits
 * of recognised pieces are gone, and fills a frequency or tone that is still absent.
 */
#include "feeds/aprs/decoders/comment_reader.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "feeds/aprs/decoders/telemetry_reader.h"

namespace comment_reader_detail {

using namespace QelAprsDecoder;

// A copy of the comment that recognised pieces are cut out of. Ordinary comments fit the inline
// buffer, so reading one does not allocate.
class Work {
 public:
  explicit Work(Bytes bytes) {
    if (bytes.size() > sizeof inline_) {
      large_.assign(bytes.begin(), bytes.end());
      data_ = large_.data();
    } else {
      // The data pointer of an empty span may be null, which memcpy does not allow even for a
      // length of zero.
      if (!bytes.empty()) std::memcpy(inline_, bytes.data(), bytes.size());
      data_ = inline_;
    }
    size_ = bytes.size();
  }
  // `data_` may point into the object's own inline buffer, so a member-wise copy would read and
  // write the buffer of the object it came from.
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  size_t size() const { return size_; }
  uint8_t operator[](size_t i) const { return data_[i]; }
  Bytes bytes() const { return Bytes(data_, size_); }
  Bytes bytes(size_t at, size_t count) const { return Bytes(data_ + at, count); }
  // The range must lie inside the current size, or the unsigned subtraction wraps. The bytes
  // behind it move down over it, so views taken earlier through `bytes` then show other content.
  // The two ranges can overlap, hence memmove.
  void erase(size_t at, size_t count) {
    std::memmove(data_ + at, data_ + at + count, size_ - at - count);
    size_ -= count;
  }
  // The one separator byte ("/" or a space) that may stand before a token.
  size_t separator() const { return size_ > 0 && (data_[0] == '/' || data_[0] == ' ') ? 1 : 0; }

 private:
  uint8_t inline_[256];
  std::vector<uint8_t> large_;
  uint8_t* data_ = inline_;
  size_t size_ = 0;
};

bool isToneLetter(uint8_t b) { return b == 'T' || b == 't' || b == 'C' || b == 'c'; }

// The key is the tone cut to a whole number, so 88 finds 88.5. No two tones in the table share a
// whole part, which makes the first match the only one.
std::optional<double> ctcssByKey(int64_t key) {
  for (const double tone : ctcssTones)
    if (int64_t(tone) == key) return tone;
  return std::nullopt;
}

// 1. A frequency FFF.FFFMHz (or a band letter and FF.FFFMHz) at the start.
bool leadingFrequency(Work& w, QelStation& station) {
  const size_t p = w.separator();
  if (w.size() < p + 10) return false;
  const uint8_t first = w[p];
  const bool letter = first >= 'A' && first <= 'O';
  // The third decimal may be a space, as in "146.52 MHz"; it is trimmed off before the number is
  // read.
  if (!(isDigit(first) || letter) || !isDigit(w[p + 1]) || !isDigit(w[p + 2]) || w[p + 3] != '.' ||
      !isDigit(w[p + 4]) || !isDigit(w[p + 5]) || !(isDigit(w[p + 6]) || w[p + 6] == ' ') ||
      !bytesMatchNoCase(w.bytes(p + 7, 3), "MHz"))
    return false;
  const size_t from = letter ? p + 1 : p;
  if (auto mhz = numberValue(trimBlanks(textOf(w.bytes(from, p + 7 - from))))) {
    // The letter stands for the band and is not part of the number: "A96.000MHz" reads 96.000 and
    // adds 1200, giving 1296 MHz.
    if (letter) *mhz += bandLetterOffsets[size_t(first - 'A')];
    station.frequencyMHz = *mhz;
    w.erase(0, p + 10);
  }
  return true;
}

// 2. A name that starts with a voice frequency ("146.940-N").
void frequencyInName(std::string_view name, QelStation& station) {
  // Takes the leading run of digits and points, so "146.940-N" gives 146.940. A run that is no
  // number, such as "1.2.3", or one outside the voice bands changes nothing.
  size_t end = 0;
  while (end < name.size() && (isDigit(uint8_t(name[end])) || name[end] == '.')) ++end;
  if (const auto mhz = numberValue(name.substr(0, end)); mhz && isVoiceBandFrequency(*mhz))
    station.frequencyMHz = *mhz;
}

// 3. One voice token at the start: tone, tone off, DCS, offset or range. False when none is there.
bool voiceToken(Work& w, QelStation& station) {
  const size_t p = w.separator();
  if (w.size() < p + 4) return false;
  const uint8_t t = w[p], b1 = w[p + 1], b2 = w[p + 2], b3 = w[p + 3];
  const Bytes body = w.bytes(p + 1, 3);
  if (isToneLetter(t) && b1 >= '0' && b1 <= '2' && isDigit(b2) && isDigit(b3)) {
    // "T088" gives key 88 and so 88.5 Hz. A number that names no tone in the table leaves the tone
    // absent, but the token is still cut out.
    station.toneHz = ctcssByKey(*decimalValue(body));
  } else if (isToneLetter(t) && bytesMatchNoCase(body, "OFF")) {
    // Zero means the tone is stated to be off. Unlike an absent value, it keeps the later
    // free-text search from filling in a tone.
    station.toneHz = 0.0;
  } else if ((t == 'D' || t == 'd') && b1 >= '0' && b1 <= '7' && b2 >= '0' && b2 <= '7' &&
             b3 >= '0' && b3 <= '7') {
    // The three digits are octal: "D023" is 0 × 64 + 2 × 8 + 3 = 19.
    station.dcs = (b1 - '0') * 64 + (b2 - '0') * 8 + (b3 - '0');
  } else if ((t == '+' || t == '-') && isDigit(b1) && isDigit(b2) && isDigit(b3)) {
    // A fifth digit or a unit behind the digits, as in "+600kHz", means this is ordinary text.
    // Returning false leaves it in the comment and ends the run of tokens.
    if (w.size() > p + 4 && isDigit(w[p + 4])) return false;
    if (w.size() >= p + 7) {
      const Bytes unit = w.bytes(p + 4, 3);
      if (bytesMatchNoCase(unit, "khz") || bytesMatchNoCase(unit, "mhz")) return false;
    }
    // The digits count tens of kHz: "-060" becomes -600.
    const int64_t value = *decimalValue(body) * 10;
    station.offsetKHz = t == '-' ? -value : value;
  } else if ((t == 'R' || t == 'r') && isDigit(b1) && isDigit(b2) && (b3 == 'm' || b3 == 'k')) {
    const double value = 10 * (b1 - '0') + (b2 - '0');
    // The range is kept in miles, so "R40k" is converted to about 24.9.
    station.frequencyRangeMiles = b3 == 'm' ? value : value * 0.621371;
  } else {
    return false;
  }
  w.erase(0, p + 4);
  return true;
}

// 4. Base-91 telemetry between two bars: 4 to 14 bytes from "!" to "{".
void barTelemetry(Work& w, QelStation& station) {
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] != '|') continue;
    // The bar itself is byte 124, just past the accepted range, so the run stops at a closing bar.
    // When the run does not qualify, the search goes on and that bar may open the next candidate.
    size_t j = i + 1;
    while (j < w.size() && w[j] >= 33 && w[j] <= 123) ++j;
    const size_t n = j - i - 1;
    if (n < 4 || n > 14 || j >= w.size() || w[j] != '|') continue;
    // An odd number of bytes cannot be split into base-91 pairs: the block is cut out but not
    // decoded. `station.received` must already be set, as it is handed to the decoder.
    if (n % 2 == 0) station.telemetry = decodeBase91Telemetry(w.bytes(i + 1, n), station.received);
    w.erase(i, n + 2);
    return;
  }
}

// 5. The datum and precision extension "!xyz!".
void datumAndPrecision(Work& w, QelStation& station, std::optional<QelLocation>* location) {
  const auto digitOrSpace = [](uint8_t b) { return isDigit(b) || b == ' '; };
  const auto base91OrSpace = [](uint8_t b) { return (b >= '!' && b <= '{') || b == ' '; };
  for (size_t i = 0; i + 4 < w.size(); ++i) {
    if (w[i] != '!' || w[i + 4] != '!') continue;
    const uint8_t x = w[i + 1], y = w[i + 2], z = w[i + 3];
    // The case of the first byte selects the precision: upper case means decimal digits, lower
    // case base-91. "T" is set apart for the touch-tone form, which never moves the position.
    const bool human = isUpper(x) && x != 'T' && digitOrSpace(y) && digitOrSpace(z);
    const bool base91 = isLower(x) && base91OrSpace(y) && base91OrSpace(z);
    const bool touchTone = x == 'T' && (digitOrSpace(y) || y == 'B') && digitOrSpace(z);
    if (!human && !base91 && !touchTone) continue;
    if (touchTone) {
      station.daoDatum = "APRStt";
    } else {
      const char datum = char(upper(x));
      // A datum letter that is not in the table is kept as that single letter.
      station.daoDatum = std::string(1, datum);
      for (const auto& [letter, name] : daoDatums)
        if (letter == datum) station.daoDatum = std::string(name);
      if (location && *location) {
        QelLocation& refined = **location;
        // The extra digits extend the size of the coordinate, so they move it away from zero:
        // south and west become more negative.
        const auto add = [](double& coordinate, double degrees) {
          coordinate += coordinate >= 0 ? degrees : -degrees;
        };
        if (y == ' ' && z == ' ') {
          station.daoPrecision = "none";
        } else if (human) {
          station.daoPrecision = "thousandths";
          // The digit is thousandths of a minute: "5" adds 5 / 60000 degree. A blank leaves its
          // coordinate as it was.
          if (isDigit(y)) add(refined.latitude, (y - '0') / 60000.0);
          if (isDigit(z)) add(refined.longitude, (z - '0') / 60000.0);
        } else {
          station.daoPrecision = "base91";
          // "!" adds nothing and "{" adds 90 × 1.1 / 600000 = 0.000165 degree, just under a
          // hundredth of a minute.
          if (y != ' ') add(refined.latitude, (y - 33) * 1.1 / 600000);
          if (z != ' ') add(refined.longitude, (z - 33) * 1.1 / 600000);
        }
      }
    }
    w.erase(i, 5);
    return;
  }
}

// 6. "/A=" and six digits, or "-" and five.
void altitude(Work& w, QelStation& station) {
  for (size_t i = 0; i + 9 <= w.size(); ++i) {
    if (w[i] != '/' || w[i + 1] != 'A' || w[i + 2] != '=') continue;
    if (const auto feet = decimalValue(w.bytes(i + 3, 6))) {
      // "/A=001234" gives 1234 and "/A=-00012" gives -12. A marker followed by anything else is
      // passed over and the search continues.
      station.altitude = *feet;
    } else if (w[i + 3] == '-') {
      const auto below = decimalValue(w.bytes(i + 4, 5));
      if (!below) continue;
      station.altitude = -*below;
    } else {
      continue;
    }
    w.erase(i, 9);
    return;
  }
}

// 7.1. The first NNN.NN in the text, when it lies in a voice band; the text keeps it.
void frequencyInText(const Work& w, QelStation& station) {
  for (size_t i = 0; i + 6 <= w.size(); ++i) {
    if (!isDigit(w[i]) || !isDigit(w[i + 1]) || !isDigit(w[i + 2]) || w[i + 3] != '.' ||
        !isDigit(w[i + 4]) || !isDigit(w[i + 5]))
      continue;
    // A third decimal is taken along when present, so "146.520" is read whole.
    const size_t length = i + 6 < w.size() && isDigit(w[i + 6]) ? 7 : 6;
    if (const auto mhz = numberValue(textOf(w.bytes(i, length)));
        mhz && isVoiceBandFrequency(*mhz)) {
      station.frequencyMHz = *mhz;
      station.frequencyFromText = true;
    }
    // The first number of this shape ends the search even when it lies outside the voice bands;
    // later ones are not tried.
    return;
  }
}

}  // namespace comment_reader_detail

namespace QelAprsDecoder {

bool isVoiceBandFrequency(double mhz) {
  return (mhz >= 144 && mhz <= 148) || (mhz >= 222 && mhz <= 225) || (mhz >= 420 && mhz <= 450) ||
         (mhz >= 902 && mhz <= 928);
}

std::optional<std::string> decodeComment(Bytes comment, QelStation& station,
                                         std::optional<QelLocation>* location,
                                         std::optional<std::string_view> name, bool searchText) {
  namespace d = comment_reader_detail;
  d::Work w(comment);
  if (!d::leadingFrequency(w, station) && name) d::frequencyInName(*name, station);
  // Each success removes at least four bytes, so the loop ends. When a kind of token is repeated,
  // the last one wins.
  while (d::voiceToken(w, station)) {
  }
  d::barTelemetry(w, station);
  d::datumAndPrecision(w, station, location);
  d::altitude(w, station);
  if (searchText) {
    if (!station.frequencyMHz) d::frequencyInText(w, station);
    if (!station.toneHz)
      if (const auto tone = toneInText(w.bytes()))
        for (const double known : ctcssTones)
          if (std::fabs(known - *tone) < 0.05) {
            station.toneHz = known;
            break;
          }
  }
  return trimmedText(w.bytes());
}

std::optional<double> toneInText(Bytes w) {
  // A number must not run on into another digit or point, so "67" directly before a full stop is
  // not taken.
  const auto ends = [&](size_t at) { return at >= w.size() || !(isDigit(w[at]) || w[at] == '.'); };
  const auto has = [&](size_t at) { return at < w.size(); };
  for (size_t i = 0; i < w.size(); ++i) {
    // Starting inside a longer number would find a false tone, such as "88.5" in "188.5".
    if (i > 0 && (isDigit(w[i - 1]) || w[i - 1] == '.')) continue;
    size_t length = 0;
    if (w[i] >= '6' && w[i] <= '9' && has(i + 3) && isDigit(w[i + 1]) && w[i + 2] == '.' &&
        isDigit(w[i + 3]) && ends(i + 4)) {
      length = 4;
    } else if ((w[i] == '1' || w[i] == '2') && has(i + 4) && isDigit(w[i + 1]) &&
               isDigit(w[i + 2]) && w[i + 3] == '.' && isDigit(w[i + 4]) && ends(i + 5)) {
      length = 5;
    } else if (w[i] == '6' || w[i] == '7' || w[i] == '1') {
      for (const std::string_view tone : integerTones)
        if (i + tone.size() <= w.size() && bytesMatch(w.subspan(i, tone.size()), tone) &&
            ends(i + tone.size())) {
          length = tone.size();
          break;
        }
    }
    if (length > 0) return numberValue(textOf(w.subspan(i, length)));
  }
  return std::nullopt;
}

}  // namespace QelAprsDecoder
