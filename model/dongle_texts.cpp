/*
 * Turns one snapshot of a receiver's state into the cards, status lines and labels shown for its
 * dongles. The card list looks problems up by code in a fixed order, takes its longer sentences
 * from the helpers in the unnamed namespace, and ends with a general card for codes it has no text
 * for. The status of one dongle is a chain of checks in which the first match wins. Labels, job
 * titles and the busy verb are small lookups that these two share with callers. Nothing is kept
 * between calls.
 */
#include "model/dongle_texts.h"

#include <algorithm>

#include "common/text.h"

namespace {

using State = QelReceiverAdminState;

// Only the text is lowered, so the word must be given in lower case: "Listening" contains "listen"
// but not "Listen".
bool contains(const std::string& text, std::string_view word) {
  // ASCII only: std::tolower follows the process locale, and in a Turkish one "I" is no "i".
  return qelAsciiLower(text).find(word) != std::string::npos;
}

std::string setUpMessage(const State& state) {
  const size_t n = state.dongles.size();
  std::string message;
  if (n == 1) message = "Choose what the dongle does. Tolvane can listen to find out what its antenna hears.";
  else if (n == 2) message = "Choose what both dongles do. Tolvane can listen on them to find which antenna is on which.";
  else
    message = "Choose what each of the " + qelNumberWord(int64_t(n)) +
              " dongles does. Tolvane can listen on them all to find which antenna is on which.";
  // The card this text is for takes the place of the separate serial number cards, so the coming
  // change of serial numbers has to be announced here.
  if (!state.serialProblems().empty())
    message += " First it gives them serial numbers of their own, so the receiver can always tell them apart.";
  return message;
}

// Counts the dongles the problem names, or all of the state's when it names none. Two dongles with
// serial 1000 give "Two dongles share serial number 1000"; fewer than two keys give "Some dongles
// share".
std::string duplicateSerialsMessage(const State& state, const State::Problem& problem) {
  std::vector<std::string> keys = problem.dongles;
  if (keys.empty())
    for (const auto& dongle : state.dongles) keys.push_back(dongle.key);
  // The dongles share the serial, so the first one that has it speaks for all. An empty serial
  // ends the search too, and the sentence then says "a serial number".
  std::optional<std::string> serial;
  for (const auto& key : keys)
    if (const auto* dongle = state.dongle(key); dongle && dongle->serial) {
      serial = dongle->serial;
      break;
    }
  const std::string prefix = keys.size() >= 2 ? qelCapitalizedFirst(qelNumberWord(int64_t(keys.size()))) : "Some";
  return prefix + " dongles share " + (serial && !serial->empty() ? "serial number " + *serial : "a serial number") +
         ", so the receiver tells them apart only by the USB port they're in, and their jobs can swap when they're "
         "plugged in again. Tolvane can write a serial number of its own into each.";
}

}  // namespace

std::vector<QelFeed> qelDongleRoleFeeds(QelDongleRole role) {
  switch (role) {
    case QelDongleRole::adsb: return {QelFeed::adsb};
    case QelDongleRole::aprs: return {QelFeed::aprs};
    case QelDongleRole::ais: return {QelFeed::ais};
    case QelDongleRole::acars: return {QelFeed::acars};
    case QelDongleRole::vdl2: return {QelFeed::vdl2};
    case QelDongleRole::uat: return {QelFeed::uat, QelFeed::fisb};
    case QelDongleRole::sonde: return {QelFeed::sonde};
  }
  // Reached only by a value that has no case above. Without a default label, a compiler can warn
  // about a role that was left out.
  return {};
}

std::vector<QelDongleProblemCard> qelDongleProblemCards(const State& state) {
  using Fix = QelDongleProblemCard::Fix;
  std::vector<QelDongleProblemCard> cards;
  if (const auto* problem = state.problem("no-access"))
    cards.push_back({problem->id(), "Tolvane Can't Read the Dongles",
                     "The receiver can't open its dongles to read their serial numbers. Updating the receiver puts "
                     "that right.",
                     Fix::update, true});
  if (const auto* problem = state.problem("no-dongles")) {
    cards.push_back({problem->id(), "No Dongles Found",
                     "Plug an RTL-SDR dongle into the receiver. It shows up here a few seconds later.", Fix::none, true});
    // Nothing after this applies without dongles, so the list ends here, at most preceded by the
    // no-access card.
    return cards;
  }
  // Setting up covers serial numbers and guessed jobs as well, so this card suppresses the three
  // in the else branch. Their codes are in the handled list below, which keeps them from coming
  // back as general cards.
  if (const auto* problem = state.problem("not-set-up")) {
    cards.push_back({problem->id(), "Set Up Your Dongles", setUpMessage(state), Fix::setUp, false});
  } else {
    if (const auto* problem = state.problem("duplicate-serials"))
      cards.push_back({problem->id(), "Dongles Share a Serial Number", duplicateSerialsMessage(state, *problem),
                       Fix::giveSerials, false});
    if (const auto* problem = state.problem("numeric-serial"))
      cards.push_back({problem->id(), "The Sonde Dongle Needs Another Serial Number",
                       "The weather balloon decoder can't use a dongle whose serial number is all digits. Tolvane can "
                       "give it one of its own.",
                       Fix::giveSerials, false});
    if (const auto* problem = state.problem("guessed"))
      cards.push_back({problem->id(), "Some Jobs Are Guesses",
                       "Listening couldn't tell the dongles apart, so the receiver guessed. Set them up to choose their "
                       "jobs yourself.",
                       Fix::setUp, false});
  }
  // One card for each silent dongle, with the key in its id so that several can stand side by
  // side. A key that matches no dongle of the snapshot gets no card.
  for (const auto& key : state.unheardDongles())  // a set: ascending order
    if (state.dongle(key))
      cards.push_back({"unheard-" + key, "This Dongle Hears Nothing",
                       qelCapitalizedFirst(qelDongleLabel(state, key)) +
                           " heard nothing on any band when Tolvane last listened: check its antenna and cable, then "
                           "listen again.",
                       Fix::listen, true});
  // Codes dealt with above, whether or not they produced a card. A code that gets a card of its
  // own must be added here, or it shows up a second time as a general card.
  static constexpr std::string_view handled[] = {"no-access",      "no-dongles", "not-set-up", "duplicate-serials",
                                                 "numeric-serial", "guessed",    "unheard"};
  for (const auto& problem : state.problems)
    if (std::find(std::begin(handled), std::end(handled), problem.code) == std::end(handled))
      cards.push_back({problem.id(), "Something Needs Attention", problem.message.value_or(problem.code), Fix::none,
                       false});
  return cards;
}

// The order of the checks is the priority: what stops the whole receiver, then what the last
// listening found, then the job, then the state of the job's service. Moving one changes which
// text wins when several hold.
std::pair<QelDongleHealth, std::string> qelDongleStatus(const State& state, const State::Dongle& dongle,
                                                        std::optional<QelDate> lastHeard, QelDate now) {
  using Health = QelDongleHealth;
  if (state.busy) return {Health::caution, "Paused while the receiver " + qelReceiverBusyVerb(state)};
  // Comes before the unheard check, so a dongle for which both hold is reported as one that
  // couldn't be opened.
  if (state.lastListen && state.lastListen->couldNotOpen(dongle.key))
    return {Health::bad, "Couldn't be opened when Tolvane last listened"};
  if (state.unheardDongles().count(dongle.key))
    return {Health::bad, "Heard nothing on any band when Tolvane last listened"};
  const auto* entry = state.role(dongle);
  if (!entry) {
    if (qelDongleIsSpare(state, dongle)) return {Health::idle, "Not in use"};
    return {Health::unassigned, "Waiting to be given a job"};
  }
  // An empty detail counts as none, so the fixed texts below step in instead of a blank status
  // line.
  const std::optional<std::string> detail =
      entry->detail && !entry->detail->empty() ? std::optional(qelCapitalizedFirst(*entry->detail)) : std::nullopt;
  const std::string service = entry->service.value_or("");
  if (service == "failed") return {Health::bad, detail.value_or("Its service has stopped with an error")};
  // The detail is passed over while starting, unlike in the failed and stopped states around it.
  if (service == "activating" || service == "reloading") return {Health::caution, "Starting\u2026"};
  if (service == "inactive" || service == "deactivating") return {Health::caution, detail.value_or("Not running")};
  // Only a reported count of zero warns. When no count was reported, nothing is known about the
  // hour and the checks go on.
  if (entry->heard && entry->heard->hour == 0)
    return {Health::caution, detail.value_or("Nothing heard in the last hour")};
  if (detail) return {Health::good, *detail};
  // A difference of 599 gives "Receiving", 600 gives "Running", as does a dongle with no arrival
  // time.
  if (lastHeard && now - *lastHeard < 600) return {Health::good, "Receiving"};
  return {Health::good, "Running"};
}

// A dongle without a job is a spare only if that was chosen; otherwise it still waits for one. A
// held job rules it out, whatever `how` says.
bool qelDongleIsSpare(const State& state, const State::Dongle& dongle) {
  return !state.role(dongle) && dongle.how == "none";
}

std::string qelDongleJobTitle(const State& state, const State::Dongle& dongle) {
  if (const auto* entry = state.role(dongle)) return entry->job.empty() ? entry->title : entry->job;
  return qelDongleIsSpare(state, dongle) ? "Spare" : "No Job Yet";
}

// The words are tried in order, so a busy text with both "listen" and "serial" in it gives
// "listens".
std::string qelReceiverBusyVerb(const State& state) {
  if (!state.busy) return "works";
  if (contains(*state.busy, "listen")) return "listens";
  if (contains(*state.busy, "serial")) return "writes serial numbers";
  return "works";
}

std::string qelDongleLabel(const State& state, const std::string& key) {
  const auto* dongle = state.dongle(key);
  if (!dongle) return key;
  if (dongle->serial && !dongle->serial->empty()) {
    // The dongle is left out of the comparison by its address, so the pointer must point into
    // state.dongles. A copy would find its own original and count every serial as shared.
    const bool shared = std::any_of(state.dongles.begin(), state.dongles.end(), [&](const State::Dongle& other) {
      return &other != dongle && other.serial == dongle->serial;
    });
    if (!shared) return *dongle->serial;
  }
  if (dongle->usb && !dongle->usb->empty()) return "the dongle in USB " + *dongle->usb;
  // People count from one: index 0 reads "dongle 1", and so does a missing index.
  return "dongle " + std::to_string(dongle->index.value_or(0) + 1);
}

// The empty text needs its own check, because all_of is true for an empty range. Explicit ranges
// keep the result independent of the locale, which std::isalnum would follow.
bool qelIsValidSerialNumber(std::string_view text) {
  if (text.empty() || text.size() > 16) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Both bounds guard the array index: 3 gives "three", while 10 and -1 are written as digits.
std::string qelNumberWord(int64_t n) {
  static constexpr const char* words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  if (n >= 0 && n <= 9) return words[n];
  return std::to_string(n);
}
