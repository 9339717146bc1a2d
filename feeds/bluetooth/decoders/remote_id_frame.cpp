/*
 * Decodes a received payload into the caller's vector, emptying it again at the first broken rule,
 * and builds the text key of a transmitter from how it was heard and its address.
 */
#include "feeds/bluetooth/decoders/remote_id_frame.h"

#include <array>

void QelRemoteIdFrame::messagesOf(std::span<const uint8_t> payload,
                                  std::vector<QelRemoteIdMessage>& messages) {
  messages.clear();
  if (payload.empty()) return;
  if (!isMessagePack(payload)) {
    if (!QelRemoteIdMessage::decode(payload, messages.emplace_back())) messages.clear();
    return;
  }
  constexpr size_t kHeader = 3;
  constexpr size_t kSize = QelRemoteIdMessage::kSize;
  if (payload.size() < kHeader || payload[1] != kSize) return;
  const size_t count = payload[2];
  // The total is checked before the loop cuts fixed slices: a count of 2 needs 3 + 25 * 2 = 53
  // bytes. Bytes after the last message are ignored.
  if (count < 1 || count > kMaxPackMessages || payload.size() < kHeader + kSize * count) return;
  std::array<int, 6> perType{};
  messages.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto bytes = payload.subspan(kHeader + kSize * i, kSize);
    // Packs carry only the six message types, never another pack.
    auto& message = messages.emplace_back();
    // The order matters: the type may index perType only once the first two tests have passed. A
    // third Basic ID counts to 3, above its limit of 2, and drops the whole pack.
    if (bytes[0] > 0x5F || !QelRemoteIdMessage::decode(bytes, message) ||
        ++perType[size_t(message.type)] > QelRemoteIdMessage::messagePackLimit(message.type)) {
      messages.clear();
      return;
    }
  }
}

std::string QelRemoteIdFrame::addressKey() const {
  std::string key;
  addressKey(key);
  return key;
}

void QelRemoteIdFrame::addressKey(std::string& out) const {
  if (isThisDevice) {
    out.assign("ble:");
  } else {
    switch (transport) {
      case QelDrone::Transport::bt4:
      case QelDrone::Transport::bt5:
        out.assign("bt:");
        break;
      case QelDrone::Transport::beacon:
      case QelDrone::Transport::nan:
        out.assign("wifi:");
        break;
    }
  }
  out += address;
}
