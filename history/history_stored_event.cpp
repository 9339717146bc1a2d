/*
 * Turns an event row into a value and, on request, rebuilds the datalink or APRS message from its
 * payload. fromRow reads the columns by position and unpacks compressed payloads, so both message
 * methods work on plain bytes. They fetch the decoders from one process-wide slot guarded by a
 * mutex. Rows can be read before decoders are installed, but messages come back absent until then.
 */
#include "history/history_stored_event.h"

#include <mutex>

#include "history/history_codec.h"
#include "history/history_item.h"

namespace history_stored_event_detail {

struct Slot {
  std::mutex lock;
  std::shared_ptr<const QelHistoryEventDecoders> decoders;
};

// A local static is built on first use, and C++ makes that safe between threads and independent of
// initialisation order across files.
Slot& slot() {
  static Slot instance;
  return instance;
}

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string lossyUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = bytes[i];
    // The lead byte gives the length: 0xE2 >> 4 is 0xE, so 3. A stray continuation byte, or 0xF8
    // and above, gives 0 and is invalid.
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool valid = length > 0 && i + length <= bytes.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
    if (valid && length > 1) {
      // The mask keeps the lead byte's value bits: 0x7F >> 3 is 0x0F for three bytes. E2 82 AC
      // becomes 0x2, then 0x82, then 0x20AC.
      uint32_t cp = b & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
      // The smallest code point each length may carry, which rejects overlong forms: C0 80 decodes
      // to 0, below 0x80.
      const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = cp >= minimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character after a broken lead survives: E2 41 gives
      // U+FFFD and then A.
      i += 1;
      continue;
    }
    out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    i += length;
  }
  return out;
}

}  // namespace history_stored_event_detail

const QelHistoryEventDecoders& QelHistoryEventDecoders::current() {
  static thread_local std::shared_ptr<const QelHistoryEventDecoders> held;
  auto& s = history_stored_event_detail::slot();
  std::lock_guard guard(s.lock);
  if (!s.decoders) s.decoders = std::make_shared<const QelHistoryEventDecoders>();
  // The thread's own share keeps the decoders alive after the lock is released, even if install
  // replaces them. The reference holds until this thread calls current() again.
  held = s.decoders;
  return *held;
}

void QelHistoryEventDecoders::install(QelHistoryEventDecoders decoders) {
  auto& s = history_stored_event_detail::slot();
  std::lock_guard guard(s.lock);
  // A new object takes the slot and the old one is never altered, so a thread in the middle of a
  // decode keeps a consistent set.
  s.decoders = std::make_shared<const QelHistoryEventDecoders>(std::move(decoders));
}

std::shared_ptr<const QelDatalinkMessage> QelHistoryStoredEvent::datalinkMessage(
    const std::optional<QelUuid>& configId, const std::optional<std::string>& aircraftAddress,
    const std::optional<std::string>& callsign) const {
  if (!payload) return nullptr;
  const auto& decoders = QelHistoryEventDecoders::current();
  if (!decoders.datalinkMessage) return nullptr;
  // The decoder receives a view of this local text, so it must copy what it wants to keep.
  const std::string line = history_stored_event_detail::lossyUtf8(*payload);
  return decoders.datalinkMessage(line, time, configId, aircraftAddress, callsign);
}

std::optional<QelAprsMessage> QelHistoryStoredEvent::aprsMessage(bool viaInternet) const {
  if (!payload) return std::nullopt;
  const auto& decoders = QelHistoryEventDecoders::current();
  if (!decoders.aprsMessage) return std::nullopt;
  // The bytes go to the decoder unchanged, without the UTF-8 repair used for datalink lines.
  auto message = decoders.aprsMessage(*payload, time);
  if (message && viaInternet) return message->markedViaInternet();
  return message;
}

QelHistoryStoredEvent QelHistoryStoredEvent::fromRow(const QelHistoryStatement& row) {
  QelHistoryStoredEvent e;
  e.id = row.int64(0);
  // The column holds milliseconds: 1500 becomes 1.5 seconds.
  e.time = QelDate::fromUnixSeconds(static_cast<double>(row.int64(1)) / 1000.0);
  e.type = qelHistoryEventTypeFromId(row.int64(2));
  e.sourceId = row.int64(3);
  e.sightingId = row.optionalInt64(4);
  e.subject = row.optionalText(5);
  e.peer = row.optionalText(6);
  // Microdegrees within the Int32 range; anything else is not a stored coordinate.
  const auto coordinate = [&row](int column) -> std::optional<double> {
    const auto value = row.optionalInt64(column);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    // 52520008 becomes 52.520008 degrees.
    return static_cast<double>(*value) / 1000000.0;
  };
  e.latitude = coordinate(7);
  e.longitude = coordinate(8);
  e.summary = row.optionalText(9);
  // An unknown format number is treated as none, so its payload column is not read at all.
  const auto format = QelHistoryEvent::formatFromRawValue(row.int64(10)).value_or(QelHistoryEvent::Format::none);
  switch (format) {
    case QelHistoryEvent::Format::none:
      break;
    case QelHistoryEvent::Format::line:
    case QelHistoryEvent::Format::json:
      e.payload = row.blob(11);
      break;
    case QelHistoryEvent::Format::compressedLine:
    case QelHistoryEvent::Format::compressedJSON:
      if (auto blob = row.blob(11)) e.payload = decompressPayload(*blob);
      break;
  }
  e.isJSON = format == QelHistoryEvent::Format::json || format == QelHistoryEvent::Format::compressedJSON;
  return e;
}
