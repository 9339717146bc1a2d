#pragma once
// The readsb line `scripts/hostile-peer --mode addresses` sends for its `n`-th address at `now`
// (Unix seconds): a new sender on every line, for the benches that measure a flood. Benches run
// in the C locale, so the printed decimals take a point.

#include <cstdio>
#include <string>

namespace bench_hostile_peer {

inline std::string addressLine(int n, double now) {
  char text[320];
  std::snprintf(
      text, sizeof text,
      "{\"now\":%.1f,\"hex\":\"%06x\",\"type\":\"adsb_icao\",\"flight\":\"HOST%04d\","
      "\"alt_baro\":%d,\"gs\":420.0,\"track\":90.0,\"lat\":%.5f,\"lon\":%.5f,\"seen\":0.1,\"rssi\":-20.0}",
      now, n & 0xFFFFFF, n % 10000, 30000 + n % 1000, 51.0 + (n % 1000) / 1000.0, -0.5 + (n % 777) / 1000.0);
  return text;
}

}  // namespace bench_hostile_peer
