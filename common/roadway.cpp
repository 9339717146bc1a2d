/*
 * Converts roadways to and from JSON, with each list function handing down to the next: text is
 * parsed, the array is walked, and every element goes through fromJson. A wrong shape at any level
 * throws, which abandons the whole list.
 */
#include "common/roadway.h"

#include "common/json_decode_error.h"
#include "common/json_value.h"
#include "common/uuid.h"

QelJsonValue QelRoadway::toJson() const {
  std::vector<QelJsonValue> points;
  points.reserve(locations.size());
  for (const QelLocation& l : locations) points.push_back(l.toJson());
  std::vector<QelJsonValue::Member> members;
  members.push_back({"locations", QelJsonValue::array(std::move(points))});
  return QelJsonValue::object(std::move(members));
}

// An empty "locations" array is accepted and gives a roadway without points.
QelRoadway QelRoadway::fromJson(const QelJsonValue& json) {
  if (!json.isObject()) throw QelJsonDecodeError("a roadway must be a JSON object");
  const QelJsonValue* list = json.find("locations");
  if (list == nullptr) throw QelJsonDecodeError("missing member \"locations\"");
  if (!list->isArray()) throw QelJsonDecodeError("member \"locations\" is not an array");

  QelRoadway roadway;
  roadway.locations.reserve(list->elements().size());
  for (const QelJsonValue& element : list->elements())
    roadway.locations.push_back(QelLocation::fromJson(element));
  // Equality compares the id too, so two decodings of the same JSON are not equal.
  roadway.id = qelNewUuidText();
  return roadway;
}

std::vector<QelRoadway> QelRoadway::listFromJson(const QelJsonValue& json) {
  if (!json.isArray()) throw QelJsonDecodeError("roadways must be a JSON array");
  std::vector<QelRoadway> roadways;
  roadways.reserve(json.elements().size());
  for (const QelJsonValue& element : json.elements()) roadways.push_back(fromJson(element));
  return roadways;
}

std::vector<QelRoadway> QelRoadway::listFromJsonText(std::string_view text) {
  // A parse failure arrives as an empty optional and is turned into the same exception type as a
  // wrong shape.
  const std::optional<QelJsonValue> json = QelJsonValue::parse(text);
  if (!json) throw QelJsonDecodeError("roadways are not valid JSON");
  return listFromJson(*json);
}
