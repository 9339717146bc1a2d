#pragma once
// The inspector's origin block as plain values: how an internet report reached the internet (the
// via line, with whether it was first heard on the radio), the other reports of the same object
// (the report switch) and the data credit of its internet source. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/track.h"
#include "world/track_context.h"

struct QelOriginBlock {
  struct Via {
    std::string text;
    bool heardOnRadio = false;  // an antenna, else the network symbol
  };
  std::optional<Via> via;
  std::vector<QelTrackRef> others;
  std::optional<std::string> attribution;

  bool isEmpty() const { return !via && others.empty() && !attribution; }
};

namespace QelInspectorOrigin {

QelOriginBlock block(const QelTrack& track, const QelTrackContext& context);

// The symbol of an other-report row: a globe for an internet report, else the antenna.
std::string_view symbol(const QelTrack& other);
// The tooltip of an other-report link.
std::string helpText(const QelTrack& other);

}  // namespace QelInspectorOrigin
