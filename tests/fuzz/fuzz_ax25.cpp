// AX.25 frames and TNC2 address texts from arbitrary bytes: decoding never reads past the input,
// and what decodes prints as text that parses back to the same addresses.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/aprs/ax25_frame.h"
#include "model/aprs/symbol.h"
#include "model/aprs/symbol_index.h"

// Sends the same bytes down two independent paths: first as a binary frame whose addresses are
// printed and parsed back, then as plain text for the address, SSID and symbol readers. Input that
// a reader turns down is passed over. A broken expectation traps, which stops the fuzzer on that
// input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto frame = QelAx25Frame::decode(bytes)) {
    if (frame->digipeaters.size() > 8) __builtin_trap();
    const auto checkRoundTrip = [](const QelAx25Address& address) {
      if (address.call.empty() || address.call.size() > 6) __builtin_trap();
      // The used flag is added here as a trailing asterisk, so a used address must come back from
      // its text with the mark read.
      const auto parsed = QelAx25Address::parse(address.text() + (address.used ? "*" : ""));
      if (!parsed || *parsed != address) __builtin_trap();
      if (!QelAx25Address::ssidNumber(address.ssid)) __builtin_trap();
    };
    checkRoundTrip(frame->source);
    checkRoundTrip(frame->destination);
    for (const auto& digipeater : frame->digipeaters) checkRoundTrip(digipeater);
    const std::string header = frame->tnc2Text();
    if (header.find('>') == std::string::npos) __builtin_trap();
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto address = QelAx25Address::parse(text)) {
    if (address->call.empty()) __builtin_trap();
  }
  // An SSID has four bits in AX.25, hence 0 to 15; text giving no number passes.
  if (const auto number = QelAx25Address::ssidNumber(text); number && (*number < 0 || *number > 15)) __builtin_trap();
  // Static, so it is built on the first run and reused for later inputs.
  static const QelAprsSymbolIndex index({}, {{"AB", "\\k"}, {"CD", "/k"}});
  if (const auto symbol = QelAprsSymbol::fromDestination(text, false, index)) {
    if (symbol->table.empty() || symbol->code.empty()) __builtin_trap();
    (void)symbol->category();
    (void)symbol->usesCourse();
    (void)symbol->symbolDescription(index);
  }
  (void)QelAprsSymbol::fromSsid(text);
  return 0;
}
