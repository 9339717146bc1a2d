/*
 * Reads a KISS frame's bytes into addresses and information bytes, and writes a frame's addresses
 * as TNC2 header text. Decoding walks 7-byte address blocks, destination first and source second,
 * until one has the low bit of its last byte set, then checks the control and protocol bytes. One
 * refused block or wrong byte refuses the whole frame, so a partly filled one is never returned.
 */
#include "model/aprs/ax25_frame.h"

#include <string_view>

namespace ax25_frame_detail {

constexpr size_t kAddressBytes = 7;
constexpr size_t kMaxAddresses = 10;  // destination, source and eight digipeaters
constexpr uint8_t kPadding = 0x40;    // a shifted space
constexpr uint8_t kControlUi = 0x03;
constexpr uint8_t kNoLayer3 = 0xF0;

// The address of one 7-byte block, or nothing when its call bytes are not a valid call.
std::optional<QelAx25Address> decodeAddress(std::span<const uint8_t> block, bool mayBeUsed) {
  char call[6];
  size_t length = 0;
  bool padded = false;
  for (size_t i = 0; i < 6; ++i) {
    const uint8_t byte = block[i];
    // Call characters sit one bit to the left, so a set low bit is the end-of-address mark, which
    // belongs only in the seventh byte.
    if (byte & 0x01) return std::nullopt;
    if (byte == kPadding) {
      padded = true;
      continue;
    }
    if (padded) return std::nullopt;  // padding only at the end
    const char c = char(byte >> 1);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    call[length++] = c;
  }
  if (length == 0) return std::nullopt;
  const uint8_t ssidByte = block[6];
  // Bits 1 to 4: 0x64 shifts to 0x32 and is masked to 2. The address constructor turns "0" into an
  // empty SSID.
  const int ssid = (ssidByte >> 1) & 0x0F;
  // Bit 7 is the has-been-repeated bit only on digipeaters; on the first two it is C/R.
  const bool used = mayBeUsed && (ssidByte & 0x80) != 0;
  return QelAx25Address(std::string(call, length), std::to_string(ssid), used);
}

}  // namespace ax25_frame_detail

std::optional<QelAx25Frame> QelAx25Frame::decode(std::span<const uint8_t> bytes) {
  namespace detail = ax25_frame_detail;
  QelAx25Frame frame;
  size_t offset = 0;
  size_t count = 0;
  for (;;) {
    // offset never passes bytes.size(), so the unsigned subtraction cannot wrap. A tenth block
    // without the end mark also ends here.
    if (bytes.size() - offset < detail::kAddressBytes || count == detail::kMaxAddresses) return std::nullopt;
    const auto block = bytes.subspan(offset, detail::kAddressBytes);
    auto address = detail::decodeAddress(block, count >= 2);
    if (!address) return std::nullopt;
    if (count == 0) frame.destination = std::move(*address);
    else if (count == 1) frame.source = std::move(*address);
    else frame.digipeaters.push_back(std::move(*address));
    ++count;
    offset += detail::kAddressBytes;
    if (block[6] & 0x01) break;
  }
  if (count < 2 || bytes.size() - offset < 2) return std::nullopt;
  if (bytes[offset] != detail::kControlUi || bytes[offset + 1] != detail::kNoLayer3) return std::nullopt;
  frame.info.assign(bytes.begin() + ptrdiff_t(offset + 2), bytes.end());
  return frame;
}

std::string QelAx25Frame::tnc2Text() const {
  // The list size stands for "none used", as no index in the loop below reaches it.
  size_t lastUsed = digipeaters.size();
  for (size_t i = digipeaters.size(); i-- > 0;)
    if (digipeaters[i].used) {
      lastUsed = i;
      break;
    }
  std::string out = source.text();
  out += '>';
  out += destination.text();
  for (size_t i = 0; i < digipeaters.size(); ++i) {
    out += ',';
    out += digipeaters[i].text();
    if (i == lastUsed) out += '*';
  }
  return out;
}
