// DLAC text: 6-bit characters packed four to three bytes.

#include <array>

#include "feeds/uat/decoders/uat_uplink_decoder.h"

namespace dlac_text_detail {

// Code 0 end of text, 1-26 letters, 27 (unused), 28 tab, 29 record separator, 30 line feed,
// 31 vertical bar, 32-63 the ASCII characters from the space to "?".
constexpr std::array<char, 64> kAlphabet = [] {
  std::array<char, 64> table{};
  table[0] = '\x03';
  for (int i = 1; i <= 26; ++i) table[i] = char('A' + i - 1);
  table[27] = '\x1a';
  table[28] = '\t';
  table[29] = '\x1e';
  table[30] = '\n';
  table[31] = '|';
  for (int i = 32; i < 64; ++i) table[i] = char(i);
  return table;
}();

}  // namespace dlac_text_detail

std::string QelUatUplinkDecoder::decodeDlacText(Bytes bytes, bool keepControls) {
  std::string out;
  out.reserve(bytes.size() * 4 / 3 + 1);
  bool tabPending = false;
  const auto emit = [&](unsigned code) {
    if (tabPending) {
      out.append(code, ' ');
      tabPending = false;
      return;
    }
    switch (code) {
      case 28: tabPending = true; return;
      case 27: return;
      case 0:
      case 29:
        if (keepControls) out.push_back(dlac_text_detail::kAlphabet[code]);
        return;
      default: out.push_back(dlac_text_detail::kAlphabet[code]);
    }
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned b = bytes[i];
    switch (i % 3) {
      case 0: emit(b >> 2); break;
      case 1: emit(((bytes[i - 1] & 3u) << 4) | (b >> 4)); break;
      default:
        emit(((bytes[i - 1] & 15u) << 2) | (b >> 6));
        emit(b & 63u);
    }
  }
  return out;
}
