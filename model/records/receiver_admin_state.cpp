/*
 * Decodes the JSON of a receiver box into plain records and answers questions about them. The
 * state decoder reads each section on its own through the lenient readers and the strict list
 * helpers, so a malformed section falls back to its default without costing the others. Dongle
 * keys tie the parts together: role entries, problems and survey results name a dongle by the key
 * its decoder settled on. The lookups scan the decoded vectors and return pointers into them,
 * which stay valid only while the state lives and those vectors are unchanged.
 */
#include "model/records/receiver_admin_state.h"

#include <algorithm>

#include "common/text.h"
#include "model/records/lenient_json.h"

namespace {

struct RoleTexts {
  std::string_view title, job, band;
};

// The one table behind the three public text functions and the defaults in decodeRole. The views
// point at string literals, so they outlive the call.
RoleTexts roleTexts(QelDongleRole role) {
  switch (role) {
    case QelDongleRole::adsb: return {"ADS-B", "Aircraft", "1090 MHz"};
    case QelDongleRole::aprs: return {"APRS", "APRS stations", "144 MHz"};
    case QelDongleRole::ais: return {"AIS", "Ships", "162 MHz"};
    case QelDongleRole::acars: return {"ACARS", "Aircraft messages", "129\u2013132 MHz"};
    case QelDongleRole::vdl2: return {"VDL2", "Aircraft messages", "136 MHz"};
    case QelDongleRole::uat: return {"UAT", "Aircraft and weather", "978 MHz"};
    case QelDongleRole::sonde: return {"Sonde", "Weather balloons", "400\u2013406 MHz"};
  }
  // Reached only by a value outside the enumerators; all three views are then empty.
  return {};
}

// A list of strings, empty when one element is not a string.
std::vector<std::string> strictStrings(const QelJsonValue* value) {
  std::vector<std::string> result;
  if (!value || !value->isArray()) return result;
  for (const auto& element : value->elements()) {
    if (!element.isString()) return {};
    result.emplace_back(element.text());
  }
  return result;
}

// A list of records, empty when one element does not decode.
template <class T, class Decode>
std::vector<T> strictRecords(const QelJsonValue* value, Decode decode) {
  std::vector<T> result;
  if (!value || !value->isArray()) return result;
  for (const auto& element : value->elements()) {
    // The decoders used here reject an element by its outer shape alone, so a bad field inside a
    // record does not empty the list. A stray number among the dongles does: two good objects and
    // a 7 give no dongles at all.
    auto record = decode(element);
    if (!record) return {};
    result.push_back(std::move(*record));
  }
  return result;
}

std::optional<QelReceiverAdminState::Problem> decodeProblem(const QelJsonValue& value) {
  QelReceiverAdminState::Problem problem;
  // The short form: "unheard" on its own equals an object with just that code, with no dongles and
  // no message.
  if (value.isString()) {
    problem.code = std::string(value.text());
    return problem;
  }
  if (!value.isObject()) return std::nullopt;
  // Without a readable code the member's default, "problem", stays.
  if (auto code = qelLenientString(value, "code")) problem.code = *code;
  problem.dongles = strictStrings(value.find("dongles"));
  problem.message = qelLenientString(value, "message");
  return problem;
}

std::optional<QelReceiverAdminState::Dongle> decodeDongle(const QelJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  QelReceiverAdminState::Dongle dongle;
  dongle.index = qelLenientInt(value, "index");
  dongle.serial = qelLenientString(value, "serial");
  dongle.name = qelLenientString(value, "name");
  dongle.usb = qelLenientString(value, "usb");
  dongle.ppm = qelLenientInt(value, "ppm");
  dongle.roleName = qelLenientString(value, "role");
  // The text is kept beside the enum, so a job that this program does not know leaves role empty
  // but can still be shown by name.
  if (dongle.roleName) dongle.role = qelFromString<QelDongleRole>(*dongle.roleName);
  dongle.how = qelLenientString(value, "how");
  dongle.problems = strictRecords<QelReceiverAdminState::Problem>(value.find("problems"), decodeProblem);
  // Must follow the reading of serial and index, which it falls back on: index 2 with neither key
  // nor serial gives "#2". Role entries and survey results are matched against this key.
  if (auto key = qelLenientString(value, "key")) dongle.key = *key;
  else if (dongle.serial) dongle.key = *dongle.serial;
  else dongle.key = "#" + std::to_string(dongle.index.value_or(0));
  return dongle;
}

std::optional<QelReceiverAdminState::Role> decodeRole(const QelJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  QelReceiverAdminState::Role role;
  role.name = qelLenientString(value, "role").value_or("");
  role.role = qelFromString<QelDongleRole>(role.name);
  // An unknown job gets empty defaults, so its job and band stay empty unless the box sends them,
  // and its title becomes the upper-cased name: "foo" shows as "FOO".
  const RoleTexts defaults = role.role ? roleTexts(*role.role) : RoleTexts{};
  role.title = qelLenientString(value, "title").value_or(role.role ? std::string(defaults.title)
                                                                     : qelAsciiUpper(role.name));
  role.job = qelLenientString(value, "job").value_or(std::string(defaults.job));
  role.band = qelLenientString(value, "band").value_or(std::string(defaults.band));
  if (const QelJsonValue* feeds = value.find("feeds"); feeds && feeds->isObject()) {
    for (const auto& member : feeds->members()) {
      // Stricter than the other numbers of a role: a port sent as text is not converted, and one
      // unreadable port drops the whole feed map instead of leaving it partly filled.
      const auto port = member.value.isNumber() ? member.value.intValue() : std::nullopt;
      if (!port) {
        role.feeds.clear();
        break;
      }
      role.feeds.insert_or_assign(member.key, *port);
    }
  }
  role.dongle = qelLenientString(value, "dongle");
  role.pinned = qelLenientString(value, "pinned");
  role.service = qelLenientString(value, "service");
  role.clients = qelLenientInt(value, "clients");
  role.detail = qelLenientString(value, "detail");
  // An empty "heard" object still yields a Heard with three absent fields, which differs from no
  // "heard" at all.
  if (const QelJsonValue* heard = value.find("heard"); heard && heard->isObject())
    role.heard = QelReceiverAdminState::Heard{qelLenientInt(*heard, "hour"), qelLenientDouble(*heard, "last"),
                                              qelLenientDouble(*heard, "started")};
  return role;
}

std::vector<QelReceiverAdminState::ChoiceRow> choiceRows(const QelJsonValue& choices, std::string_view key) {
  std::vector<QelReceiverAdminState::ChoiceRow> rows;
  const QelJsonValue* value = choices.find(key);
  if (!value || !value->isArray()) return rows;
  for (const auto& element : value->elements()) {
    // One row that is not an array, or one entry that is not a string, empties the whole list. An
    // empty array passes as an empty row, so check a row's size before taking its label or value.
    if (!element.isArray()) return {};
    QelReceiverAdminState::ChoiceRow row;
    for (const auto& text : element.elements()) {
      if (!text.isString()) return {};
      row.emplace_back(text.text());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::string_view qelDongleRoleTitle(QelDongleRole role) { return roleTexts(role).title; }
std::string_view qelDongleRoleJob(QelDongleRole role) { return roleTexts(role).job; }
std::string_view qelDongleRoleBand(QelDongleRole role) { return roleTexts(role).band; }

const std::vector<QelDongleRole>& qelDongleRoles() {
  // Built once, on the first call; the returned reference stays valid for later calls.
  static const std::vector<QelDongleRole> roles = {QelDongleRole::adsb,  QelDongleRole::aprs, QelDongleRole::ais,
                                                   QelDongleRole::acars, QelDongleRole::vdl2, QelDongleRole::uat,
                                                   QelDongleRole::sonde};
  return roles;
}

std::optional<QelReceiverListenResult> QelReceiverListenResult::decode(const QelJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  QelReceiverListenResult result;
  if (const QelJsonValue* results = value.find("results"); results && results->isObject()) {
    // Covers all dongles together: a single unreadable count clears every result, while the
    // suggestions and verdicts below are still read.
    bool valid = true;
    for (const auto& dongle : results->members()) {
      if (!dongle.value.isObject()) valid = false;
      std::map<std::string, int64_t> counts;
      for (const auto& band : dongle.value.members()) {
        const auto count = band.value.isNumber() ? band.value.intValue() : std::nullopt;
        if (!count) valid = false;
        else counts.insert_or_assign(band.key, *count);
      }
      if (!valid) break;
      result.results.insert_or_assign(dongle.key, std::move(counts));
    }
    if (!valid) result.results.clear();
  }
  result.suggested = qelLenientStringMap(value, "suggested");
  result.verdicts = qelLenientStringMap(value, "verdicts");
  // The first of the three names that converts wins. A failed reading leaves time empty, so an
  // unreadable "time" still lets "at" be tried.
  for (const char* key : {"time", "at", "when"})
    if ((result.time = qelLenientDouble(value, key))) break;
  return result;
}

std::set<std::string> QelReceiverListenResult::silentDongles() const {
  std::set<std::string> silent;
  // Walks the results, so a verdict for a dongle without a results entry has no effect here.
  for (const auto& [key, counts] : results) {
    const auto verdict = verdicts.find(key);
    // Counts of 0 and -1 make a dongle silent: one band was tried and none was heard. With -1
    // alone nothing was tried, so only the verdict can make it silent; that verdict also counts
    // when some messages were heard.
    const bool tried = std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.second >= 0; });
    const bool heard = std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.second >= 1; });
    if ((verdict != verdicts.end() && verdict->second == "hears next to nothing") || (tried && !heard))
      silent.insert(key);
  }
  return silent;
}

bool QelReceiverListenResult::couldNotOpen(const std::string& key) const {
  const auto found = results.find(key);
  // The emptiness check is needed because all_of is true for an empty range, which would report a
  // dongle without counts as one that could not be opened.
  if (found == results.end() || found->second.empty()) return false;
  return std::all_of(found->second.begin(), found->second.end(), [](const auto& c) { return c.second < 0; });
}

std::vector<std::pair<QelDongleRole, int64_t>> QelReceiverListenResult::heardBands(const std::string& key) const {
  std::vector<std::pair<QelDongleRole, int64_t>> bands;
  const auto found = results.find(key);
  if (found == results.end()) return bands;
  for (const auto& [band, count] : found->second)
    if (const auto role = qelFromString<QelDongleRole>(band); role && count >= 1) bands.emplace_back(*role, count);
  // Stable, so equal counts keep the map's alphabetical order of band texts: ais 5, acars 5 and
  // adsb 9 come out as adsb, acars, ais.
  std::stable_sort(bands.begin(), bands.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return bands;
}

std::string QelReceiverAdminState::Problem::id() const {
  std::string text = code;
  // Code "unheard" with dongles a and b gives "unhearda,b". The message is not part of it, so a
  // reworded problem keeps its id.
  for (size_t i = 0; i < dongles.size(); ++i) text += (i ? "," : "") + dongles[i];
  return text;
}

std::optional<QelReceiverAdminState> QelReceiverAdminState::decode(const QelJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  QelReceiverAdminState state;
  if (const QelJsonValue* receiver = value.find("receiver"); receiver && receiver->isObject())
    state.receiver = Receiver{qelLenientString(*receiver, "id"), qelLenientString(*receiver, "name"),
                              qelLenientString(*receiver, "version"), strictStrings(receiver->find("addresses"))};
  // Permission is granted only by a value that reads as true; a missing or unreadable one means
  // no.
  state.authorized = qelLenientBool(value, "authorized").value_or(false);
  state.busy = qelLenientBusy(value, "busy");
  state.dongles = strictRecords<Dongle>(value.find("dongles"), decodeDongle);
  state.roles = strictRecords<Role>(value.find("roles"), decodeRole);
  state.problems = strictRecords<Problem>(value.find("problems"), decodeProblem);
  state.settings = qelLenientStringMap(value, "settings");
  if (const QelJsonValue* choices = value.find("choices"); choices && choices->isObject())
    state.choices = Choices{choiceRows(*choices, "aprs"), choiceRows(*choices, "datalink"),
                            choiceRows(*choices, "sonde")};
  if (const QelJsonValue* location = value.find("location"); location && location->isObject())
    state.location = Location{qelLenientDouble(*location, "latitude"), qelLenientDouble(*location, "longitude"),
                              qelLenientString(*location, "from")};
  state.allowShutdown = qelLenientBool(value, "allowShutdown").value_or(false);
  // No shape check is needed here, since the survey decoder itself gives nothing for null or any
  // other non-object.
  if (const QelJsonValue* last = value.find("lastListen")) state.lastListen = QelReceiverListenResult::decode(*last);
  return state;
}

const QelReceiverAdminState::Role* QelReceiverAdminState::role(std::optional<QelDongleRole> band) const {
  // Needed because two empty optionals compare equal: without it, an absent job would match the
  // first entry whose job this program does not know.
  if (!band) return nullptr;
  for (const auto& entry : roles)
    if (entry.role == band) return &entry;
  return nullptr;
}

const QelReceiverAdminState::Role* QelReceiverAdminState::role(const Dongle& dongle) const {
  // What the box says is running comes before the dongle's own job. An entry without a dongle
  // cannot match, as an empty optional never equals a string.
  for (const auto& entry : roles)
    if (entry.dongle == dongle.key) return &entry;
  // This entry may name another dongle as the one doing the job now.
  return role(dongle.role);
}

const QelReceiverAdminState::Dongle* QelReceiverAdminState::dongle(const std::optional<std::string>& key) const {
  if (!key) return nullptr;
  // If two dongles ended up with the same key, for example from equal serials, the first is
  // returned.
  for (const auto& entry : dongles)
    if (entry.key == *key) return &entry;
  return nullptr;
}

bool QelReceiverAdminState::knowsLocation() const {
  // Both coordinates must come from the same source: a latitude here and a LONGITUDE setting do
  // not add up to a position. The settings are tested only for being non-empty, not for being
  // numbers.
  if (location && location->latitude && location->longitude) return true;
  const auto latitude = settings.find("LATITUDE");
  const auto longitude = settings.find("LONGITUDE");
  return latitude != settings.end() && !latitude->second.empty() && longitude != settings.end() &&
         !longitude->second.empty();
}

bool QelReceiverAdminState::hasProblem(std::string_view code) const { return problem(code) != nullptr; }

const QelReceiverAdminState::Problem* QelReceiverAdminState::problem(std::string_view code) const {
  for (const auto& entry : problems)
    if (entry.code == code) return &entry;
  return nullptr;
}

std::vector<QelReceiverAdminState::Problem> QelReceiverAdminState::serialProblems() const {
  std::vector<Problem> found;
  for (const auto& entry : problems)
    if (entry.code == "duplicate-serials" || entry.code == "numeric-serial") found.push_back(entry);
  return found;
}

std::set<std::string> QelReceiverAdminState::unheardDongles() const {
  std::set<std::string> keys;
  for (const auto& entry : problems)
    if (entry.code == "unheard") keys.insert(entry.dongles.begin(), entry.dongles.end());
  // The set keeps a dongle once even when both a problem and the survey name it. The silent set is
  // a temporary, so merge can take its nodes over without copying the strings.
  if (lastListen) keys.merge(lastListen->silentDongles());
  return keys;
}

std::optional<QelReceiverAdminHello> QelReceiverAdminHello::decode(const QelJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QelJsonValue* receiver = value.find("receiver");
  if (!receiver || !receiver->isObject()) return std::nullopt;
  const QelJsonValue* id = receiver->find("id");
  if (!id || !id->isString()) return std::nullopt;
  QelReceiverAdminHello hello;
  hello.receiver.id = std::string(id->text());
  // The pairs are copies but hold pointers, so the loop writes straight into the greeting. A null
  // name or version is skipped as absent; a number there fails the whole greeting, with no
  // conversion to text.
  for (auto [key, field] : {std::pair{"name", &hello.receiver.name}, std::pair{"version", &hello.receiver.version}}) {
    const QelJsonValue* text = receiver->find(key);
    if (!text || text->isNull()) continue;
    if (!text->isString()) return std::nullopt;
    *field = std::string(text->text());
  }
  // Unlike the receiver's texts, a protocol or claimed value of the wrong type does not fail the
  // greeting. Claimed becomes false only through a real JSON false; 0 or "no" leaves it true.
  if (const QelJsonValue* protocol = value.find("protocol"); protocol && protocol->isNumber())
    hello.protocol = protocol->intValue();
  if (const QelJsonValue* claimed = value.find("claimed"); claimed && claimed->isBool())
    hello.claimed = *claimed->boolValue();
  return hello;
}

std::optional<QelReceiverListenEvent> QelReceiverListenEvent::decode(const QelJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  QelReceiverListenEvent event;
  // Missing fields fall back to 0 or empty text, so any JSON object decodes to an event.
  event.id = qelLenientInt(value, "id").value_or(0);
  event.band = qelLenientString(value, "band").value_or("");
  event.dongle = qelLenientString(value, "dongle").value_or("");
  event.count = qelLenientInt(value, "count").value_or(0);
  event.progress = qelLenientDouble(value, "progress");
  return event;
}

std::string QelReceiverAdminState::Dongle::subtitle() const {
  // An empty serial reads like a missing one. The USB part is added in either case, as in "No
  // serial number · USB 1-1.2".
  std::string text = serial && !serial->empty() ? *serial : "No serial number";
  if (usb && !usb->empty()) text += " \u00B7 USB " + *usb;
  return text;
}

std::optional<std::string> QelReceiverAdminState::Dongle::howText(const std::optional<std::string>& how) {
  if (!how) return std::nullopt;
  constexpr std::pair<std::string_view, std::string_view> texts[] = {
      {"chosen", "Chosen in Tolvane or in setup"}, {"detected", "Found by listening"},
      {"guessed", "Guessed by listening"},         {"serial", "Its serial number says so"},
      {"conf", "Named in tolvane.conf"},           {"leftover", "The one dongle left over"},
      {"kept", "Kept from before an update"},      {"none", "Chosen to be a spare"}};
  for (const auto& [key, text] : texts)
    if (key == *how) return std::string(text);
  return std::nullopt;
}
