// Reads arbitrary bytes as a Remote ID payload: the first byte chooses the transport, a counter
// and the reception second, the rest is the payload. Nothing may crash; every message must be one
// of the six types with its 25 bytes taken from the payload in order, a pack within its limits;
// the same bytes go through an assembler, whose waypoints must be drone reports of the frame's
// transmitter whose stored forms read back. A second frame a little later exercises the repeat
// test, and a tick the release and forgetting.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/json_value.h"
#include "feeds/bluetooth/decoders/remote_id_assembler.h"

namespace fuzz_remote_id_frame_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_remote_id_frame_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_remote_id_frame_detail::check;
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::span<const uint8_t> payload(data + 1, size - 1);

  const auto messages = QelRemoteIdFrame::messagesOf(payload);
  const bool pack = QelRemoteIdFrame::isMessagePack(payload);
  check(messages.size() <= (pack ? QelRemoteIdFrame::kMaxPackMessages : 1));
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto& message = messages[i];
    const size_t at = pack ? 3 + 25 * i : 0;
    check(message.type >= 0 && message.type <= 5);
    check(std::equal(message.bytes.begin(), message.bytes.end(), payload.begin() + std::ptrdiff_t(at)));
    check(message.drone.lastMessageType == message.type);
    if (message.location) {
      check(message.location->latitude >= -90 && message.location->latitude <= 90);
      check(message.location->longitude >= -180 && message.location->longitude <= 180);
    }
    if (message.drone.direction) check(*message.drone.direction >= 0 && *message.drone.direction < 360);
  }

  QelRemoteIdAssembler assembler;
  QelRemoteIdFrame frame;
  frame.transport = QelDrone::allTransports[control & 3];
  frame.isThisDevice = (control & 4) != 0;
  if (control & 8) frame.counter = uint8_t(control);
  frame.addressIsRandom = (control & 16) != 0;
  frame.address = "AA:BB:CC:DD:EE:FF";
  frame.payload.assign(payload.begin(), payload.end());
  frame.received = QelDate::fromUnixSeconds(1'700'000'000.0 + (control >> 5) * 450.0);
  frame.heardBy = "Fuzz";
  for (const double after : {0.0, 1.0, 6.0}) {
    QelRemoteIdFrame again = frame;
    again.received = frame.received + after;
    const auto result = assembler.ingest(again);
    check(result.undecodable == messages.empty());
    check(!(result.duplicate && !result.waypoints.empty()));
    auto waypoints = result.waypoints;
    const auto ticked = assembler.tick(again.received + 5.0);
    waypoints.insert(waypoints.end(), ticked.begin(), ticked.end());
    for (const auto& waypoint : waypoints) {
      check(waypoint.drone.has_value());
      check(waypoint.drone->lastTransport == frame.transport);
      if (waypoint.heading) check(*waypoint.heading >= 0 && *waypoint.heading < 360);
      const std::string stored = waypoint.toJson().jsonText();
      const auto parsed = QelJsonValue::parse(stored);
      check(parsed.has_value());
      check(QelWaypoint::fromJson(*parsed).toJson().jsonText() == stored);
    }
  }
  return 0;
}
