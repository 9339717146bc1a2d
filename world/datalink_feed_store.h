#pragma once
// The datalink store of the world: the ACARS and VDL2 messages of the last hour filed by aircraft
// (QelDatalinkStore), the registrations learned from them, and the unreadable lines counted per
// source. Filing a message merges its summary into the aircraft's track, ingests its ADS-C
// position and hands its event and the messages it attached to the history; views are told at
// most about once a second (the deferred publication moves the revision), and learned
// registrations reach the settings about 30 s after the first one (the deferred save).
//
// Ingestion asks it two things: a new aircraft track takes the summary already waiting for its
// address, and an aircraft heard with a new callsign claims the messages waiting for that flight.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "history/history_item.h"
#include "model/records/datalink_message.h"
#include "model/records/datalink_store.h"
#include "model/records/datalink_summary.h"
#include "model/records/learned_registrations.h"
#include "model/source_config.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "world/source_names.h"

class QelDatalinkFeedStore {
 public:
  struct Environment {
    // The sender of the live aircraft flying under a callsign now (the track store's answer).
    QelDatalinkStore::CallsignLookup aircraftSender;
    // Merges a summary into the aircraft track filed under `sender`.
    std::function<void(const QelDatalinkSummary& summary, const std::string& sender)> applySummary;
    // Ingests an ADS-C position as a report of the message's source.
    std::function<void(const QelWaypoint&, QelWorldSourceName, const QelNetworkConfig&)> ingest;
    // The history: the message's event, and messages attached to an aircraft's sender.
    std::function<void(QelHistoryEvent)> addEvent;
    std::function<void(std::vector<QelUuid> messages, std::string sender)> attach;
    // Request the deferred publication (which calls publish()) and the deferred save.
    std::function<void()> schedulePublish;
    std::function<void()> scheduleSave;
    // Called after the revision moved.
    std::function<void()> changed;
  };

  // Starts with the registrations learned before (their stored form, when any).
  QelDatalinkFeedStore(Environment environment,
                       const std::optional<QelLearnedRegistrations>& learned);

  // Files a message of a source (see above).
  void file(const QelDatalinkMessage& message, const QelNetworkConfig& config);
  // Counts an unreadable line of a source and requests a publication.
  void countUnreadable(const QelUuid& source);
  // A new aircraft track filed under `key` takes the summary waiting for that address.
  void takeWaitingSummary(const std::string& key, QelTrack& track) const;
  // An aircraft track heard with a new callsign claims the messages waiting for that flight; an
  // internet key, or a key that is no ICAO address, claims nothing.
  void claimByCallsign(const std::string& key, const QelTrack& track,
                       const std::optional<QelTrack>& previous);
  // Drops what is older than an hour at `now`; a publication is requested when anything went.
  void prune(QelDate now);
  // Moves the revision views observe; they read the store then.
  void publish();
  // Forgets what was heard, keeps the learned registrations, and moves the revision at once.
  void clear();

  const QelDatalinkStore& store() const { return store_; }
  uint64_t revision() const { return revision_; }
  const QelLearnedRegistrations& learnedRegistrations() const { return store_.learned; }
  // The stored messages of an upper-case aircraft key, in stored order.
  std::vector<std::shared_ptr<const QelDatalinkMessage>> messages(
      const std::string& aircraft) const;

 private:
  void request() const {
    if (environment_.schedulePublish) environment_.schedulePublish();
  }

  Environment environment_;
  QelDatalinkStore store_;
  uint64_t revision_ = 0;
};
