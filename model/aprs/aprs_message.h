#pragma once
// One APRS message-type packet: a message, acknowledgement or rejection, bulletin, announcement,
// weather-service bulletin, NTS message, directed query, telemetry definition or item in a message.
// It has no stored form: the history keeps raw lines and decodes them again.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/date.h"
#include "common/record_fields.h"

#define QEL_APRS_MESSAGE_FIELDS(F)                 \
  F(std::string, id)                               \
  F(QelAprsMessage::Kind, kind)                    \
  F(std::string, sender)                           \
  F(std::string, addressee)                        \
  F(std::string, text)                             \
  F(std::optional<std::string>, number)            \
  F(std::optional<std::string>, replyAck)          \
  F(std::optional<std::string>, group)             \
  F(bool, viaInternet)                             \
  F(QelDate, received)

struct QelAprsMessage {
  enum class Kind {
    message,
    ack,
    reject,
    bulletin,
    announcement,
    groupBulletin,
    nws,
    nts,
    query,
    telemetryDefinition,
    itemInMessage
  };

  QEL_RECORD_FIELDS(QelAprsMessage, QEL_APRS_MESSAGE_FIELDS)

  // sender ">" addressee ":" (number, else text) "@" the received time in seconds since 2001 as
  // the shortest text that reads back to the same double, always with a fraction ("12.0", "12.25").
  static std::string makeId(std::string_view sender, std::string_view addressee,
                            const std::optional<std::string>& number, std::string_view text,
                            QelDate received);
  // The id this message's own fields give.
  std::string idFromFields() const;

  // A copy flagged as having come from an internet source, its id built again; unchanged when
  // already flagged.
  QelAprsMessage markedViaInternet() const;

  friend bool operator==(const QelAprsMessage&, const QelAprsMessage&) = default;
};

template <>
struct QelEnumStrings<QelAprsMessage::Kind> {
  using Kind = QelAprsMessage::Kind;
  static constexpr std::pair<Kind, std::string_view> values[] = {
      {Kind::message, "message"},
      {Kind::ack, "ack"},
      {Kind::reject, "reject"},
      {Kind::bulletin, "bulletin"},
      {Kind::announcement, "announcement"},
      {Kind::groupBulletin, "groupBulletin"},
      {Kind::nws, "nws"},
      {Kind::nts, "nts"},
      {Kind::query, "query"},
      {Kind::telemetryDefinition, "telemetryDefinition"},
      {Kind::itemInMessage, "itemInMessage"}};
};

template <>
struct std::hash<QelAprsMessage> {
  size_t operator()(const QelAprsMessage& message) const noexcept {
    return qelRecordHash(message);
  }
};
