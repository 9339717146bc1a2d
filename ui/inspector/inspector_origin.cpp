#include "ui/inspector/inspector_origin.h"

#include <algorithm>
#include <array>

#include "texts/internet_texts.h"

namespace inspector_origin_detail {

// The APRS-IS q constructs of a packet that an iGate heard on the radio.
constexpr std::array<std::string_view, 4> kRfQConstructs = {"qAR", "qAr", "qAo", "qAO"};

bool heardOnRadio(const QelTrack& track) {
  if (track.station && track.station->path && track.station->path->qConstruct) {
    const std::string& q = *track.station->path->qConstruct;
    if (std::find(kRfQConstructs.begin(), kRfQConstructs.end(), q) != kRfQConstructs.end()) return true;
  }
  // An OGN beacon was heard on the radio by a receiver, unless it is the receiver's own.
  if (track.glider) return track.glider->isReceiver != true;
  return false;
}

}  // namespace inspector_origin_detail

namespace QelInspectorOrigin {

QelOriginBlock block(const QelTrack& track, const QelTrackContext& context) {
  QelOriginBlock block;
  for (QelTrackRef& other : context.relatedTracks(track))
    if (other) block.others.push_back(std::move(other));
  if (track.isInternet()) {
    std::optional<std::string> via;
    if (track.station && track.station->path) via = qelQConstructText(*track.station->path);
    if (!via && track.glider) via = qelOgnReceiverText(*track.glider);
    if (via) block.via = QelOriginBlock::Via{*via, inspector_origin_detail::heardOnRadio(track)};
    block.attribution = context.attribution(track);
  }
  return block;
}

std::string_view symbol(const QelTrack& other) {
  return other.isInternet() ? "globe" : "antenna.radiowaves.left.and.right";
}

std::string helpText(const QelTrack& other) {
  return other.isInternet() ? "Show the internet's report of it" : "Show what your receiver heard";
}

}  // namespace QelInspectorOrigin
