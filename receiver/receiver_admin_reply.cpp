/*
 * Parses a reply line once and picks out its optional members independently of each other.
 */
#include "receiver/receiver_admin_reply.h"

#include "common/json_value.h"
#include "model/records/lenient_json.h"

std::optional<QelReceiverAdminReply::Fields> QelReceiverAdminReply::Fields::decode(
    std::string_view line) {
  const auto value = QelJsonValue::parse(line);
  if (!value || !value->isObject()) return std::nullopt;
  Fields fields;
  fields.code = qelLenientString(*value, "code");
  // When the reader yields no value, the flag counts as false.
  fields.replug = qelLenientBool(*value, "replug").value_or(false);
  if (const QelJsonValue* state = value->find("state"))
    fields.state = QelReceiverAdminState::decode(*state);
  return fields;
}
