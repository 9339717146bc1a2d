/*
 * Turns a device address in text into a peripheral UUID and back. Both directions take the place
 * of the six address bytes from the same two constants, and the way back relies on the ten bytes
 * before them being zero, which parsing leaves as a new UUID has them.
 */
#include "model/bluetooth_peripheral.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr size_t kAddressBytes = 6;
constexpr size_t kFirstAddressByte = 16 - kAddressBytes;

}  // namespace

std::optional<QelUuid> qelPeripheralIdFromAddress(std::string_view address) {
  // Exactly 17 characters, six groups of three less the last colon, so every index below stays in
  // range.
  if (address.size() != kAddressBytes * 3 - 1) return std::nullopt;
  QelUuid id;
  for (size_t i = 0; i < kAddressBytes; ++i) {
    const size_t at = i * 3;
    if (i > 0 && address[at - 1] != ':') return std::nullopt;
    const int high = hexDigit(address[at]);
    const int low = hexDigit(address[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // In the first group, "1F" gives 1 * 16 + 15 = 31, stored in byte 10.
    id.bytes[kFirstAddressByte + i] = uint8_t(high * 16 + low);
  }
  return id;
}

std::optional<std::string> qelPeripheralAddress(const QelUuid& peripheralId) {
  for (size_t i = 0; i < kFirstAddressByte; ++i)
    if (peripheralId.bytes[i] != 0) return std::nullopt;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string address;
  for (size_t i = 0; i < kAddressBytes; ++i) {
    if (i > 0) address.push_back(':');
    const uint8_t byte = peripheralId.bytes[kFirstAddressByte + i];
    address.push_back(kDigits[byte >> 4]);
    address.push_back(kDigits[byte & 0xF]);
  }
  return address;
}
