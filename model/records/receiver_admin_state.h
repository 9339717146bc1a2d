#pragma once
// What a receiver box's administration service reports, read from its JSON: the whole state of
// the box (its dongles, the jobs it can do, its problems, settings and the choices it offers), the
// greeting that opens every connection, the progress events and the result of a listening survey.
//
// Every reading is lenient except the greeting's: a field that is missing or of a shape that does
// not convert takes its default, a list or map read strictly is empty when one element has the
// wrong shape, and a record fails (nothing) only when its value is not a JSON object. Plain values.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/json_value.h"
#include "model/records/dongle.h"

// The default title ("ADS-B"), job ("Aircraft") and band ("1090 MHz") of a job.
std::string_view qelDongleRoleTitle(QelDongleRole role);
std::string_view qelDongleRoleJob(QelDongleRole role);
std::string_view qelDongleRoleBand(QelDongleRole role);
// Every job in its order: adsb, aprs, ais, acars, vdl2, uat, sonde.
const std::vector<QelDongleRole>& qelDongleRoles();

// The outcome of a listening survey.
struct QelReceiverListenResult {
  // Dongle key to band text to messages heard; a negative count: the band could not be tried.
  std::map<std::string, std::map<std::string, int64_t>> results;
  std::map<std::string, std::string> suggested;  // dongle key to the band the box proposes
  std::map<std::string, std::string> verdicts;   // dongle key to the box's one-line judgement
  std::optional<double> time;

  static std::optional<QelReceiverListenResult> decode(const QelJsonValue& value);

  // Dongles that heard nothing: verdict "hears next to nothing", or some count of 0 or more and
  // none of 1 or more.
  std::set<std::string> silentDongles() const;
  // Counts for the dongle exist and every one is negative.
  bool couldNotOpen(const std::string& key) const;
  // The known bands the dongle heard at least once, largest count first.
  std::vector<std::pair<QelDongleRole, int64_t>> heardBands(const std::string& key) const;

  friend bool operator==(const QelReceiverListenResult&, const QelReceiverListenResult&) = default;
};

struct QelReceiverAdminState {
  struct Receiver {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::vector<std::string> addresses;
    friend bool operator==(const Receiver&, const Receiver&) = default;
  };

  // Something that needs the user's attention; a bare string in the JSON is its code.
  struct Problem {
    std::string code = "problem";
    std::vector<std::string> dongles;
    std::optional<std::string> message;
    // The code followed directly by the dongle keys joined with ",".
    std::string id() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  // One USB radio dongle of the box.
  struct Dongle {
    std::string key;  // "key", else "serial", else "#" and the index (0 without one)
    std::optional<int64_t> index;
    std::optional<std::string> serial;
    std::optional<std::string> name;
    std::optional<std::string> usb;
    std::optional<int64_t> ppm;
    std::optional<QelDongleRole> role;
    std::optional<std::string> roleName;  // the "role" text as sent, known to this program or not
    std::optional<std::string> how;
    std::vector<Problem> problems;

    // "SERIAL · USB 1-1.2", or "No serial number".
    std::string subtitle() const;
    // The sentence for how a dongle got its job ("Found by listening"), nothing for others.
    static std::optional<std::string> howText(const std::optional<std::string>& how);

    friend bool operator==(const Dongle&, const Dongle&) = default;
  };

  struct Heard {
    std::optional<int64_t> hour;
    std::optional<double> last;
    std::optional<double> started;
    friend bool operator==(const Heard&, const Heard&) = default;
  };

  // One job the box can do, with its current state.
  struct Role {
    std::string name;  // the "role" text as sent
    std::optional<QelDongleRole> role;
    std::string title;
    std::string job;
    std::string band;
    std::map<std::string, int64_t> feeds;  // the box's feed names of this job to their ports
    std::optional<std::string> dongle;     // the key of the dongle doing it now
    std::optional<std::string> pinned;     // absent, empty or "auto": the box chooses
    std::optional<std::string> service;
    std::optional<int64_t> clients;
    std::optional<std::string> detail;
    std::optional<Heard> heard;
    friend bool operator==(const Role&, const Role&) = default;
  };

  // A row the receiver offers: label first, setting value second; further entries are the
  // receiver's own and may be absent, as may the value itself.
  using ChoiceRow = std::vector<std::string>;

  struct Choices {
    std::vector<ChoiceRow> aprs;
    std::vector<ChoiceRow> datalink;
    std::vector<ChoiceRow> sonde;

    friend bool operator==(const Choices&, const Choices&) = default;
  };

  struct Location {
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<std::string> from;
    friend bool operator==(const Location&, const Location&) = default;
  };

  std::optional<Receiver> receiver;
  // This connection may change the box.
  bool authorized = false;
  // Why the box is busy (listening, writing serial numbers); nothing when it is not.
  std::optional<std::string> busy;
  std::vector<Dongle> dongles;
  std::vector<Role> roles;
  std::vector<Problem> problems;
  // Setting key ("APRS_FREQUENCY", "SONDE_FREQUENCIES", ...) to its current value.
  std::map<std::string, std::string> settings;
  Choices choices;
  std::optional<Location> location;
  // Restarting and shutting down from the app are allowed; false when the box does not say.
  bool allowShutdown = false;
  std::optional<QelReceiverListenResult> lastListen;

  static std::optional<QelReceiverAdminState> decode(const QelJsonValue& value);

  // The first role entry of that job.
  const Role* role(std::optional<QelDongleRole> band) const;
  // The entry whose dongle is this one, else the entry of the dongle's own job.
  const Role* role(const Dongle& dongle) const;
  const Dongle* dongle(const std::optional<std::string>& key) const;
  // The box has a position: its location, else both LATITUDE and LONGITUDE settings.
  bool knowsLocation() const;
  bool hasProblem(std::string_view code) const;
  const Problem* problem(std::string_view code) const;
  // "duplicate-serials" and "numeric-serial", in their order.
  std::vector<Problem> serialProblems() const;
  // Dongles named by "unheard" problems and the silent dongles of the last survey.
  std::set<std::string> unheardDongles() const;

  friend bool operator==(const QelReceiverAdminState&, const QelReceiverAdminState&) = default;
};

// The greeting on every new connection; the one strict record: "receiver" with a text "id" must be
// there, and "id", "name" and "version" must be texts when present.
struct QelReceiverAdminHello {
  struct Receiver {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> version;
    friend bool operator==(const Receiver&, const Receiver&) = default;
  };

  std::optional<int64_t> protocol;
  Receiver receiver;
  bool claimed = true;  // an absent or unreadable value counts as claimed

  static std::optional<QelReceiverAdminHello> decode(const QelJsonValue& value);

  friend bool operator==(const QelReceiverAdminHello&, const QelReceiverAdminHello&) = default;
};

// One progress event of a running survey; `id` is the number of the request that started it.
struct QelReceiverListenEvent {
  int64_t id = 0;
  std::string band;
  std::string dongle;
  int64_t count = 0;
  std::optional<double> progress;

  static std::optional<QelReceiverListenEvent> decode(const QelJsonValue& value);

  friend bool operator==(const QelReceiverListenEvent&, const QelReceiverListenEvent&) = default;
};
