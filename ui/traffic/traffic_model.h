#pragma once
// The traffic list's rows as a flat list model: each section ("Live", "Inactive") is a heading
// row followed by its track rows. Rows are identified by a key (a track row by its track's sender,
// a heading by its section), and update() turns the rows on screen into the new ones by that key:
// rows whose key is gone are removed, surviving rows are moved into the new order (the fewest
// moves: the longest run already in order stays), new keys are inserted and rows that look
// different are reported changed. Views, selections and persistent indexes therefore follow each
// row across updates, and a second in which nothing changed emits nothing at all.
//
// When many rows change place at once (another order chosen, or a busy sky under the nearest
// order), one layout change replaces the moves: each move shifts the rows it passes and costs
// every view a look-up, a layout change costs one pass. Persistent indexes still follow their keys.
//
// Main thread only.

#include <QtCore/QAbstractListModel>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/traffic/traffic_row.h"

class QelTrafficModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { KeyRole = Qt::UserRole + 1, IsHeadingRole };

  struct Entry {
    std::string key;
    std::optional<QString> heading;  // a section's heading row; otherwise a track row
    std::optional<QelTrafficRow> row;

    static Entry section(std::string key, QString title);
    static Entry track(QelTrafficRow row);
  };

  // What the last update() did, for tests and benchmarks.
  struct Changes {
    size_t removed = 0;
    size_t inserted = 0;
    size_t moved = 0;
    size_t changed = 0;
    bool relaidOut = false;
  };

  explicit QelTrafficModel(QObject* parent = nullptr);

  // Only the first entry of a key is kept (keys are unique in the world's lists).
  Changes update(std::vector<Entry> entries);

  const std::vector<Entry>& entries() const { return entries_; }
  // The entry of a valid index of this model.
  const Entry& entry(const QModelIndex& index) const { return entries_[size_t(index.row())]; }
  // The row of a key, or -1.
  int rowOf(const std::string& key) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // The steps of update(); `rank` holds each current row's place in the wanted list.
  void removeMissing(std::vector<size_t>& rank, Changes& changes);
  void moveIntoOrder(std::vector<size_t>& rank, Changes& changes);
  void relayOut(std::vector<size_t>& rank);
  void insertNew(std::vector<Entry>& wanted, const std::vector<bool>& present, Changes& changes);
  void replaceAll(std::vector<Entry>& wanted, const std::vector<bool>& present, Changes& changes);

  std::vector<Entry> entries_;
};
