#pragma once
// The track lists the views read. Views never read the world's track table; they read four lists
// that a publication rebuilds from it: the current and the expired tracks in drawing order
// (oldest creation first), every published track in selection order (newest first, so that hit
// testing finds the track drawn on top first) and the published tracks by sender.
//
// Requests are debounced: the rebuild runs at most about once a second, and each of the two
// revisions moves only when its list really changed, so views that observe them redraw only
// then. The lists are immutable snapshots shared with every reader and never copy a track.
//
// A publication over the store's table follows what changed since the one before: the table
// marks the slot of every row it changed, and only those tracks are replaced, removed or
// inserted. The publication keeps its index by slot (a dense number, no string per track) and
// the published slots in drawing order, so a track that keeps its place is replaced where it
// is; a few changes are edited into the lists with binary searches, many refill the lists from
// the kept order without a sort. A list no reader holds any more is changed where it is, one a
// reader still holds is copied first. The result is the same as a full rebuild's. A table
// replaced or cleared (its generation moved), a new filter, or two published tracks of one
// sender rebuild whole. The versions of tracks a publication lets go of are released on a
// background queue: with thousands of changed tracks their release costs more than the rest.
//
// What is published: tracks of a configured, visible source (an absent `visible` counts as
// shown, `enabled` plays no part); without "showObjects" no APRS object or item; without
// "showInternet" no internet-origin track and no "@net" sender.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/uuid.h"
#include "model/source_config.h"
#include "world/deferred_task.h"
#include "model/track_snapshot.h"
#include "world/track_sender_map.h"
#include "world/track_table.h"


class QelTrackPublication {
 public:
  // Which tracks are published.
  struct Filter {
    std::unordered_set<QelUuid> visibleSources;
    bool showObjects = true;
    bool showInternet = true;

    static Filter make(const std::vector<QelNetworkConfig>& configs, bool showObjects,
                       bool showInternet);
    bool admits(const QelTrack& track) const;
    bool operator==(const Filter&) const = default;
  };

  // One rebuild's lists. Never null.
  struct Lists {
    QelTrackSnapshot current;
    QelTrackSnapshot expired;
    QelTrackSnapshot selecting;
    QelTrackSenderSnapshot bySender;
  };

  // Filters and sorts (oldest creation first; equal times by sender, then id) and splits.
  static Lists build(const QelTrackTable& tracks, const Filter& filter);
  // The same over a table of plain tracks; each published track is copied once.
  static Lists build(const std::unordered_map<std::string, QelTrack>& tracks, const Filter& filter);

  // Same length and every pair the same object or equal tracks.
  static bool sameTracks(const QelTrackList& a, const QelTrackList& b);
  // The drawing order: oldest creation first, equal times by sender, then id.
  static bool drawsBefore(const QelTrack& a, const QelTrack& b);

  struct Environment {
    QelDelayQueue* delays = nullptr;  // required
    // The world is quitting: requests start nothing and a sleeping rebuild publishes nothing.
    std::function<bool()> isTerminating;
    // The table published (then `filter` is read at each publication and only what the table
    // marked changed is applied), or else `rebuild` reads the table and the settings as they are
    // at that moment.
    QelTrackTable* table = nullptr;
    std::function<Filter()> filter;
    std::function<Lists()> rebuild;
    // Called after the revision moved.
    std::function<void()> currentTracksChanged;
    std::function<void()> expiredTracksChanged;
  };

  static constexpr double kDelay = 1.0;

  explicit QelTrackPublication(Environment environment);
  ~QelTrackPublication();

  QelTrackPublication(const QelTrackPublication&) = delete;
  QelTrackPublication& operator=(const QelTrackPublication&) = delete;

  // Requests a publication (schedulePublishTracks): marks the lists dirty and, when no rebuild is
  // waiting, starts the wait on the main thread's next turn; the rebuild follows a second later.
  // A request during the wait causes one more rebuild a second after that one.
  void schedule();
  // Ends a waiting rebuild without publishing.
  void cancel();
  // Stores a rebuild's lists: the selection list and the sender map always, each drawing list and
  // its revision only when it changed. Returns whether anything observable changed.
  bool apply(Lists lists);
  // Publishes `table` as it is now, applying only the rows it marked changed since the last
  // time (see above). Returns whether anything observable changed.
  bool publish(QelTrackTable& table, const Filter& filter);
  // Moves both revisions by one (the track table was replaced wholesale).
  void bumpRevisions();
  // Empties the four lists and moves both revisions by one, even when they were empty already
  // (the map was cleared). A waiting rebuild stays: it publishes the table as it then is.
  void clear();

  bool isWaiting() const { return token_.has_value(); }
  bool isDirty() const { return dirty_; }

  const QelTrackSnapshot& currentTracks() const { return lists_.current; }
  const QelTrackSnapshot& expiredTracks() const { return lists_.expired; }
  const QelTrackSnapshot& tracksForSelecting() const { return lists_.selecting; }
  const QelTrackSenderSnapshot& tracksBySender() const { return lists_.bySender; }
  uint64_t currentTracksRevision() const { return currentRevision_; }
  uint64_t expiredTracksRevision() const { return expiredRevision_; }

 private:
  void startWait();
  void wake();
  // Replaces, removes and inserts the changed slots' tracks in the kept lists; false when the
  // table must be published whole (two published tracks of one sender).
  bool publishChanges(const QelTrackTable& table, const Filter& filter,
                      const std::vector<QelTrackTable::Slot>& changed, bool& currentChanged,
                      bool& expiredChanged);
  bool publishWhole(const QelTrackTable& table, const Filter& filter);
  // The published slots' order with `inserted` put in place and the marked slots left out.
  void reorder(std::vector<QelTrackTable::Slot> inserted, bool anyLeaving);
  void place(QelTrackTable::Slot slot, const QelTrackRef& track);
  bool slotDrawsBefore(QelTrackTable::Slot a, QelTrackTable::Slot b) const;
  // The four lists of the published slots as they are ordered.
  Lists listsInOrder() const;
  // Hands what a publication let go of to the background queue that releases it.
  static void release(Lists lists);
  static void release(std::vector<QelTrackRef> versions);

  Environment environment_;
  Lists lists_;
  uint64_t currentRevision_ = 0;
  uint64_t expiredRevision_ = 0;
  bool dirty_ = false;
  std::optional<QelDelayQueue::Token> token_;
  // The incremental state, by the table's slots: the published track (null: none) and what the
  // order and the lists read of it, kept beside it so that a publication need not read every
  // track again; and the published slots in drawing order. With the table's generation and the
  // filter published.
  struct Placed {
    double created = 0;
    uint64_t revision = 0;
    std::string sender;
    bool expired = false;
    bool leaving = false;  // leaves its place in the publication under way
  };
  std::vector<QelTrackRef> bySlot_;
  std::vector<Placed> placed_;
  std::vector<QelTrackTable::Slot> order_;
  uint64_t publishedGeneration_ = 0;
  std::optional<Filter> publishedFilter_;
  bool rebuildWhole_ = true;
  bool senderShared_ = false;  // two published tracks have one sender
};
