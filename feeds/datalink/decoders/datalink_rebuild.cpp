/*
 * Decodes a stored line again through decodeJson, then lays the stored facts over the result:
 * first the source, then the filed address, and last the match, which is worked out once both of
 * these are in place.
 */
#include "feeds/datalink/decoders/datalink_rebuild.h"

#include "common/text.h"
#include "feeds/datalink/decoders/datalink_decoder.h"
#include "model/records/datalink_store.h"

std::optional<QelDatalinkMessage> qelRebuildDatalinkMessage(std::string_view line, QelDate received,
                                                            const std::optional<QelUuid>& configId,
                                                            const std::optional<std::string>& aircraftAddress,
                                                            const std::optional<std::string>& callsign) {
  auto message = QelDatalinkDecoder::decodeJson(line, received);
  if (!message) return std::nullopt;
  message->configId = configId;
  // Without a stored address the message keeps whatever address and match decodeJson gave it, and
  // no match is worked out here.
  if (!aircraftAddress) return message;
  message->aircraftAddress = aircraftAddress;
  std::optional<std::string> stored;
  if (callsign) stored = qelAsciiUpper(qelTrimSpacesAndTabs(*callsign));
  const auto explained = QelDatalinkStore::explainMatch(*message, QelLearnedRegistrations{}, stored, *aircraftAddress);
  message->matchedBy = explained && explained->first == *aircraftAddress
                           ? explained->second
                           : QelDatalinkMessage::Match::registrationLearned;
  return message;
}
