#pragma once
// One aircraft's datalink traffic in brief: how many messages, when, over which links, the
// identity it reported, the route and OOOI times of the current leg, the link state of the latest
// media advisory and when ADS-C and CPDLC were last heard. Kept per address by the datalink store
// and inside the aircraft record; stored in the history as part of that record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"

#define QEL_DATALINK_SUMMARY_FIELDS(F)                         \
  F(int64_t, messageCount)                                     \
  F(std::optional<QelDate>, firstMessage)                      \
  F(std::optional<QelDate>, lastMessage)                       \
  F(std::optional<std::string>, lastLabel)                     \
  F(std::optional<std::vector<std::string>>, links)            \
  F(std::optional<std::string>, registration)                  \
  F(std::optional<std::string>, flight)                        \
  F(std::optional<std::string>, departure)                     \
  F(std::optional<std::string>, destination)                   \
  F(std::optional<std::string>, eta)                           \
  F(std::optional<std::string>, gateOut)                       \
  F(std::optional<std::string>, wheelsOff)                     \
  F(std::optional<std::string>, wheelsOn)                      \
  F(std::optional<std::string>, gateIn)                        \
  F(std::optional<QelDate>, eventsHeard)                       \
  F(std::optional<std::string>, currentLink)                   \
  F(std::optional<bool>, currentLinkEstablished)               \
  F(std::optional<std::string>, currentLinkTime)               \
  F(std::optional<std::vector<std::string>>, availableLinks)   \
  F(std::optional<QelDate>, lastAdsc)                          \
  F(std::optional<QelDate>, lastCpdlc)

struct QelDatalinkMessage;

struct QelDatalinkSummary {
  QEL_RECORD_FIELDS(QelDatalinkSummary, QEL_DATALINK_SUMMARY_FIELDS)

  // The empty summary: messageCount 0, everything else absent.
  QelDatalinkSummary() = default;
  // The summary of this one message: its time, label and link; the registration the aircraft
  // sent (not from an uplink), the flight only from a downlink; route and OOOI times; the link
  // state of a media advisory without error; when ADS-C and CPDLC were heard.
  explicit QelDatalinkSummary(const QelDatalinkMessage& message);

  // Folds a summary of later traffic into this one. A new flight leg (another flight number, or a
  // new OUT time after the aircraft was already ON or IN) first forgets the leg's route and times.
  void merge(const QelDatalinkSummary& incoming);

  // Whether this (merged) summary says something worth recording that `previous` did not:
  // identity, route, OOOI or link state, or the first ADS-C or CPDLC traffic. Counts and times
  // growing is no news.
  bool hasNews(const std::optional<QelDatalinkSummary>& previous) const;

  // The stored form: one member per present field, "messageCount" always written and required.
  // Reading throws QelJsonDecodeError.
  QelJsonValue toJson() const;
  static QelDatalinkSummary fromJson(const QelJsonValue& json);

  friend bool operator==(const QelDatalinkSummary&, const QelDatalinkSummary&) = default;
};

template <>
struct std::hash<QelDatalinkSummary> {
  size_t operator()(const QelDatalinkSummary& summary) const noexcept {
    return qelRecordHash(summary);
  }
};
