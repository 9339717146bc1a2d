#pragma once
// The datalink store: the ACARS and VDL2 messages of about the last hour, filed under the aircraft
// they are about (by 24-bit address), with a running summary per aircraft. A message naming an
// aircraft the store cannot identify yet waits in `unmatched` until a later message with the same
// registration, or the aircraft's callsign heard on a live track, ties it to an address; a message
// naming no aircraft goes to `groundTraffic`. While filing, the store learns which address goes
// with which registration. A plain value, changed on the main thread only.

#include <cstdint>
#include <functional>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "model/records/datalink_message.h"
#include "model/records/datalink_summary.h"
#include "model/records/learned_registrations.h"

struct QelDatalinkStore {
  static constexpr size_t kPerAircraftLimit = 500;
  static constexpr size_t kListLimit = 2000;
  static constexpr double kKeepSeconds = 3600;

  // The sender of the live aircraft flying a flight (an ICAO callsign) at a time, or nothing.
  using FlightLookup = std::function<std::optional<std::string>(const std::string& flight, QelDate at)>;

  struct Filed {
    // The message as filed: with its aircraft address and match when one was found.
    QelDatalinkMessage message;
    // Waiting messages this filing moved under the message's aircraft, by that address.
    std::unordered_map<std::string, std::vector<QelDatalinkMessage>> attached;
    // A registration was learned, or its address changed.
    bool learnedSomething = false;
  };

  // Aircraft address -> its messages in receive order.
  std::unordered_map<std::string, std::vector<QelDatalinkMessage>> byAircraft;
  std::vector<QelDatalinkMessage> unmatched;
  std::vector<QelDatalinkMessage> groundTraffic;
  std::unordered_map<std::string, QelDatalinkSummary> summaries;
  QelLearnedRegistrations learned;
  // Source -> lines its datalink reader could not read.
  std::unordered_map<QelUuid, int64_t> unreadable;

  // The learned registrations from their stored form; none stored gives none.
  void restoreLearnedRegistrations(const std::optional<QelLearnedRegistrations>& stored);
  // The learned registrations in their stored form (what restoreLearnedRegistrations reads).
  const QelLearnedRegistrations& learnedRegistrationsPropertyList() const { return learned; }

  // Learns from the message, matches it to an aircraft (the address its frame carried, a learned
  // registration, a registration of an algorithmic register, its flight through `lookup`) and
  // files it there, taking along the waiting messages of the same registration; else it waits
  // (when it names an aircraft) or joins the ground traffic. Never fails.
  Filed file(QelDatalinkMessage message, const FlightLookup& lookup);

  // Whether the message names an aircraft at all: a frame or ADS-C address, a registration with a
  // letter or digit, or a flight that is not blank.
  static bool concernsAircraft(const QelDatalinkMessage& message);

  // Takes the waiting messages whose flight (in its ICAO form, else the ADS-C flight id) is the
  // callsign (blanks trimmed, upper-cased), files them under `address` and answers them in order.
  std::vector<QelDatalinkMessage> claimUnmatched(const std::string& callsign, const std::string& address);

  void countUnreadable(const QelUuid& id) { ++unreadable[id]; }

  // Drops what was received more than an hour before `now`, and the summaries whose last message
  // is that old; true when anything went. Learned registrations and counts stay.
  bool prune(QelDate now);

  // How many messages of every list were received at or after `since`.
  int64_t countReceivedSince(QelDate since) const;

  // The messages of an aircraft (either letter case), newest first.
  std::vector<QelDatalinkMessage> messages(const std::string& aircraft) const;

  // Empties everything heard; the learned registrations stay.
  void clear();

 private:
  void fileUnderAircraft(const QelDatalinkMessage& message, const std::string& address);
  std::vector<QelDatalinkMessage> attachByRegistration(const std::string& registration,
                                                       const std::string& address);
  // Takes the unmatched messages that `belongs` picks and files them under `address`.
  std::vector<QelDatalinkMessage> takeUnmatched(const std::function<bool(const QelDatalinkMessage&)>& belongs,
                                                const std::string& address, QelDatalinkMessage::Match reason);
  static void appendCapped(std::vector<QelDatalinkMessage>& list, QelDatalinkMessage message);
};
