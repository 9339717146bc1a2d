#pragma once
// The configured sources as the settings keep them: a JSON array under "networkConfigs".
//
// Reading decodes element by element and never writes. An element this version cannot read (a
// newer version's record, a damaged one) is not in the list it gives, but stays in the stored
// array: saving puts it back unchanged in its place beside the records given. A stored value that
// is not a JSON array at all is kept too: saving over it is refused unless asked for.

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <mutex>
#include <vector>

#include "common/qt/settings.h"
#include "model/source_config.h"
#include "sources/decoders/source_config_json.h"

class QelSourceStore {
 public:
  static QString key() { return QStringLiteral("networkConfigs"); }

  // What to do when the stored value is not a JSON array at all.
  enum class Unreadable { keep, replace };

  explicit QelSourceStore(QelSettings& settings) : settings_(settings) {}

  // The readable records in stored order; empty when nothing is stored or nothing is readable.
  std::vector<QelNetworkConfig> load() const;
  // The readable records, the unreadable elements and whether the value was an array at all.
  QelStoredSourceList read() const;

  // Stores `configs` in their order with the stored elements that this version cannot read kept
  // in place. What another copy of the application stored since this one read the list is kept
  // (sources/source_list_merge.h). Returns false and writes nothing when a record has no JSON form (a NaN or infinite
  // number) or, with Unreadable::keep, when the stored value is not a JSON array.
  bool save(const std::vector<QelNetworkConfig>& configs, Unreadable unreadable = Unreadable::keep);

 private:
  QelStoredSourceList readLocked() const;
  static QelStoredSourceList decode(const QVariant& value);

  QelSettings& settings_;
  // Saving reads the stored elements it keeps and writes in one step.
  mutable std::mutex mutex_;
};
