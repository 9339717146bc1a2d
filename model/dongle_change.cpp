/*
 * Works out what a dongle's page shows and what a change of job would do, from the receiver state
 * passed in and without changing it. The job rows offer the choices; the plan for a chosen one
 * gathers the assignments to send and the sentences of its confirmation side by side, so that the
 * text matches what is sent. Titles and job texts come from the receiver's own entry where there
 * is one, else from the built-in tables.
 */
#include "model/dongle_change.h"

#include "common/display_locale.h"
#include "model/dongle_texts.h"

namespace {

using State = QelReceiverAdminState;

std::string feedTitle(QelFeed feed) {
  switch (feed) {
    case QelFeed::adsb: return "ADS-B";
    case QelFeed::uat: return "UAT";
    case QelFeed::fisb: return "FIS-B";
    case QelFeed::remoteId: return "Remote ID";
    case QelFeed::aprs: return "APRS";
    case QelFeed::ais: return "AIS";
    case QelFeed::acars: return "ACARS";
    case QelFeed::vdl2: return "VDL2";
    case QelFeed::sonde: return "Sonde";
    case QelFeed::gps: return "GPS";
  }
  return {};
}

// An absent, an empty and an "auto" pin all leave the choice to the receiver.
bool isPinned(const std::optional<std::string>& pin) { return pin && !pin->empty() && *pin != "auto"; }

std::string titleOf(QelDongleRole job, const State::Role* entry) {
  return entry ? entry->title : std::string(qelDongleRoleTitle(job));
}

std::string description(QelDongleRole job, const State::Role* entry, const std::optional<std::string>& holder,
                        const State& state) {
  std::vector<std::string> parts;
  parts.push_back(entry && !entry->job.empty() ? entry->job : std::string(qelDongleRoleJob(job)));
  const auto feeds = qelDongleJobFeedTitles(job);
  // The feeds are left out when they would only repeat the title, as for a job titled "ADS-B"
  // whose one feed is ADS-B.
  if (!(feeds.size() == 1 && feeds[0] == titleOf(job, entry))) parts.push_back(qelListText(feeds));
  if (holder) parts.push_back("on " + qelDongleLabel(state, *holder));
  if (entry && isPinned(entry->pinned)) parts.push_back("chosen in tolvane.conf");
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? " \u00B7 " : "") + parts[i];
  return text;
}

}  // namespace

std::vector<std::string> qelDongleJobFeedTitles(QelDongleRole role) {
  std::vector<std::string> titles;
  for (const QelFeed feed : qelDongleRoleFeeds(role)) titles.push_back(feedTitle(feed));
  return titles;
}

std::vector<QelDongleJobRow> qelDongleJobRows(const State& state, const State::Dongle& dongle) {
  std::vector<QelDongleJobRow> rows;
  const State::Role* current = state.role(dongle);
  for (const QelDongleRole job : qelDongleRoles()) {
    const State::Role* entry = state.role(job);
    // A job the receiver does not list is left out, but an empty list hides nothing: then each job
    // gets a row from the built-in texts.
    if (!entry && !state.roles.empty()) continue;
    std::optional<std::string> holder;
    // Set only when a different dongle has the job, so the row of this dongle's own job does not
    // say "on" itself.
    if (entry && entry->dongle && *entry->dongle != dongle.key) holder = entry->dongle;
    rows.push_back({job, titleOf(job, entry), entry ? entry->band : std::string(qelDongleRoleBand(job)),
                    description(job, entry, holder, state), current && current->role == job});
  }
  rows.push_back({std::nullopt, "Spare", "", "Does nothing, ready for another job", qelDongleIsSpare(state, dongle)});
  return rows;
}

QelDongleChange qelPlanDongleChange(std::optional<QelDongleRole> job, const State::Dongle& dongle, const State& state) {
  QelDongleChange change;
  change.job = job;
  const State::Role* current = state.role(dongle);
  const std::string label = qelCapitalizedFirst(qelDongleLabel(state, dongle.key));
  const State::Role* target = state.role(job);
  // Holds one entry for this dongle, and a second below only when another dongle has to give up
  // the job; the button text relies on that count.
  change.jobs[dongle.key] = job ? std::string(qelToString(*job)) : "none";

  std::vector<std::string> sentences;
  if (target && target->dongle && *target->dongle != dongle.key) {
    const std::string other = *target->dongle;
    const std::string otherLabel = qelCapitalizedFirst(qelDongleLabel(state, other));
    // An entry without a role is a job that has a name but no value here, so it cannot be handed
    // on. The rest of the plan is still filled in, with "none" for the other dongle, so a caller
    // must look at the refusal before using the jobs.
    if (current && !current->role) {
      // The other dongle would have to take over a job this program cannot name to the receiver.
      change.refusal = label + " has a job Tolvane doesn't know (" + current->name + "), so " + otherLabel +
                       " can't take it over. Make " + label + " a spare first.";
    }
    // If this dongle has UAT and the other has the wanted ADS-B, the other gets UAT; if this one
    // has no job, the other gets "none".
    change.jobs[other] = current && current->role ? std::string(qelToString(*current->role)) : "none";
    sentences.push_back(current ? otherLabel + ", which has " + target->title + " now, takes over " + current->title + "."
                                : otherLabel + ", which has " + target->title + " now, becomes a spare.");
  } else if (current && current->role != job) {
    sentences.push_back(current->title + " will have no dongle until one is given it.");
  }
  std::vector<std::string> pinnedTitles;
  for (const State::Role* entry : {current, target})
    if (entry && isPinned(entry->pinned)) pinnedTitles.push_back(entry->title);
  // When the dongle keeps its job, both pointers name the same entry and its title was added
  // twice; one is dropped.
  if (current && current == target && pinnedTitles.size() == 2) pinnedTitles.pop_back();
  if (!pinnedTitles.empty())
    sentences.push_back("tolvane.conf names the dongle for " + qelListText(pinnedTitles) +
                        "; Tolvane will choose it from now on.");
  sentences.push_back("The feeds pause for a few seconds while the receiver changes over.");

  const std::string targetTitle = job ? titleOf(*job, target) : std::string();
  change.question = job ? "Use " + label + " for " + targetTitle + "?" : "Make " + label + " a spare?";
  // The count is tested first, so a change that touches two dongles gets the swap text whatever
  // the job is.
  change.action = change.jobs.size() == 2 ? "Swap Them" : !job ? "Make It a Spare" : "Use for " + targetTitle;
  for (size_t i = 0; i < sentences.size(); ++i) change.message += (i ? " " : "") + sentences[i];
  change.unpin = !pinnedTitles.empty();
  return change;
}

// A verdict wins over the bands, even an empty one. Otherwise the first four bands are shown in
// the order heardBands gives them, so the text is empty when nothing was heard.
std::string qelDongleLastListenText(const QelReceiverListenResult& result, const std::string& key) {
  if (const auto verdict = result.verdicts.find(key); verdict != result.verdicts.end())
    return qelCapitalizedFirst(verdict->second);
  const auto bands = result.heardBands(key);
  std::string text;
  for (size_t i = 0; i < bands.size() && i < 4; ++i)
    text += (i ? " \u00B7 " : "") + std::string(qelDongleRoleTitle(bands[i].first)) + " " +
            std::to_string(bands[i].second);
  return text;
}

std::vector<std::pair<std::string, std::string>> qelDongleFactRows(const State::Dongle& dongle,
                                                                   const std::optional<std::string>& lastListen,
                                                                   const State& state) {
  std::vector<std::pair<std::string, std::string>> rows;
  if (const auto how = State::Dongle::howText(dongle.how)) rows.emplace_back("Job From", *how);
  rows.emplace_back("Serial Number", dongle.serial && !dongle.serial->empty() ? *dongle.serial : "None");
  if (dongle.usb && !dongle.usb->empty()) rows.emplace_back("USB Port", *dongle.usb);
  if (dongle.name && !dongle.name->empty()) rows.emplace_back("Dongle", *dongle.name);
  // A correction of 0 is a known result and gets a row; an unknown one gets none.
  if (dongle.ppm) rows.emplace_back("Frequency Correction", *dongle.ppm == 0 ? "None needed" : std::to_string(*dongle.ppm) + " ppm");
  // An empty text means "Heard nothing" only if the receiver's last listen has results for this
  // dongle; without them the row is left out.
  if (lastListen && state.lastListen && state.lastListen->results.count(dongle.key))
    rows.emplace_back("Last Listen", lastListen->empty() ? "Heard nothing" : *lastListen);
  return rows;
}
