#pragma once
// The datalink store: the ACARS and VDL2 messages of about the last hour, filed under the aircraft
// they are about (by 24-bit address), with a running summary per aircraft. A message naming an
// aircraft the store cannot identify yet waits in `unmatched` until a later message with the same
// registration, or the aircraft's callsign heard on a live track, ties it to an address; a message
// naming no aircraft goes to `groundTraffic`. While filing, the store learns which address goes
// with which registration.
//
// A message's aircraft is found by five tests, in the order of QelDatalinkMessage::Match, the
// first that gives an address deciding: the aircraft's end of the VDL2 frame, the ADS-C airframe
// address, a registration learned before, a registration whose register gives addresses by rule,
// and a live aircraft flying the message's flight (through the caller's look-up).
//
// A plain value, changed on the main thread only; the static tests use only their arguments.
// Bounds: 500 messages per aircraft and 20,000 under all aircraft together (a peer naming a new
// aircraft on every line must not fill memory for an hour), 2000 unmatched, 2000 ground traffic
// (a full list makes a tenth of its room at once), the oldest going first.
// The lists hold their messages as immutable shared values: whoever copies a list (the messages
// panel every second, the inspector) shares the messages instead of copying them; a message the
// store ties to an aircraft later is replaced by a new one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "model/records/datalink_message.h"
#include "model/records/datalink_summary.h"
#include "model/records/learned_registrations.h"

struct QelDatalinkStore {
  static constexpr size_t kPerAircraftLimit = 500;
  static constexpr size_t kAircraftTotalLimit = 20000;
  static constexpr size_t kListLimit = 2000;
  static constexpr double kKeepSeconds = 3600;

  // The address of the live aircraft flying under an ICAO callsign, or nothing.
  using CallsignLookup = std::function<std::optional<std::string>(const std::string& callsign)>;
  // An aircraft address and how it was found.
  using Matched = std::pair<std::string, QelDatalinkMessage::Match>;

  struct Filed {
    // The message as filed: with its aircraft address and match when one was found.
    QelDatalinkMessage message;
    // Waiting messages this filing moved under the message's aircraft, by that address.
    std::unordered_map<std::string, std::vector<QelDatalinkMessage>> attached;
    // A registration was learned, or its address changed.
    bool learnedSomething = false;
  };

  // Aircraft address -> its messages in receive order.
  std::unordered_map<std::string, std::vector<QelDatalinkMessageRef>> byAircraft;
  // The messages in byAircraft, kept by the operations below.
  size_t aircraftMessageCount = 0;
  std::vector<QelDatalinkMessageRef> unmatched;      // in filing order
  std::vector<QelDatalinkMessageRef> groundTraffic;  // in filing order
  std::unordered_map<std::string, QelDatalinkSummary> summaries;
  QelLearnedRegistrations learned;
  // Source -> lines its datalink reader could not read.
  std::unordered_map<QelUuid, int64_t> unreadable;

  // The learned registrations from their stored form; none stored gives none.
  void restoreLearnedRegistrations(const std::optional<QelLearnedRegistrations>& stored);
  // The learned registrations in their stored form (what restoreLearnedRegistrations reads).
  const QelLearnedRegistrations& learnedRegistrationsPropertyList() const { return learned; }

  // Learns from the message (a frame or ADS-C address with a registration), matches it and files
  // it under its aircraft, taking along the waiting messages of the same registration; else it
  // waits (when it concerns an aircraft) or joins the ground traffic. Never fails.
  Filed file(QelDatalinkMessage message, const CallsignLookup& lookup);

  // The five tests in order; nothing when none gives an address.
  static std::optional<Matched> matchAircraft(const QelDatalinkMessage& message,
                                            const QelLearnedRegistrations& learned,
                                            const CallsignLookup& lookup);
  // Whether the message names an aircraft at all: an end of its frame typed as an aircraft, an
  // ADS-C airframe address, a registration with a letter or number, or a flight that is not blank.
  static bool concernsAircraft(const QelDatalinkMessage& message);
  // How a message stored under `address` was matched, worked out again without the live world:
  // the first four tests, then the flight's callsign compared with `callsign` (the callsign the
  // aircraft had, blanks removed and upper-cased) in place of the look-up.
  static std::optional<Matched> explainMatch(const QelDatalinkMessage& message,
                                           const QelLearnedRegistrations& learned,
                                           const std::optional<std::string>& callsign,
                                           const std::string& address);

  // Files a matched message (address and match set) under `address`, in time order, and merges
  // it into the address's summary.
  void fileUnderAircraft(const QelDatalinkMessage& message, const std::string& address);
  // Moves the waiting messages of the registration's key under `address` (matched by learned
  // registration): the moved messages by that address, or nothing. A registration without letters
  // or numbers names no aircraft and moves nothing.
  std::unordered_map<std::string, std::vector<QelDatalinkMessage>> attachUnmatchedByRegistration(
      const std::string& registration, const std::string& address);
  // Moves the waiting messages whose flight (in its ICAO form, else the ADS-C flight id) is the
  // callsign (blanks removed, upper-cased) under `address`, and answers them in order.
  std::vector<QelDatalinkMessage> attachUnmatchedByCallsign(const std::string& callsign,
                                                            const std::string& address);

  void countUnreadable(const QelUuid& id) { ++unreadable[id]; }

  // Drops what was received more than an hour before `now`, and the summaries whose last message
  // is that old; true when anything went. Learned registrations and counts stay.
  bool prune(QelDate now);

  // The messages received at or after `now` minus `minutes`, counted from the newest end of each
  // list back to its first older message.
  int64_t recentMessageCount(QelDate now, double minutes) const;

  // The messages filed under an aircraft (either letter case), newest first.
  std::vector<QelDatalinkMessageRef> messages(const std::string& address) const;

  // Empties everything heard; the learned registrations stay.
  void clear();

 private:
  // Takes the waiting messages that `belongs` picks and files them under `address`.
  std::vector<QelDatalinkMessage> takeUnmatched(const std::function<bool(const QelDatalinkMessage&)>& belongs,
                                                const std::string& address, QelDatalinkMessage::Match reason);
  static void appendCapped(std::vector<QelDatalinkMessageRef>& list, QelDatalinkMessage message);
  // Past the total limit, drops the oldest messages filed under aircraft (ties going together)
  // until a tenth of the limit is free, with the summaries of the aircraft left without any: a
  // summary outlives its messages only while they fit, or a peer naming a new aircraft on every
  // line would grow the summaries without bound for the hour until pruning.
  void trimAircraftMessages();
};
