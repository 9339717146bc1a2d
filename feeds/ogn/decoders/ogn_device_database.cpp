/*
 * Keeps an in-memory index of tracking devices by address and fills it from three sources: the
 * cached ddb.json, a download of the whole list, and look-ups of single addresses. Downloaded,
 * cached and looked-up bodies all pass through parse(), which picks JSON or CSV, and makeDevice(),
 * which checks each entry. The state kept in state.json decides when the service may be asked
 * again; its notBefore holds back refresh() and look-ups alike. Contents, state, look-up times,
 * observers and the busy flag each have their own mutex, and none is held during a fetch, a file
 * write or an observer call.
 */
#include "feeds/ogn/decoders/ogn_device_database.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/text.h"
#include "sources/decoders/http_header_values.h"

namespace ogn_device_database_detail {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Exactly six hexadecimal digits in either case. Addresses are map keys, so callers convert to
// upper case first: "3d12af" and "3D12AF" must find the same entry.
bool isAddress(std::string_view text) {
  if (text.size() != 6) return false;
  for (const char c : text)
    if (!isHexDigit(c)) return false;
  return true;
}

// The result is a view into the caller's text, so that text must outlive it. Blank text becomes
// nullopt, which leaves the optional fields of a device unset.
std::optional<std::string_view> trimmedText(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = qelTrimSpacesAndTabs(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// A consent flag: refused only by "N".
bool consent(std::optional<std::string_view> text) { return !text || qelAsciiUpper(*text) != "N"; }

// The size is checked before the buffer is allocated, so an oversized file is never read into
// memory. A missing file, a failed read and a file that shrank after the size check all give
// nullopt.
std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > QelOgnDeviceDatabase::kMaxBodyBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

// A member's text: a string's, a number's decimal text (true and false as 1 and 0); trimmed,
// empty counting as missing.
std::optional<std::string_view> jsonText(const QelJsonValue& object, std::string_view key,
                                         std::string& storage) {
  const QelJsonValue* value = object.find(key);
  if (!value) return std::nullopt;
  if (value->isBool()) {
    storage = value->boolValue().value_or(false) ? "1" : "0";
  } else if (value->isString() || value->isNumber()) {
    storage = std::string(value->text());
  } else {
    return std::nullopt;
  }
  // The view points into `storage`, so the caller must keep that string alive and unchanged for as
  // long as it uses the result.
  return trimmedText(storage);
}

// Accepts either an object with a "devices" array or a bare array. One element that is not an
// object disqualifies the whole array, while an object that makeDevice() refuses is only left out.
// An empty array is valid and gives an empty list.
std::optional<std::vector<QelOgnDevice>> parseJson(std::string_view body) {
  const auto json = QelJsonValue::parse(body);
  if (!json) return std::nullopt;
  const auto objectsOnly = [](const QelJsonValue& value) {
    if (!value.isArray()) return false;
    for (const auto& element : value.elements())
      if (!element.isObject()) return false;
    return true;
  };
  // Points into `json`, which therefore has to live until the entries are built.
  const QelJsonValue* list = nullptr;
  if (const QelJsonValue* devices = json->find("devices"); devices && objectsOnly(*devices))
    list = devices;
  else if (objectsOnly(*json))
    list = &*json;
  if (!list) return std::nullopt;
  std::vector<QelOgnDevice> entries;
  entries.reserve(list->elements().size());
  static constexpr std::array<std::string_view, 8> kKeys = {
      "device_type", "device_id", "aircraft_model", "registration", "cn", "tracked", "identified", "aircraft_type"};
  for (const auto& object : list->elements()) {
    // One string per key, declared inside the loop: the views in `t` refer to these strings until
    // makeDevice() has copied what it keeps.
    std::array<std::string, 8> storage;
    std::array<std::optional<std::string_view>, 8> t;
    for (size_t i = 0; i < kKeys.size(); ++i) t[i] = jsonText(object, kKeys[i], storage[i]);
    if (auto device = QelOgnDeviceDatabase::makeDevice(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]))
      entries.push_back(std::move(*device));
  }
  return entries;
}

// The UTF-8 text with every invalid sequence replaced by U+FFFD.
std::string validUtf8(std::string_view bytes) {
  if (qelIsUtf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  // No increment in the loop header: qelNextCodePoint() moves `i` past the sequence it has read.
  for (size_t i = 0; i < bytes.size();) qelAppendUtf8(text, qelNextCodePoint(bytes, i));
  return text;
}

// Reads columns by header name, so their order is free and unknown columns are ignored. The first
// non-empty line is taken as the header. Text that is no device list at all matches no column
// names, every row is refused, and the result is an empty list instead of nullopt; download()
// therefore tests for both.
std::vector<QelOgnDevice> parseCsv(std::string_view body) {
  // The line views below point into this copy, so it must outlive `lines`.
  const std::string text = validUtf8(body);
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Runs one step past the end so that a last line without a line break is stored too. Both \r and
  // \n end a line and empty lines are dropped: in "a\r\nb" the \r stores "a", the \n finds nothing
  // between `start` and itself, and the final step stores "b".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    if (i > start) lines.emplace_back(text.data() + start, i - start);
    start = i + 1;
  }
  std::vector<QelOgnDevice> entries;
  if (lines.empty()) return entries;
  std::vector<std::string> header = QelOgnDeviceDatabase::csvFields(lines.front());
  for (auto& name : header) {
    name = qelAsciiUpper(name);
    // Strips a comment mark and blanks around the name, so "#DEVICE_TYPE" and "# device_type" both
    // match DEVICE_TYPE. A name made only of these characters becomes empty and matches no column.
    const size_t first = name.find_first_not_of("# ");
    const size_t last = name.find_last_not_of("# ");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  }
  static constexpr std::array<std::string_view, 8> kColumns = {
      "DEVICE_TYPE", "DEVICE_ID", "AIRCRAFT_MODEL", "REGISTRATION", "CN", "TRACKED", "IDENTIFIED", "AIRCRAFT_TYPE"};
  // The column of each name: the later one when a name occurs twice.
  std::array<std::optional<size_t>, 8> columns;
  for (size_t c = 0; c < header.size(); ++c)
    for (size_t k = 0; k < kColumns.size(); ++k)
      if (header[c] == kColumns[k]) columns[k] = c;
  entries.reserve(lines.size() - 1);
  for (size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string> fields = QelOgnDeviceDatabase::csvFields(lines[l]);
    std::array<std::optional<std::string_view>, 8> t;
    // A row shorter than the header leaves its missing columns as nullopt. Only the type and the
    // address are indispensable to makeDevice().
    for (size_t k = 0; k < kColumns.size(); ++k)
      if (columns[k] && *columns[k] < fields.size()) t[k] = fields[*columns[k]];
    if (auto device = QelOgnDeviceDatabase::makeDevice(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]))
      entries.push_back(std::move(*device));
  }
  return entries;
}

// The delay a 429 answer asks for: its Retry-After, else the failure delay. A negative number of
// seconds is no usable value here.
double retryDelay(const QelOgnDeviceDatabase::Response& response, QelDate now) {
  // Retry-After may hold a number of seconds or an HTTP date; `now` is needed to turn a date into
  // a delay.
  const auto asked = response.retryAfter
                         ? qelRetryAfterSeconds(*response.retryAfter, now, QelNegativeRetryAfter::unreadable)
                         : std::nullopt;
  return asked.value_or(QelOgnDeviceDatabase::kFailureDelay);
}

}  // namespace ogn_device_database_detail

// State ---------------------------------------------------------------------------------------

QelJsonValue QelOgnDeviceDatabase::State::toJson() const {
  // Unset fields are left out instead of written as null. Times are stored as seconds since the
  // QelDate reference, the form fromJson() reads back.
  std::vector<QelJsonValue::Member> members;
  if (downloaded) members.push_back({"downloaded", QelJsonValue::number(downloaded->sinceReference)});
  if (count) members.push_back({"count", QelJsonValue::integer(*count)});
  if (lastAttempt) members.push_back({"lastAttempt", QelJsonValue::number(lastAttempt->sinceReference)});
  if (notBefore) members.push_back({"notBefore", QelJsonValue::number(notBefore->sinceReference)});
  if (lastError) members.push_back({"lastError", QelJsonValue::string(*lastError)});
  return QelJsonValue::object(std::move(members));
}

// Only text that is not a JSON object fails as a whole. A member that is missing or of the wrong
// type just leaves its field unset, so a partly usable state file still counts.
std::optional<QelOgnDeviceDatabase::State> QelOgnDeviceDatabase::State::fromJson(std::string_view text) {
  const auto json = QelJsonValue::parse(text);
  if (!json || !json->isObject()) return std::nullopt;
  const auto date = [&](std::string_view key) -> std::optional<QelDate> {
    const QelJsonValue* value = json->find(key);
    if (!value || !value->isNumber()) return std::nullopt;
    const auto seconds = value->doubleValue();
    if (!seconds) return std::nullopt;
    return QelDate::fromReferenceSeconds(*seconds);
  };
  State state;
  state.downloaded = date("downloaded");
  if (const QelJsonValue* count = json->find("count"); count && count->isNumber()) state.count = count->intValue();
  state.lastAttempt = date("lastAttempt");
  state.notBefore = date("notBefore");
  if (const QelJsonValue* error = json->find("lastError"); error && error->isString())
    state.lastError = std::string(error->text());
  return state;
}

// Parsing -------------------------------------------------------------------------------------

std::optional<QelOgnDevice> QelOgnDeviceDatabase::makeDevice(
    std::optional<std::string_view> deviceType, std::optional<std::string_view> deviceId,
    std::optional<std::string_view> model, std::optional<std::string_view> registration,
    std::optional<std::string_view> competitionNumber, std::optional<std::string_view> tracked,
    std::optional<std::string_view> identified, std::optional<std::string_view> aircraftType) {
  using namespace ogn_device_database_detail;
  // The gate for every entry, JSON or CSV: without a non-empty type and a six-digit address there
  // is no device. Both are stored in upper case because the look-ups compare upper-case text
  // exactly. They are not trimmed here; jsonText() and csvFields() have done that.
  if (!deviceType || !deviceId) return std::nullopt;
  QelOgnDevice device;
  device.deviceType = qelAsciiUpper(*deviceType);
  if (device.deviceType.empty()) return std::nullopt;
  device.deviceId = qelAsciiUpper(*deviceId);
  if (!isAddress(device.deviceId)) return std::nullopt;
  if (const auto text = trimmedText(model)) device.aircraftModel = std::string(*text);
  if (const auto text = trimmedText(registration)) device.registration = std::string(*text);
  if (const auto text = trimmedText(competitionNumber)) device.competitionNumber = std::string(*text);
  device.tracked = consent(tracked);
  device.identified = consent(identified);
  if (aircraftType && !aircraftType->empty()) {
    std::string_view digits = *aircraftType;
    // A leading plus sign is removed before the number is parsed, so "+8" gives 8.
    if (digits.front() == '+') digits.remove_prefix(1);
    device.aircraftType = qelParseInt64(digits);
  }
  return device;
}

// Splits one line at commas, with the single quote as quote character. Inside quotes a comma is
// text and a doubled quote stands for one: 'F','D''12, X',Y gives F, then D'12, X, then Y. Each
// field is trimmed after unquoting, so blanks at the edges of quoted text go too.
std::vector<std::string> QelOgnDeviceDatabase::csvFields(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  const auto finish = [&] {
    fields.emplace_back(qelTrimSpacesAndTabs(field));
    field.clear();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\'') {
        // Looks one character ahead to tell a doubled quote from a closing one; the extra ++i
        // skips the second quote so that it is not taken as the end of the quoted part.
        if (i + 1 < line.size() && line[i + 1] == '\'') {
          field += '\'';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '\'') {
      quoted = true;
    } else if (c == ',') {
      finish();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it. An empty line thus still yields one empty field, and a
  // quote left open ends with the line.
  finish();
  return fields;
}

// The first character that is not blank decides the format: { or [ means JSON, anything else CSV.
// Blank text and unusable JSON give nullopt; CSV gives a list that may be empty.
std::optional<std::vector<QelOgnDevice>> QelOgnDeviceDatabase::parse(std::string_view body) {
  const size_t start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::nullopt;
  body.remove_prefix(start);
  if (body.front() == '{' || body.front() == '[') return ogn_device_database_detail::parseJson(body);
  return ogn_device_database_detail::parseCsv(body);
}

std::string QelOgnDeviceDatabase::downloadUrl(std::string_view host) {
  return "https://" + std::string(host) + "/download/?j=1&t=1";
}

// The list ------------------------------------------------------------------------------------

QelOgnDeviceDatabase::QelOgnDeviceDatabase(std::filesystem::path folder, std::string downloadUrl, Fetch fetch,
                                           AsyncFetch asyncFetch)
    : folder_(std::move(folder)),
      downloadUrl_(std::move(downloadUrl)),
      fetch_(std::move(fetch)),
      asyncFetch_(std::move(asyncFetch)) {
  // An empty folder means no files: nothing is restored here and writeFile() does nothing.
  // Otherwise the state is restored at once, so a waiting time set before a restart still holds.
  // The list itself is read later, by loadCached().
  if (folder_.empty()) return;
  if (const auto text = ogn_device_database_detail::readFile(folder_ / "state.json"))
    if (auto state = State::fromJson(*text)) state_ = std::move(*state);
}

// Replaces the whole index, including entries that merge() added earlier. One address can carry
// several device types, so each key holds a list in input order; when a type occurs twice,
// device() and find() search from the back and take the later one.
void QelOgnDeviceDatabase::install(const std::vector<QelOgnDevice>& list) {
  // Indexed outside the lock; the lock is held only for the swap.
  Contents contents;
  contents.byAddress.reserve(list.size());
  for (const auto& device : list) contents.byAddress[device.deviceId].push_back(device);
  contents.isLoaded = true;
  std::lock_guard lock(contentsMutex_);
  std::swap(contents_, contents);
  // The old maps are freed outside the lock, when `contents` goes.
}

// Replaces the entry with the same type and address or adds a new one, leaving other types at that
// address alone. isLoaded is not set, because a few looked-up devices are not the list:
// loadCached() still reads the file afterwards. Merged entries live in memory only.
void QelOgnDeviceDatabase::merge(const std::vector<QelOgnDevice>& found) {
  std::lock_guard lock(contentsMutex_);
  for (const auto& device : found) {
    auto& list = contents_.byAddress[device.deviceId];
    std::erase_if(list, [&](const QelOgnDevice& other) { return other.deviceType == device.deviceType; });
    list.push_back(device);
  }
}

// Returns whether a list is in memory, reading ddb.json only when none is. Observers are not told
// about a list that comes from the file.
bool QelOgnDeviceDatabase::loadCached() {
  if (isLoaded()) return true;
  if (folder_.empty()) return false;
  const auto bytes = ogn_device_database_detail::readFile(folder_ / "ddb.json");
  if (!bytes) return false;
  const auto list = parse(*bytes);
  if (!list) return false;
  install(*list);
  return true;
}

// The waiting time comes first and applies even when there is no list. The age of the last
// download counts only while a list is loaded: if the state file survived but ddb.json did not, a
// download is due at once.
bool QelOgnDeviceDatabase::isDownloadDue(QelDate now) const {
  const State state = this->state();
  if (state.notBefore && now < *state.notBefore) return false;
  if (isLoaded() && state.downloaded) return now - *state.downloaded >= kDownloadInterval;
  return true;
}

void QelOgnDeviceDatabase::refresh(bool allowsExpensive, QelDate now,
                                   std::shared_ptr<const std::atomic<bool>> cancelled) {
  // Must come before the due test: isDownloadDue() treats a list that is not loaded as missing and
  // would ask for a download although a recent file exists.
  loadCached();
  if (!isDownloadDue(now)) return;
  {
    // The mutex guards only the flag and is released before the download, so a second caller
    // returns at once instead of waiting for the transfer.
    std::lock_guard lock(busyMutex_);
    if (busy_) return;
    busy_ = true;
  }
  download(allowsExpensive, now, std::move(cancelled));
  std::lock_guard lock(busyMutex_);
  busy_ = false;
}

std::optional<QelOgnDeviceDatabaseError> QelOgnDeviceDatabase::download(
    bool allowsExpensive, QelDate now, std::shared_ptr<const std::atomic<bool>> cancelled) {
  using Error = QelOgnDeviceDatabaseError;
  // Changes the state under the lock, copies it, and writes the copy after unlocking, so readers
  // of the state never wait for the disk. The later state changes follow the same pattern. Saving
  // before the fetch keeps the attempt on record even if the program ends during the transfer.
  State attempt;
  {
    std::lock_guard lock(stateMutex_);
    state_.lastAttempt = now;
    attempt = state_;
  }
  saveState(attempt);

  Request request;
  request.url = downloadUrl_;
  request.headers = {{"Accept", "application/json"}};
  request.timeoutSeconds = kDownloadTimeout;
  request.allowsExpensive = allowsExpensive;
  request.cancelled = std::move(cancelled);
  const Response response = fetch_ ? fetch_(request) : Response{Response::Outcome::failed, 0, {}, {}, "No transport"};

  switch (response.outcome) {
    case Response::Outcome::cancelled:
      // Cancelling is not recorded as a failure: notBefore and lastError stay as they were, so the
      // next refresh() is not held back by it.
      return Error{Error::Kind::cancelled, 0, {}, {}};
    case Response::Outcome::failed:
      recordFailure(response.failure, now, kFailureDelay);
      return Error{Error::Kind::transport, 0, {}, response.failure};
    case Response::Outcome::notHttp:
      recordFailure("No answer", now, kFailureDelay);
      return Error{Error::Kind::unreadable, 0, {}, {}};
    case Response::Outcome::answered:
      break;
  }
  if (response.status == 429) {
    const double delay = ogn_device_database_detail::retryDelay(response, now);
    recordFailure("Asked to wait", now, delay);
    return Error{Error::Kind::waiting, 0, now + delay, {}};
  }
  if (response.status < 200 || response.status > 299) {
    recordFailure("HTTP " + std::to_string(response.status), now, kFailureDelay);
    return Error{Error::Kind::http, response.status, {}, {}};
  }
  // The size is tested before parsing. An empty list counts as unreadable, so an answer without a
  // single valid device never replaces the list in use.
  const auto list = response.body.size() <= kMaxBodyBytes ? parse(response.body) : std::nullopt;
  if (!list || list->empty()) {
    recordFailure("Unreadable", now, kFailureDelay);
    return Error{Error::Kind::unreadable, 0, {}, {}};
  }
  install(*list);
  // Stores the body as received, so loadCached() runs the same bytes through the same parser after
  // a restart.
  writeFile("ddb.json", response.body);
  State done;
  {
    std::lock_guard lock(stateMutex_);
    state_.downloaded = now;
    state_.count = static_cast<int64_t>(list->size());
    // Success ends any waiting time; from here on the age of `downloaded` decides when the next
    // download is due.
    state_.notBefore.reset();
    state_.lastError.reset();
    done = state_;
  }
  saveState(done);
  // No address means that the whole list has changed; lookupAnswered() passes the one address it
  // updated.
  notify(std::nullopt);
  return std::nullopt;
}

// The blocking form of a look-up. A caller with its own transport can run the same steps itself:
// lookupRequest(), fetchAsync(), then lookupAnswered() with the response. An empty result can mean
// a refused request, a failed fetch or an unknown address.
std::vector<QelOgnDevice> QelOgnDeviceDatabase::lookupAddresses(std::string_view address, QelDate now) {
  const auto request = lookupRequest(address, now);
  if (!request || !fetch_) return {};
  return lookupAnswered(address, fetch_(*request), now);
}

std::optional<QelOgnDeviceDatabase::Request> QelOgnDeviceDatabase::lookupRequest(std::string_view addressText,
                                                                               QelDate now) {
  const std::string address = qelAsciiUpper(addressText);
  // Also makes the address fit for the URL below: six hexadecimal digits need no escaping.
  if (!ogn_device_database_detail::isAddress(address)) return std::nullopt;
  if (const State state = this->state(); state.notBefore && now < *state.notBefore) return std::nullopt;
  {
    // One lock covers both tests and the booking, so two threads asking for the same address
    // cannot both get a request. The spacing test applies only if `now` is not before the last
    // look-up, so a clock set back does not block look-ups until it has caught up.
    std::lock_guard lock(lookupsMutex_);
    const auto asked = lookups_.find(address);
    if (asked != lookups_.end() && now - asked->second < kLookupInterval) return std::nullopt;
    // The service is run by volunteers: one single-address request every few seconds at most.
    if (lastLookup_ && now - *lastLookup_ < kLookupSpacing && now >= *lastLookup_) return std::nullopt;
    // Booked when the request is handed out, not when it is answered: a look-up that fails or
    // finds nothing also counts, and the address is not asked for again until kLookupInterval has
    // passed.
    lookups_[address] = now;
    lastLookup_ = now;
  }
  Request request;
  // Extends the query if the download URL has one: "...?j=1&t=1" becomes
  // "...?j=1&t=1&device_id=ABCDEF".
  request.url = downloadUrl_ + (downloadUrl_.find('?') == std::string::npos ? "?" : "&") + "device_id=" + address;
  request.timeoutSeconds = kLookupTimeout;
  request.allowsExpensive = true;
  return request;
}

std::vector<QelOgnDevice> QelOgnDeviceDatabase::lookupAnswered(std::string_view addressText, const Response& response,
                                                               QelDate now) {
  const std::string address = qelAsciiUpper(addressText);
  if (response.outcome != Response::Outcome::answered) return {};
  if (response.status == 429) {
    const double delay = ogn_device_database_detail::retryDelay(response, now);
    State waiting;
    {
      std::lock_guard lock(stateMutex_);
      // The service's request to wait applies to everything sent to it, so this also delays the
      // next full download. Other failed answers leave the state unchanged.
      state_.notBefore = now + delay;
      waiting = state_;
    }
    saveState(waiting);
    return {};
  }
  if (response.status < 200 || response.status > 299 || response.body.size() > kMaxBodyBytes) return {};
  const auto list = parse(response.body);
  if (!list) return {};
  std::vector<QelOgnDevice> kept;
  // Only the address asked for is taken over, even if the answer lists other devices. With no
  // match, nothing is merged and no observer is called.
  for (const auto& device : *list)
    if (device.deviceId == address) kept.push_back(device);
  if (kept.empty()) return kept;
  merge(kept);
  notify(address);
  return kept;
}

void QelOgnDeviceDatabase::fetchAsync(const Request& request, std::function<void(Response)> done) const {
  if (asyncFetch_) {
    asyncFetch_(request, std::move(done));
    return;
  }
  // Without an asynchronous transport the fetch blocks the caller, and `done` runs on the calling
  // thread before this method returns.
  Response response = fetch_ ? fetch_(request) : Response{Response::Outcome::failed, 0, {}, {}, "No transport"};
  if (done) done(std::move(response));
}

// Reading -------------------------------------------------------------------------------------

std::optional<QelOgnDevice> QelOgnDeviceDatabase::device(std::string_view deviceType, std::string_view address) const {
  const std::string type = qelAsciiUpper(deviceType);
  const std::string key = qelAsciiUpper(address);
  std::lock_guard lock(contentsMutex_);
  const auto found = contents_.byAddress.find(key);
  if (found == contents_.byAddress.end()) return std::nullopt;
  // Searched from the back so that the later of two entries with the same type wins.
  for (auto entry = found->second.rbegin(); entry != found->second.rend(); ++entry)
    if (entry->deviceType == type) return *entry;
  return std::nullopt;
}

std::vector<QelOgnDevice> QelOgnDeviceDatabase::entries(std::string_view address) const {
  const std::string key = qelAsciiUpper(address);
  std::lock_guard lock(contentsMutex_);
  const auto found = contents_.byAddress.find(key);
  if (found == contents_.byAddress.end()) return {};
  return found->second;
}

QelOgnDeviceDatabase::Found QelOgnDeviceDatabase::find(const std::optional<std::string>& deviceType,
                                                        std::string_view address) const {
  const std::string key = qelAsciiUpper(address);
  const std::optional<std::string> type = deviceType ? std::optional(qelAsciiUpper(*deviceType)) : std::nullopt;
  Found found;
  {
    std::lock_guard lock(contentsMutex_);
    const auto list = contents_.byAddress.find(key);
    if (list == contents_.byAddress.end()) return found;
    // Copies the list so that the search by type runs without the lock. The entries are returned
    // even when no type was given or none matches; `device` is set only on a match.
    found.entries = list->second;
  }
  if (type)
    for (auto entry = found.entries.rbegin(); entry != found.entries.rend(); ++entry)
      if (entry->deviceType == *type) {
        found.device = *entry;
        break;
      }
  return found;
}

bool QelOgnDeviceDatabase::isLoaded() const {
  std::lock_guard lock(contentsMutex_);
  return contents_.isLoaded;
}

QelOgnDeviceDatabase::State QelOgnDeviceDatabase::state() const {
  std::lock_guard lock(stateMutex_);
  return state_;
}

void QelOgnDeviceDatabase::addObserver(ChangeObserver observer) {
  std::lock_guard lock(observersMutex_);
  observers_.push_back(std::move(observer));
}

void QelOgnDeviceDatabase::notify(const std::optional<std::string>& address) {
  // Observers are called on a copy, with no lock held, so they may read the database or add
  // observers without a deadlock. An observer added during a call is first told of the next
  // change.
  std::vector<ChangeObserver> observers;
  {
    std::lock_guard lock(observersMutex_);
    observers = observers_;
  }
  for (const auto& observer : observers) observer(address);
}

// Files ---------------------------------------------------------------------------------------

void QelOgnDeviceDatabase::recordFailure(std::string message, QelDate now, double delay) {
  // Keeps `downloaded` and `count`, which still describe the list in use. With now = 1000 and a
  // delay of 600, notBefore is 1600: isDownloadDue() refuses at 1599 and no longer holds back at
  // 1600.
  State failed;
  {
    std::lock_guard lock(stateMutex_);
    state_.lastError = std::move(message);
    state_.notBefore = now + delay;
    failed = state_;
  }
  saveState(failed);
}

void QelOgnDeviceDatabase::saveState(const State& state) const { writeFile("state.json", state.toJson().jsonText()); }

void QelOgnDeviceDatabase::writeFile(const std::string& name, std::string_view bytes) const {
  if (folder_.empty()) return;
  std::error_code error;
  // The error is not examined: if the folder cannot be created, opening the file below fails and
  // the method returns. Callers learn of no write failure; the previous file simply stays.
  std::filesystem::create_directories(folder_, error);
  const std::filesystem::path target = folder_ / name;
  // A name of its own per write: a download and a look-up may save the state at the same time.
  static std::atomic<uint64_t> writes{0};
  // Written beside the target and renamed over it afterwards, so a write that breaks off leaves
  // the old file whole instead of a truncated one. The same folder keeps the rename within one
  // file system.
  std::filesystem::path temporary = target;
  temporary += ".tmp" + std::to_string(writes.fetch_add(1));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write leaves the stream in an error state, so this one test covers both write and
    // flush. The file is closed before removal because Windows does not delete a file that is
    // still open this way.
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temporary, error);
      return;
    }
  }
  // Comes after the inner block so that the stream is already closed when the file is renamed.
  std::filesystem::rename(temporary, target, error);
  if (error) std::filesystem::remove(temporary, error);
}
