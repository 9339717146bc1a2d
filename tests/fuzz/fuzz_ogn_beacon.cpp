// OGN beacons over arbitrary TNC2 lines: each line is decoded by the APRS decoder (or, when it
// refuses it, given to the parser with an empty packet) and parsed. Nothing may crash; the report
// must count exactly its own destination, keep the reception time, and hold finite numbers only;
// the privacy decision over a loaded database must never let a flagged id pass.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "feeds/aprs/decoders/aprs_decoder.h"
#include "feeds/ogn/decoders/ogn.h"
#include "feeds/ogn/decoders/ogn_privacy.h"

namespace fuzz_ogn_beacon_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkFinite(const std::optional<double>& value) { check(!value || std::isfinite(*value)); }

const QelOgnDeviceDatabase& database() {
  static QelOgnDeviceDatabase* const db = [] {
    auto* made = new QelOgnDeviceDatabase("", "https://ddb.example/", [](const QelOgnDeviceDatabase::Request&) {
      QelOgnDeviceDatabase::Response response;
      response.status = 200;
      response.body = R"([{"device_type":"F","device_id":"DDA5BA","tracked":"N"},)"
                      R"({"device_type":"F","device_id":"DD1234","identified":"N"}])";
      return response;
    });
    made->download(true, QelDate::fromUnixSeconds(1717243200));
    return made;
  }();
  return *db;
}

}  // namespace fuzz_ogn_beacon_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_ogn_beacon_detail;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const QelDate received = QelDate::fromUnixSeconds(1717243200);
  auto packet = QelAprsDecoder::decodeTnc2Line(std::span<const uint8_t>(data, size), received);
  if (!packet) packet.emplace();
  QelOgn::Report report = QelOgn::parse(*packet, line, received);
  const QelGlider& g = report.glider;
  check(g.received == received);
  check(g.messageCounts && g.messageCounts->size() == 1 && g.messageCounts->begin()->second == 1);
  check(g.toCall == g.messageCounts->begin()->first);
  if (report.isStatus) check(g.lastInformation.has_value());
  if (report.time) check(std::fabs(*report.time - received) <= 43200);
  check(report.isStatus ? !g.reported : g.reported.has_value());
  for (const auto* value : {&g.turnRate, &g.flightLevel, &g.signal, &g.frequencyOffset, &g.transmitPower})
    checkFinite(*value);
  if (report.id) check(report.id->address.size() == 6 && g.address == report.id->address);
  check(!g.unparsed || !g.unparsed->empty());
  check(!g.heard || !g.heard->empty());

  const bool flagged = report.id && (report.id->stealth || report.id->noTracking);
  const auto decision = QelOgnPrivacy::decide(report, packet->source, database(), true);
  if (flagged) check(decision != QelOgnPrivacy::Decision::pass);
  if (decision == QelOgnPrivacy::Decision::pass && report.glider.identified == false)
    check(!report.glider.registration && !report.glider.fanetName && !report.glider.pilotName);
  return 0;
}
