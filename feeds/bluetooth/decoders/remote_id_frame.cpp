#include "feeds/bluetooth/decoders/remote_id_frame.h"

#include <array>

std::vector<QelRemoteIdMessage> QelRemoteIdFrame::messagesOf(std::span<const uint8_t> payload) {
  std::vector<QelRemoteIdMessage> messages;
  if (payload.empty()) return messages;
  if (!isMessagePack(payload)) {
    if (auto message = QelRemoteIdMessage::decode(payload)) messages.push_back(std::move(*message));
    return messages;
  }
  constexpr size_t kHeader = 3;
  constexpr size_t kSize = QelRemoteIdMessage::kSize;
  if (payload.size() < kHeader || payload[1] != kSize) return messages;
  const size_t count = payload[2];
  if (count < 1 || count > kMaxPackMessages || payload.size() < kHeader + kSize * count)
    return messages;
  std::array<int, 6> perType{};
  messages.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto bytes = payload.subspan(kHeader + kSize * i, kSize);
    // Packs carry only the six message types, never another pack.
    if (bytes[0] > 0x5F) return {};
    auto message = QelRemoteIdMessage::decode(bytes);
    if (!message) return {};
    if (++perType[size_t(message->type)] > QelRemoteIdMessage::messagePackLimit(message->type))
      return {};
    messages.push_back(std::move(*message));
  }
  return messages;
}

std::string QelRemoteIdFrame::addressKey() const {
  if (isThisDevice) return "ble:" + address;
  switch (transport) {
    case QelDrone::Transport::bt4:
    case QelDrone::Transport::bt5:
      return "bt:" + address;
    case QelDrone::Transport::beacon:
    case QelDrone::Transport::nan:
      break;
  }
  return "wifi:" + address;
}
