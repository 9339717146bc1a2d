/*
 * Holds the proposed set-up in setup_ and builds the two steps that edit it. propose() creates
 * that set-up; until it has run, the setters do nothing and the settings step shows its header
 * alone. A choice in a row changes only setup_ and then calls the guide's rebuildSoon(); nothing
 * here writes to the receiver. The steps keep no widgets of their own: each build reads the jobs
 * from setup_ and the settings through settingValue() and datalinkSelection(), which fall back to
 * the receiver's state where the proposal has no value.
 */
#include "app/dongles/set_up_dongles_proposal.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <set>

#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_rows.h"
#include "app/dongles/set_up_dongles_texts.h"
#include "app/dongles/set_up_dongles_environment.h"
#include "model/dongle_change.h"
#include "model/dongle_texts.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/setting_choice_row.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/wheel_with_focus.h"
#include "world/world.h"

using namespace qel_dongles;
using namespace qel_set_up_dongles;
using Group = QelDongleSetup::SettingGroup;

namespace set_up_dongles_detail {

// Gives a two-letter code such as "DE" from the default locale. A locale that names no territory
// has an empty code in Qt, and that becomes nullopt so that "unknown" can't pass for a country.
std::optional<std::string> localeCountryCode() {
  const QString code = QLocale::territoryToCode(QLocale().territory());
  if (code.isEmpty()) return std::nullopt;
  return code.toStdString();
}

// A row holds the region's name, its ACARS channels and its VDL2 channels, in that order. Shorter
// rows are dropped here, which is what lets the callers read indexes 0 to 2 without a check.
std::vector<QelReceiverAdminState::ChoiceRow> datalinkRegions(const QelReceiverAdminState& state) {
  std::vector<QelReceiverAdminState::ChoiceRow> regions;
  for (const auto& row : state.choices.datalink)
    if (row.size() >= 3) regions.push_back(row);
  return regions;
}

}  // namespace set_up_dongles_detail

using set_up_dongles_detail::datalinkRegions;

// The locale is read once, here. A change of locale while the guide is open isn't picked up;
// setCountryCode() is the way to replace the code.
QelDonglesGuideProposal::QelDonglesGuideProposal(const QelDonglesGuideEnvironment& guide)
    : guide_(guide), countryCode_(set_up_dongles_detail::localeCountryCode()) {}

// Replaces the whole proposal, so jobs and settings changed by hand since the last call are lost.
// The country code is used at this moment: setting another one later has no effect until the next
// call. Unlike the setters, this asks for no rebuild.
void QelDonglesGuideProposal::propose(const QelReceiverAdminState& state,
                                      const std::optional<QelReceiverListenResult>& result) {
  setup_ = QelDongleSetup(state, result, countryCode_);
}

// False before there is a proposal. The test of setup_ has to come first, since the groups are
// asked of the object it holds.
bool QelDonglesGuideProposal::hasSettings(const QelReceiverAdminState& state) const {
  return setup_ && !setup_->settingGroups(state).empty();
}

// No role means spare. The whole guide is rebuilt rather than one row, because taking a job from
// another dongle changes that dongle's row too.
void QelDonglesGuideProposal::setJob(std::optional<QelDongleRole> role, const std::string& key) {
  if (!setup_) return;
  setup_->setJob(role, key);
  guide_.rebuildSoon();
}

// Looks in the proposal first, then in the receiver's state, and gives an empty string when
// neither has the key. A key the proposal holds with an empty value still wins: with "" proposed
// and "144.800" on the receiver, the result is "". Callers therefore can't tell a missing setting
// from an empty one.
std::string QelDonglesGuideProposal::settingValue(const std::string& key) const {
  if (setup_) {
    const auto found = setup_->settings.find(key);
    if (found != setup_->settings.end()) return found->second;
  }
  if (const auto* state = guide_.state()) {
    const auto found = state->settings.find(key);
    if (found != state->settings.end()) return found->second;
  }
  return {};
}

// Adds the key or overwrites it, without checking the value. The rows pass values from their own
// choices, so another caller has to bring a value that fits the key.
void QelDonglesGuideProposal::setSetting(const std::string& key, const std::string& value) {
  if (!setup_) return;
  setup_->settings[key] = value;
  guide_.rebuildSoon();
}

// The selected region isn't stored anywhere; it is worked out from the two frequency settings each
// time. Both must equal a region's text exactly. With a region {"Europe", "131.525", "136.975"},
// those two values give "Europe", while a match on the first alone gives "current".
std::string QelDonglesGuideProposal::datalinkSelection() const {
  const auto* state = guide_.state();
  if (!state) return "current";
  // The same order of lookup as settingValue(), but a missing key stays nullopt, so that an absent
  // setting can't match a region whose column is empty.
  auto value = [&](const std::string& key) -> std::optional<std::string> {
    if (setup_)
      if (const auto found = setup_->settings.find(key); found != setup_->settings.end()) return found->second;
    if (const auto found = state->settings.find(key); found != state->settings.end()) return found->second;
    return std::nullopt;
  };
  const auto acars = value("ACARS_FREQUENCIES");
  const auto vdl2 = value("VDL2_FREQUENCIES");
  if (acars && vdl2)
    for (const auto& region : datalinkRegions(*state))
      if (region[1] == *acars && region[2] == *vdl2) return region[0];
  return "current";
}

// One choice sets two keys, and both have to be written together or datalinkSelection() would no
// longer recognise the region. A name that isn't in the list changes nothing.
void QelDonglesGuideProposal::chooseDatalinkRegion(const std::string& name) {
  const auto* state = guide_.state();
  if (!setup_ || !state) return;
  if (name == "current") {
    // The receiver's own values come back, also after a region was chosen.
    for (const char* key : {"ACARS_FREQUENCIES", "VDL2_FREQUENCIES"}) {
      // guide_.state() is what the receiver reported, which edits to the proposal leave alone, so
      // its values are still there to copy back. A key the receiver lacks is stored as an empty
      // string, not removed from the proposal.
      const auto found = state->settings.find(key);
      setSetting(key, found == state->settings.end() ? std::string() : found->second);
    }
    return;
  }
  for (const auto& region : datalinkRegions(*state))
    if (region[0] == name) {
      setSetting("ACARS_FREQUENCIES", region[1]);
      setSetting("VDL2_FREQUENCIES", region[2]);
      return;
    }
}

// The row that calls this is disabled while no location is known, but that was decided when the
// step was built. The conditions are tested again here because they may have changed by the time
// of the press.
void QelDonglesGuideProposal::useThisMacsLocation() {
  const auto& world = guide_.world;
  if (!setup_ || !world || !world->myLocation()) return;
  setup_->setLocation(world->myLocation()->latitude, world->myLocation()->longitude);
  guide_.rebuildSoon();
}

// Builds one row for each dongle, in the state's order. With a survey's result the header, the
// status lines and the "Suggested" badges draw on it; without one the step is a plain choice of
// jobs.
QWidget* QelDonglesGuideProposal::jobsStep(const QelReceiverAdminState& state,
                                           const std::optional<QelReceiverListenResult>& listenResult) {
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  if (listenResult)
    column->addWidget(stepHeader(guide_.palette(), "slider.horizontal.3", "Here's What Each Dongle Heard",
                                 "Tolvane has chosen the job each dongle suits best. Change any you like."));
  else
    column->addWidget(stepHeader(guide_.palette(), "slider.horizontal.3", "What Each Dongle Does",
                                 "Choose a job for each dongle. A spare does nothing until it's given one."));
  // Empty when there was no survey, so a dongle is reported as silent only after it has been
  // listened to.
  const std::set<std::string> silent = listenResult ? listenResult->silentDongles() : std::set<std::string>{};
  std::vector<QWidget*> rows;
  for (const auto& dongle : state.dongles) {
    // A dongle the proposal has no entry for keeps an empty job, and the menu then shows it as
    // "Spare".
    std::optional<QelDongleRole> job;
    if (setup_)
      if (const auto held = setup_->jobs.find(dongle.key); held != setup_->jobs.end()) job = held->second;
    const std::string label = qelDongleLabel(state, dongle.key);
    // A label that is the serial number itself stays as written, because a capital would misquote
    // it: "abc1" would read "Abc1".
    auto* title = text(dongle.serial && label == *dongle.serial ? label : qelCapitalizedFirst(label), QelTheme::headlineFont());
    title->setObjectName(QStringLiteral("title"));
    QelSettingsText* status = nullptr;
    // The first that applies wins: the warning about silence, then the summary of what was heard,
    // then the dongle's own subtitle.
    if (silent.count(dongle.key)) {
      status = tintedText("Heard nothing on any band: check its antenna and cable.", QelSettingsFonts::caption(QFont::Medium), kRed);
    } else if (const auto summary = qelListeningSummary(listenResult, dongle.key)) {
      status = caption(*summary);
    } else {
      status = caption(dongle.subtitle());
    }
    status->setObjectName(QStringLiteral("status"));
    // Stays null unless the job now held is the suggested one, and linesWithBadge() leaves a null
    // badge out. The badge thus goes when the user picks another job and returns when they pick
    // the suggested one again.
    QWidget* suggested = nullptr;
    if (listenResult)
      if (const auto found = listenResult->suggested.find(dongle.key); found != listenResult->suggested.end())
        if (qelFromString<QelDongleRole>(found->second) == job) {
          auto* badge = tintedText("Suggested", QelSettingsFonts::sectionTitle(), kGreen);
          badge->setObjectName(QStringLiteral("suggested"));
          badge->setWrapping(false);
          badge->setContentsMargins(7, 2, 7, 2);
          // A plain widget paints its palette's Window colour only with this switched on. The fill
          // is the green resolved for this palette at 14 percent opacity, so the text in full
          // green stays legible on it.
          badge->setAutoFillBackground(true);
          QPalette palette = badge->palette();
          QColor fill = kGreen.resolved(palette);
          fill.setAlphaF(0.14f);
          palette.setColor(QPalette::Window, fill);
          badge->setPalette(palette);
          suggested = badge;
        }
    auto* menu = new QComboBox;
    menu->setObjectName(QStringLiteral("jobMenu"));
    menu->setAccessibleName(QStringLiteral("Job"));
    for (const auto role : qelDongleRoles()) {
      // The receiver's own title for a role is preferred; the built-in short name stands in when
      // the role is missing or its title is empty.
      const auto* entry = state.role(role);
      menu->addItem(qs(entry && !entry->title.empty() ? entry->title : qelDongleRoleShortName(role)),
                    qs(qelToString(role)));
    }
    menu->insertSeparator(menu->count());
    menu->addItem(QStringLiteral("Spare"), QString());
    // The separator takes an index of its own, and "Spare" comes after it. With five roles at 0 to
    // 4, the separator is 5, "Spare" is 6 and count() is 7, so count() - 1 selects it. An item
    // added after "Spare" would break this.
    menu->setCurrentIndex(job ? menu->findData(qs(qelToString(*job))) : menu->count() - 1);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    qelTakeWheelOnlyWithFocus(*menu);
    const std::string key = dongle.key;
    // activated is emitted for the user's choice and not for setCurrentIndex(), so filling the
    // menu can't write back into the proposal. The key is captured by value because the loop's
    // dongle is gone by then, and the sheet as context ends the connection when it is destroyed.
    QObject::connect(menu, &QComboBox::activated, guide_.sheet, [this, menu, key](int index) {
      const std::string chosen = menu->itemData(index).toString().toStdString();
      setJob(qelFromString<QelDongleRole>(chosen), key);
    });
    QWidget* row = listRow(new QelDongleBadge(job, true, 36), linesWithBadge({title, status}, suggested, 3), menu);
    row->setObjectName(qs("jobs:" + dongle.key));
    rows.push_back(row);
  }
  auto* section = new QelGroupSection(QStringLiteral("Dongles"),
                                      QStringLiteral("Each job has one dongle: choosing a job another dongle has swaps them."),
                                      rowsBox(rows, 62));
  section->setObjectName(QStringLiteral("jobList"));
  column->addWidget(section);
  column->addStretch(1);
  return step;
}

// ---------------------------------------------------------------------------------------------
// Settings

QWidget* QelDonglesGuideProposal::settingsStep(const QelReceiverAdminState& state) {
  // The groups decide which sections appear below.
  const std::vector<Group> groups = setup_ ? setup_->settingGroups(state) : std::vector<Group>{};
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  column->addWidget(stepHeader(guide_.palette(), "globe.americas.fill", "Where You Are",
                               "The jobs you chose listen on frequencies that depend on where in the world you are. "
                               "Tolvane has chosen yours from this device's region."));
  auto has = [&](Group group) { return std::find(groups.begin(), groups.end(), group) != groups.end(); };
  // A section for a choice that maps to a single setting. The outer lambda captures by reference
  // and must be called only within this function; the inner one outlives it and so takes its own
  // copy of the key.
  auto choiceSection = [&](const QString& name, const QString& title, const QString& footer, const QString& rowTitle,
                           const std::string& key, std::vector<QelSettingChoice> choices) {
    auto* row = new QelSettingChoiceRow(rowTitle, settingValue(key), std::move(choices), true);
    row->setObjectName(qs("setting:" + key));
    QObject::connect(row, &QelSettingChoiceRow::selectionChanged, guide_.sheet,
                     [this, key](const std::string& value) { setSetting(key, value); });
    auto* box = new QelGroupBox;
    box->addWidget(row);
    auto* section = new QelGroupSection(title, footer, box);
    section->setObjectName(name);
    column->addWidget(section);
  };
  if (has(Group::aprs))
    choiceSection(QStringLiteral("aprs"), QStringLiteral("APRS"), QStringLiteral("APRS uses one frequency in each part of the world."),
                  QStringLiteral("Region"), "APRS_FREQUENCY", qelAprsFrequencyChoices(state));
  // Doesn't use choiceSection, because one choice here stands for two settings and goes through
  // chooseDatalinkRegion().
  if (has(Group::datalink)) {
    std::vector<QelSettingChoice> choices;
    // Compares the regions with the receiver's state, not with the proposal. "As Set Now" is thus
    // offered whenever the receiver's own pair belongs to no region, and it stays in the list
    // after a region is chosen, as the way back. A receiver that lacks either setting counts as no
    // match.
    bool matchesReceiver = false;
    const auto acars = state.settings.find("ACARS_FREQUENCIES");
    const auto vdl2 = state.settings.find("VDL2_FREQUENCIES");
    for (const auto& row : state.choices.datalink) {
      if (row.size() < 3) continue;
      choices.push_back({row[0], row[0], std::nullopt});
      if (acars != state.settings.end() && vdl2 != state.settings.end() && row[1] == acars->second &&
          row[2] == vdl2->second)
        matchesReceiver = true;
    }
    if (!matchesReceiver) choices.push_back({"current", "As Set Now", std::nullopt});
    // Keeps the footer a full sentence when a value is empty or missing.
    auto own = [](const std::string& value) { return value.empty() ? std::string("the receiver's own") : value; };
    const std::string footer = "Aircraft use different channels in each region. ACARS: " +
                               own(settingValue("ACARS_FREQUENCIES")) + ". VDL2: " + own(settingValue("VDL2_FREQUENCIES")) + ".";
    auto* row = new QelSettingChoiceRow(QStringLiteral("Region"), datalinkSelection(), std::move(choices), true);
    row->setObjectName(QStringLiteral("setting:datalinkRegion"));
    QObject::connect(row, &QelSettingChoiceRow::selectionChanged, guide_.sheet,
                     [this](const std::string& value) { chooseDatalinkRegion(value); });
    auto* box = new QelGroupBox;
    box->addWidget(row);
    auto* section = new QelGroupSection(QStringLiteral("ACARS and VDL2"), qs(footer), box);
    section->setObjectName(QStringLiteral("datalink"));
    column->addWidget(section);
  }
  if (has(Group::sonde))
    choiceSection(QStringLiteral("sonde"), QStringLiteral("Weather Balloons"),
                  QStringLiteral("Scanning finds any balloon on 400 to 406 MHz. Watching your nearest launch site's "
                                 "frequency hears it from further away."),
                  QStringLiteral("Listen"), "SONDE_FREQUENCIES", qelSondeFrequencyChoices(state));
  if (has(Group::location)) {
    auto* box = new QelGroupBox;
    // Reads the proposal alone, unlike settingValue(), so a value shown here is one this proposal
    // holds and not one found on the receiver.
    auto proposed = [&](const char* key) {
      if (!setup_) return std::string();
      const auto found = setup_->settings.find(key);
      return found == setup_->settings.end() ? std::string() : found->second;
    };
    const std::string latitude = proposed("LATITUDE"), longitude = proposed("LONGITUDE");
    // Half a position is treated as none: with a latitude but no longitude, the value row is left
    // out and the action still reads "Use".
    const bool located = !latitude.empty() && !longitude.empty();
    if (located) {
      auto* value = new QelGroupValueRow(QStringLiteral("Location"), qs(latitude + ", " + longitude));
      value->setObjectName(QStringLiteral("locationValue"));
      box->addWidget(value);
      box->addWidget(new QelGroupDivider(14));
    }
    // Without a known location the action stays visible but disabled, and the note below it says
    // why.
    const bool knowsMac = guide_.world && guide_.world->myLocation();
    auto* action = new QelGroupActionRow(
        located ? QStringLiteral("Update to This Device's Location") : QStringLiteral("Use This Device's Location"),
        "location.fill", std::nullopt, guide_.guarded([this] { useThisMacsLocation(); }));
    action->setObjectName(QStringLiteral("useLocation"));
    action->setEnabled(knowsMac);
    box->addWidget(action);
    if (!knowsMac) {
      auto* inset = new QWidget;
      auto* insetLayout = new QVBoxLayout(inset);
      insetLayout->setContentsMargins(14, 0, 14, 10);
      insetLayout->addWidget(caption("Tolvane doesn't know where this device is yet.", QStringLiteral("locationNote")));
      box->addWidget(inset);
    }
    auto* section = new QelGroupSection(
        QStringLiteral("Location"),
        QStringLiteral("The receiver has no GPS and no location set. It uses its location to place aircraft that send "
                       "only part of their position, and to tell how far away things are."),
        box);
    section->setObjectName(QStringLiteral("location"));
    column->addWidget(section);
  }
  column->addStretch(1);
  return step;
}

