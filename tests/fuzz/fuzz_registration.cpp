// Address, registration-mark and callsign parsing on arbitrary text. Besides not crashing, the
// look-ups must agree with each other: a mark made from an address leads back to that address,
// and an ICAO callsign is its own ICAO callsign.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/airlines.h"
#include "common/icao_address.h"

namespace fuzz_registration_detail {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkAddress(QelIcaoAddress address) {
  (void)address.country();
  check(QelIcaoAddress::fromHex(address.hexText()) == address || address.value > 0xFFFFFF);
  if (const auto mark = address.registration())
    check(QelIcaoAddress::fromRegistration(*mark) == address);
  if (const auto n = address.nNumber()) check(address.registration() == n);
}

}  // namespace fuzz_registration_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_registration_detail;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto a = QelIcaoAddress::fromHex(text)) {
    check(a->value <= 0xFFFFFF);
    checkAddress(*a);
  }
  if (const auto a = QelIcaoAddress::fromRegistration(text)) {
    check(a->value <= 0xFFFFFF);
    checkAddress(*a);
  }
  if (size >= 4)
    checkAddress(QelIcaoAddress{uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 |
                                uint32_t(data[2]) << 8 | data[3]});
  if (size >= 3)
    checkAddress(QelIcaoAddress{uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2]});

  (void)QelAirlines::airlineByIata(text);
  (void)QelAirlines::airlineByIcao(text);
  (void)QelAirlines::airlineLabel(text);
  if (const auto split = QelAirlines::splitCallsign(text)) {
    check(split->first.size() == 2 || split->first.size() == 3);
    check(!split->second.empty() && split->second.size() <= 5);
  }
  if (const auto icao = QelAirlines::icaoCallsign(text)) {
    check(QelAirlines::splitCallsign(text).has_value());
    check(QelAirlines::icaoCallsign(*icao) == icao);
  }
  return 0;
}
