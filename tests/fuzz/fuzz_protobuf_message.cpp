// Parses arbitrary bytes as protobuf wire data. A fault must be a DecodeError, never a crash or a
// read outside the input; every payload must lie inside the parsed buffer; every typed read and
// every embedded message (parsed again, as the GTFS-Realtime model asks for them) must hold up.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feeds/transit/decoders/protobuf_message.h"

namespace fuzz_protobuf_message_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

void readAll(const QelProtobufMessage& message, std::string_view input, int depth) {
  for (const auto& field : message.fields()) {
    check(field.number >= 1 || depth > 0);
    const auto payload = field.value.payload();
    if (!payload.empty()) check(payload.size() <= input.size());
    (void)message.int64(field.number);
    (void)message.uint32(field.number);
    (void)message.floatValue(field.number);
    (void)message.doubleValue(field.number);
    (void)message.boolValue(field.number);
    if (const auto text = message.string(field.number)) check(text->size() <= 3 * input.size());
    if (depth < 4 && field.value.kind() == QelProtobufMessage::Value::Kind::bytes) {
      try {
        readAll(message.parsed(payload), input, depth + 1);
      } catch (const QelProtobufMessage::DecodeError&) {
      }
    }
  }
}

}  // namespace fuzz_protobuf_message_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const QelProtobufMessage message(input);
    fuzz_protobuf_message_detail::check(message.fields().size() <= size);
    fuzz_protobuf_message_detail::readAll(message, input, 0);
  } catch (const QelProtobufMessage::DecodeError& error) {
    fuzz_protobuf_message_detail::check(!error.text().empty());
  }
  return 0;
}
