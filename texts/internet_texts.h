#pragma once
// How a report reached the system: the inspector's internet source line, where the same target
// is also heard, the meaning of an APRS-IS q construct, the OGN receiver line of a glider, the
// licence credit of an internet feed and the status line of an internet source.

#include <optional>
#include <string>
#include <string_view>

#include "common/date.h"
#include "model/aprs/aprs_path.h"
#include "model/feed.h"
#include "model/internet_options.h"
#include "model/records/glider.h"
#include "model/track.h"

// The text itself when it holds anything besides spaces and tabs; nothing when it is blank.
std::optional<std::string_view> nonBlankText(std::string_view text);

// "Internet · <source> via <relay>" for a track that came from the internet; nothing for radio.
std::optional<std::string> qelInternetSourceText(const QelTrack& track,
                                                 std::optional<std::string_view> sourceName,
                                                 std::optional<std::string_view> relay);
// Said of the counterpart track (the same target heard the other way): "Also heard by your
// receiver · 3m ago", "Also on the internet (APRS-IS) · now", "Also on OGN as D-1234 · 5s".
std::string qelAlsoHeardText(const QelTrack& counterpart,
                             std::optional<std::string_view> sourceName, QelDate now);
// What the APRS-IS q construct says about how the packet got onto the network.
std::optional<std::string> qelQConstructText(const QelAprsPath& path);
// "Heard by OGN receiver X", "OGN receiver, logged in to Y".
std::optional<std::string> qelOgnReceiverText(const QelGlider& glider);
// The licence credit shown for an internet source of `feed`.
std::optional<std::string> dataAttributionText(const std::optional<QelInternetOptions>& options,
                                               QelInternetFeed feed);
// The status line of a running internet source; `polled` for the HTTP-polled feeds.
std::optional<std::string> qelStatusParts(const QelInternetSourceInfo& info, bool polled,
                                          QelDate now);
// "512 B/s", "1.5 KB/s", "12 KB/s", "2.5 MB/s" (powers of 1000).
std::string dataRateText(double bytesPerSecond);
