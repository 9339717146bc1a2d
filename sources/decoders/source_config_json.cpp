/*
 * Turns source records and their internet options into JSON values and back, and reads and writes
 * the stored array of them. Decoding descends from the array to a record and then to its nested
 * options; a QelJsonDecodeError thrown on the way comes up to the array reader, which sets that
 * element aside and carries on. Encoding checks the numbers first, then merges the set-aside
 * elements back among the records. No state is kept between calls, so set-aside elements survive a
 * save only when the caller hands them to the encoder.
 */
#include "sources/decoders/source_config_json.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/record_fields.h"

namespace source_config_json_detail {

using Members = std::vector<QelJsonValue::Member>;

const QelJsonValue& requireObject(const QelJsonValue& json, const char* what) {
  if (!json.isObject()) throw QelJsonDecodeError(std::string(what) + " is not an object");
  return json;
}

// A present, non-null member read as T; a missing or null one is absent.
template <class T>
std::optional<T> optionalMember(const QelJsonValue& object, const char* key) {
  const QelJsonValue* member = object.find(key);
  if (!member || member->isNull()) return std::nullopt;
  return qelDecodeJson<T>(*member, key);
}

template <class T>
T requiredMember(const QelJsonValue& object, const char* key) {
  const QelJsonValue* member = object.find(key);
  // A null counts as missing, so "port": null fails just as an absent port does.
  if (!member || member->isNull())
    throw QelJsonDecodeError(std::string("missing member \"") + key + "\"");
  return qelDecodeJson<T>(*member, key);
}

template <class T>
void addOptional(Members& members, const char* key, const std::optional<T>& value) {
  if (value) members.push_back({key, qelEncodeJson(*value)});
}

QelJsonValue centreToJson(const QelInternetOptions::Centre& centre) {
  // The key alone tells the kind; its value is still an object because centreFromJson refuses
  // anything else there.
  if (!centre.isFixed())
    return QelJsonValue::object({{"myLocation", QelJsonValue::object({})}});
  return QelJsonValue::object(
      {{"fixed", QelJsonValue::object({{"latitude", QelJsonValue::number(centre.latitude())},
                                       {"longitude", QelJsonValue::number(centre.longitude())}})}});
}

// Exactly one of the two known keys; others are ignored, as for every other object.
QelInternetOptions::Centre centreFromJson(const QelJsonValue& json) {
  requireObject(json, "member \"centre\"");
  const QelJsonValue* myLocation = json.find("myLocation");
  const QelJsonValue* fixed = json.find("fixed");
  // Equal when both keys are there or neither is, so {} throws. A key holding null counts as
  // present, unlike in optionalMember: {"fixed": null} passes here and fails at requireObject
  // below.
  if ((myLocation != nullptr) == (fixed != nullptr))
    throw QelJsonDecodeError("Invalid number of keys found, expected one.");
  if (myLocation) {
    requireObject(*myLocation, "member \"myLocation\"");
    return QelInternetOptions::Centre::myLocation();
  }
  requireObject(*fixed, "member \"fixed\"");
  return QelInternetOptions::Centre::fixed(requiredMember<double>(*fixed, "latitude"),
                                           requiredMember<double>(*fixed, "longitude"));
}

// An absent value passes because it is never written.
bool finite(const std::optional<double>& value) { return !value || std::isfinite(*value); }

}  // namespace source_config_json_detail

QelJsonValue qelInternetOptionsToJson(const QelInternetOptions& options) {
  using namespace source_config_json_detail;
  Members members;
  addOptional(members, "url", options.url);
  addOptional(members, "staticUrl", options.staticUrl);
  addOptional(members, "callsign", options.callsign);
  addOptional(members, "radiusKm", options.radiusKm);
  addOptional(members, "radiusNm", options.radiusNm);
  if (options.centre) members.push_back({"centre", centreToJson(*options.centre)});
  addOptional(members, "extraFilter", options.extraFilter);
  addOptional(members, "service", options.service);
  addOptional(members, "showsRegistrations", options.showsRegistrations);
  return QelJsonValue::object(std::move(members));
}

QelInternetOptions qelInternetOptionsFromJson(const QelJsonValue& json) {
  using namespace source_config_json_detail;
  requireObject(json, "member \"internet\"");
  QelInternetOptions options;
  options.url = optionalMember<std::string>(json, "url");
  options.staticUrl = optionalMember<std::string>(json, "staticUrl");
  options.callsign = optionalMember<std::string>(json, "callsign");
  options.radiusKm = optionalMember<double>(json, "radiusKm");
  options.radiusNm = optionalMember<double>(json, "radiusNm");
  // centreFromJson throws on null, so null is sorted out here to count as absent.
  if (const QelJsonValue* centre = json.find("centre"); centre && !centre->isNull())
    options.centre = centreFromJson(*centre);
  options.extraFilter = optionalMember<std::string>(json, "extraFilter");
  options.service = optionalMember<std::string>(json, "service");
  options.showsRegistrations = optionalMember<bool>(json, "showsRegistrations");
  return options;
}

QelJsonValue qelNetworkConfigToJson(const QelNetworkConfig& config) {
  using namespace source_config_json_detail;
  Members members;
  members.reserve(11);
  members.push_back({"id", qelEncodeJson(config.id)});
  members.push_back({"type", qelEncodeJson(config.type)});
  members.push_back({"enabled", QelJsonValue::boolean(config.enabled)});
  addOptional(members, "visible", config.visible);
  addOptional(members, "peripheralId", config.peripheralId);
  members.push_back({"name", QelJsonValue::string(config.name)});
  members.push_back({"host", QelJsonValue::string(config.host)});
  members.push_back({"port", QelJsonValue::integer(config.port)});
  if (config.internet) members.push_back({"internet", qelInternetOptionsToJson(*config.internet)});
  addOptional(members, "recordsHistory", config.recordsHistory);
  addOptional(members, "adminPort", config.adminPort);
  return QelJsonValue::object(std::move(members));
}

QelNetworkConfig qelNetworkConfigFromJson(const QelJsonValue& json) {
  using namespace source_config_json_detail;
  requireObject(json, "a source");
  QelNetworkConfig config;
  // The first member that fails throws and the half-filled config is dropped. A field added later
  // as required would make every record stored without it undecodable, so it belongs with the
  // optional ones.
  config.id = requiredMember<QelUuid>(json, "id");
  config.type = requiredMember<QelNetworkConfigType>(json, "type");
  config.enabled = requiredMember<bool>(json, "enabled");
  config.visible = optionalMember<bool>(json, "visible");
  config.peripheralId = optionalMember<QelUuid>(json, "peripheralId");
  config.name = requiredMember<std::string>(json, "name");
  config.host = requiredMember<std::string>(json, "host");
  config.port = requiredMember<int64_t>(json, "port");
  if (const QelJsonValue* internet = json.find("internet"); internet && !internet->isNull())
    config.internet = qelInternetOptionsFromJson(*internet);
  config.recordsHistory = optionalMember<bool>(json, "recordsHistory");
  config.adminPort = optionalMember<int64_t>(json, "adminPort");
  return config;
}

bool qelHasJsonForm(const QelNetworkConfig& config) {
  using source_config_json_detail::finite;
  if (!config.internet) return true;
  const QelInternetOptions& options = *config.internet;
  // The radii and a fixed centre's coordinates are the only doubles written; a new floating-point
  // field needs its test here as well.
  if (!finite(options.radiusKm) || !finite(options.radiusNm)) return false;
  if (options.centre && options.centre->isFixed())
    return std::isfinite(options.centre->latitude()) && std::isfinite(options.centre->longitude());
  return true;
}

QelStoredSourceList qelDecodeStoredSourceList(std::string_view text) {
  QelStoredSourceList list;
  const auto json = QelJsonValue::parse(text);
  // An empty array passes and stays readable, which sets a list without sources apart from text
  // that is no list.
  if (!json || !json->isArray()) {
    list.readable = false;
    return list;
  }
  const auto& elements = json->elements();
  list.configs.reserve(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    // The try is inside the loop so that a bad element costs only itself; the decode throws before
    // push_back runs, so configs gets no partial record.
    try {
      list.configs.push_back(qelNetworkConfigFromJson(elements[i]));
    } catch (const QelJsonDecodeError&) {
      // The index counts readable and unreadable elements alike: for [A, bad, B], configs holds A
      // and B and kept holds bad at 1.
      list.kept.push_back({i, elements[i]});
    }
  }
  return list;
}

std::optional<std::string> qelEncodeStoredSourceList(
    const std::vector<QelNetworkConfig>& configs,
    const std::vector<QelStoredSourceList::Kept>& kept) {
  // Tested before any text is built: one NaN or infinity refuses the whole list, not just its
  // record.
  for (const auto& config : configs)
    if (!qelHasJsonForm(config)) return std::nullopt;
  // Positions are taken in ascending order whatever order the caller gives them in.
  std::vector<const QelStoredSourceList::Kept*> ordered;
  ordered.reserve(kept.size());
  for (const auto& element : kept) ordered.push_back(&element);
  // Stable, so elements that share a position keep the caller's order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->position < b->position; });

  std::string out;
  out.reserve(64 + 160 * (configs.size() + kept.size()));
  out.push_back('[');
  // Counts records and kept elements together, so it is also the array index of the next element.
  size_t written = 0;
  auto nextKept = ordered.begin();
  auto separate = [&] {
    if (written++ > 0) out.push_back(',');
  };
  // Kept elements whose stored position has been reached go before the next record.
  auto flushKept = [&] {
    // With records A, B and kept X at 0, Y at 2: X goes out at 0, A at 1, Y at 2, B at 3. The test
    // is <= because a second element at an already passed position would never match == and would
    // hold up those behind it.
    while (nextKept != ordered.end() && (*nextKept)->position <= written) {
      separate();
      (*nextKept)->element.appendJsonText(out);
      ++nextKept;
    }
  };
  for (const auto& config : configs) {
    // Must precede separate(), which already counts the coming record.
    flushKept();
    separate();
    qelNetworkConfigToJson(config).appendJsonText(out);
  }
  // Takes what no later record could flush: a kept element that was last in the array, or one
  // whose position now lies past the end, as A with X at 5 gives [A, X].
  while (nextKept != ordered.end()) {
    separate();
    (*nextKept)->element.appendJsonText(out);
    ++nextKept;
  }
  out.push_back(']');
  return out;
}
