// The bodies of the set-up guide's steps: the dongles and their serial numbers, listening, jobs,
// settings, and applying with its result.

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include <set>

#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_texts.h"
#include "app/dongles/set_up_dongles_view.h"
#include "model/dongle_change.h"
#include "model/dongle_texts.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/dongle_problem_view.h"
#include "ui/controls/feed_badge.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/icon_tile.h"
#include "ui/controls/setting_choice_row.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/symbol_view.h"
#include "world/world.h"

using namespace qel_dongles;
using Step = QelSetUpDonglesView::Step;
using Group = QelDongleSetup::SettingGroup;

namespace {

// Makes an empty step page and hands back both the widget and its layout, so a step can go on
// adding sections. The widget has no parent yet; whoever puts it in a layout takes ownership.
QWidget* stepColumn(QVBoxLayout** layout) {
  auto* widget = new QWidget;
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);
  *layout = column;
  return widget;
}

// A box of rows, a divider of `inset` before every row but the first.
QelGroupBox* rowsBox(const std::vector<QWidget*>& rows, double inset) {
  auto* box = new QelGroupBox;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The divider goes in ahead of a row rather than after it, so a single row gets none and the
    // last row never ends in a line. Three rows give two dividers.
    if (i) box->addWidget(new QelGroupDivider(inset));
    box->addWidget(rows[i]);
  }
  return box;
}

// A badge, a column of lines, a flexible space and a trailing part.
QWidget* listRow(QWidget* badge, QWidget* texts, QWidget* trailing) {
  auto* row = new QWidget;
  auto* layout = paddedRow(row);
  layout->addWidget(badge, 0, Qt::AlignVCenter);
  // The texts take all the stretch, which pushes the trailing part to the right edge and lets long
  // lines use the free width.
  layout->addWidget(texts, 1, Qt::AlignVCenter);
  layout->addSpacing(8);
  // A row without a trailing part passes null here; badge and texts must be real widgets.
  if (trailing) layout->addWidget(trailing, 0, Qt::AlignVCenter);
  return row;
}

// Stacks the parts with no margins of its own, so the row around it decides the padding. Null
// parts are skipped, so a caller can pass an optional line without checking it.
QWidget* lines(const std::vector<QWidget*>& parts, int spacing) {
  auto* widget = new QWidget;
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  for (QWidget* part : parts)
    if (part) column->addWidget(part);
  return widget;
}

// Lines whose last part keeps its own width (a badge under the texts).
QWidget* linesWithBadge(const std::vector<QWidget*>& parts, QWidget* badge, int spacing) {
  QWidget* widget = lines(parts, spacing);
  // The cast relies on lines() having installed a QVBoxLayout; change the layout there and this
  // must change too. Without AlignLeft the column would stretch the badge, and its tinted
  // background, across the whole row.
  if (badge) static_cast<QVBoxLayout*>(widget->layout())->addWidget(badge, 0, Qt::AlignLeft);
  return widget;
}

// Title and caption are in different font sizes, so they are aligned on the baseline rather than
// centred. The stretch at the end keeps both together at the left.
QWidget* titleAndCaption(const std::string& title, const std::string& caption) {
  auto* widget = new QWidget;
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* head = text(title, QelTheme::headlineFont());
  head->setWrapping(false);
  row->addWidget(head, 0, Qt::AlignBaseline);
  auto* small = text(caption, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
  small->setOpacity(0.35);
  small->setWrapping(false);
  row->addWidget(small, 0, Qt::AlignBaseline);
  row->addStretch(1);
  return widget;
}

// The object name is set only when one is given, so plain captions stay unnamed and a lookup by
// name finds just the ones that matter.
QelSettingsText* caption(const std::string& value, const QString& name = {}) {
  auto* label = text(value, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

// Finds the role a dongle holds by searching the roles for its key, and returns null when no role
// names it. The pointer goes into state.roles, so it must not outlive the state or a change to
// that list.
const QelReceiverAdminState::Role* entryOf(const QelReceiverAdminState& state, const std::string& key) {
  for (const auto& role : state.roles)
    if (role.dongle == key) return &role;
  return nullptr;
}

}  // namespace

// The heading card the steps share. The amber is resolved against the palette at the time of the
// call, as with the other tinted cards here.
QWidget* QelSetUpDonglesView::stepHeader(const std::string& symbol, const std::string& title,
                                         const std::string& message) const {
  auto* header = card(symbol, kAmber.resolved(palette()), title, message, nullptr, {44, 16, 14, 4, true});
  header->setObjectName(QStringLiteral("stepHeader"));
  return header;
}

// Used by the steps for failures: serial numbers that couldn't be written, listening that stopped,
// and a set-up that couldn't be applied. They share one object name, so that name alone doesn't
// tell which failure is shown.
QWidget* QelSetUpDonglesView::errorCard(const std::string& title, const std::string& message) const {
  auto* error = card("exclamationmark.triangle.fill", kRed.resolved(palette()), title, message);
  error->setObjectName(QStringLiteral("errorCard"));
  return error;
}

// Builds the page for the current step from scratch on each call, and returns a widget without a
// parent for the caller to place. The pages hold no state of their own: what they show comes from
// the receiver's state and this view's members.
QWidget* QelSetUpDonglesView::body(const QelReceiverAdminState& state) {
  switch (step_) {
    case Step::dongles: return donglesStep(state);
    case Step::listen: return listenStep(state);
    case Step::jobs: return jobsStep(state);
    case Step::settings:
      // Without a set-up there are no groups to ask for, so the settings page then shows its
      // header and no sections.
      return settingsStep(setup_ ? setup_->settingGroups(state) : std::vector<Group>{}, state);
    case Step::done: return doneStep();
  }
  // Reached only if step_ holds a value outside the enum; the caller still gets a widget to place.
  return new QWidget;
}

// ---------------------------------------------------------------------------------------------
// Dongles

QWidget* QelSetUpDonglesView::donglesStep(const QelReceiverAdminState& state) {
  // From top to bottom: a header that depends on how many dongles there are, the list of them,
  // then a card for serial numbers if one is due, and last the request to replug. Each part after
  // the header is left out when it has nothing to say.
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  const auto found = receiver();
  // With no receiver found the symbol falls back to the antenna, so the header can be built before
  // the receiver is known.
  const std::string symbol =
      found && found->isBluetooth ? "dot.radiowaves.left.and.right" : "antenna.radiowaves.left.and.right";
  const size_t n = state.dongles.size();
  if (n == 0)
    column->addWidget(stepHeader(symbol, "No Dongles Found",
                                 "Plug an RTL-SDR dongle into " + receiverName() + ". It shows up here a few seconds later."));
  else
    column->addWidget(stepHeader(
        symbol, qelCapitalizedFirst(qelNumberWord(int64_t(n))) + " Dongle" + (n == 1 ? "" : "s") + " on " + receiverName(),
        std::string("Next, Tolvane can listen on ") + (n == 1 ? "it" : "them") +
            " to find out what each antenna hears. Then you choose what each dongle does."));

  // Read once, because it decides two things below: whether the list's footer gives the unplugging
  // tip, and whether the serial number card appears.
  const auto serialProblems = state.serialProblems();
  if (n > 0) {
    std::vector<QWidget*> rows;
    for (const auto& dongle : state.dongles) {
      const auto* entry = entryOf(state, dongle.key);
      // A dongle without a role is a spare only if its `how` is "none". With any other value it
      // shows "No job yet", so the user can tell a dongle left idle from one still waiting for a
      // choice.
      const bool spare = !entry && dongle.how == "none";
      // A missing name and an empty one are treated alike, so the row never has a blank title.
      auto* name = text(dongle.name && !dongle.name->empty() ? *dongle.name : "RTL-SDR dongle", QelTheme::headlineFont());
      name->setWrapping(false);
      auto* subtitle = text(dongle.subtitle(), QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
      auto* job = text(entry ? entry->title : spare ? "Spare" : "No job yet", QelSettingsFonts::caption(QFont::DemiBold),
                       QelSettingsText::Tone::secondary);
      job->setObjectName(QStringLiteral("job"));
      job->setWrapping(false);
      QWidget* row = listRow(new QelDongleBadge(entry ? entry->role : std::nullopt, spare, 36), lines({name, subtitle}, 2), job);
      // The key makes each row's object name distinct even when two dongles have the same name and
      // serial number.
      row->setObjectName(qs("found:" + dongle.key));
      rows.push_back(row);
    }
    // Finds out whether some serial number appears twice. Dongles that report none are left out of
    // both counts. With serials A, A and one missing, `reporting` is 2 and the set holds 1, so two
    // of them look the same; with A, B and one missing it is 2 against 2, and they don't.
    std::set<std::string> serials;
    size_t reporting = 0;
    for (const auto& dongle : state.dongles)
      if (dongle.serial) {
        ++reporting;
        serials.insert(*dongle.serial);
      }
    std::optional<QString> footer;
    // The tip appears only when the receiver reports no serial number problem; otherwise the card
    // below covers it and the two would compete.
    if (serialProblems.empty() && n >= 2 && serials.size() < reporting)
      footer = QStringLiteral("Dongles that look the same can be told apart by unplugging one: it goes from the list, "
                              "and comes back when it's plugged in again.");
    auto* section = new QelGroupSection(QStringLiteral("Found"), footer, rowsBox(rows, 62));
    section->setObjectName(QStringLiteral("found"));
    column->addWidget(section);
  }

  if (!serialProblems.empty()) {
    // Both kinds of problem use the same card and the same fix, and only the wording differs. If
    // shared numbers and an unusable one occur together, the wording for shared numbers wins.
    const bool shared = state.hasProblem("duplicate-serials");
    QelDongleProblemCard problem;
    problem.id = "serials";
    problem.fix = QelDongleProblemCard::Fix::giveSerials;
    problem.title = shared ? "First, Serial Numbers of Their Own" : "First, a Serial Number of Its Own";
    problem.message =
        shared ? "These dongles share a serial number, so the receiver can tell them apart only by the USB port "
                 "they're in, and their jobs would swap if they were plugged in again the other way round. Tolvane "
                 "writes a serial number of its own into each one (TOLVANE1, TOLVANE2\u2026). The feeds pause for a "
                 "moment."
               : "The weather balloon decoder can't use a dongle whose serial number is all digits. Tolvane writes "
                 "one of its own into it. The feeds pause for a moment.";
    // The callback is stored in the card and isn't tied to this view by a connection, so the
    // guarded pointer is what stops a click from reaching a view that has been destroyed.
    QPointer<QelSetUpDonglesView> guarded(this);
    // The button needs an admin connection that is ready and has no other work going on, since
    // writing serial numbers goes through it. A null admin_ counts as not ready.
    auto* view = new QelDongleProblemView(
        problem,
        shared ? QStringLiteral("Give Them Their Own Serial Numbers") : QStringLiteral("Give It Its Own Serial Number"),
        isWritingSerials_, admin_ && admin_->connection().isReady() && !admin_->isBusy(), [guarded] {
          if (guarded) guarded->writeSerials();
        });
    view->setObjectName(QStringLiteral("serialCard"));
    column->addWidget(view);
  } else if (!needsReplug_ && !isWritingSerials_ && serialError_) {
    column->addWidget(errorCard("Couldn't Write Serial Numbers", *serialError_));
  }

  if (needsReplug_) {
    // Stays null when the receiver doesn't allow a shutdown, and the card is then built without a
    // button: unplugging by hand is the only way left.
    QWidget* restart = nullptr;
    if (state.allowShutdown) {
      auto* button = new QelCapsuleButton(QStringLiteral("Restart Receiver Instead"), std::string(),
                                          QelCapsuleButtonStyle::Prominence::secondary);
      button->setObjectName(QStringLiteral("restartInstead"));
      QPointer<QelSetUpDonglesView> guarded(this);
      connect(button, &QAbstractButton::clicked, this, [guarded] {
        if (guarded) guarded->restartReceiver();
      });
      restart = button;
    }
    // This depends on needsReplug_ alone, not on the branch above, so it can stand below a serial
    // number card that is still showing.
    auto* replug = card("cable.connector", kOrange.resolved(palette()), "Unplug Them and Plug Them In Again",
                        "The new serial numbers are written, but the receiver couldn't reset the dongles to read them. "
                        "Unplug them and plug them back in; they show up here with their new serial numbers.",
                        restart);
    replug->setObjectName(QStringLiteral("replugCard"));
    column->addWidget(replug);
  }
  column->addStretch(1);
  return step;
}

// ---------------------------------------------------------------------------------------------
// Listen

QWidget* QelSetUpDonglesView::listenStep(const QelReceiverAdminState& state) {
  // The page has two faces: while the receiver is listening, the top is a live progress card and
  // the band rows show counts; otherwise the top explains what will happen and the rows show how
  // long each band takes.
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  // Copied once, so the card and all the rows below describe the same moment. It is empty when
  // there is no admin object or no listening under way.
  const std::optional<QelReceiverListening> listening = admin_ ? admin_->listening() : std::nullopt;
  if (listening) {
    column->addWidget(listeningCard(*listening));
  } else if (mode_.keys && mode_.keys->size() == 1) {
    column->addWidget(stepHeader("waveform", "Listen on " + qelDongleLabel(state, mode_.keys->front()),
                                 "Tolvane listens on this dongle, band by band, to find out what its antenna hears. It "
                                 "takes about 2\u00bd minutes, and all of " + receiverName() +
                                     "'s feeds pause until it's done."));
  } else {
    column->addWidget(stepHeader("waveform", "Listen for Antennas",
                                 "Tolvane listens on every dongle at once, band by band, to find which antenna hears "
                                 "what. It takes about 2\u00bd minutes, and " + receiverName() +
                                     "'s feeds pause until it's done."));
  }
  // Shown under whichever header was chosen, so the reason the last attempt stopped stays visible
  // above the bands.
  if (listenError_) column->addWidget(errorCard("Listening Stopped", *listenError_));

  std::vector<QWidget*> rows;
  for (const auto band : qelListenBands()) {
    // While listening is being cancelled no band counts as current, so the spinner goes at once
    // even if the receiver still reports a band.
    const bool current = listening && listening->currentBand() == band && !listening->isCancelling;
    const bool done = listening && listening->hasCounted(band);
    // Follows the order of listening->dongles, not that of the counts map, so dongles keep their
    // places in the text from band to band. A dongle with no count for this band yet is left out
    // rather than shown as zero.
    std::vector<std::pair<std::string, int64_t>> counts;
    if (listening)
      for (const auto& key : listening->dongles) {
        const auto found = listening->counts.find(key);
        if (found == listening->counts.end()) continue;
        const auto count = found->second.find(std::string(qelToString(band)));
        if (count != found->second.end()) counts.emplace_back(key, count->second);
      }
    const auto* entry = state.role(band);
    // The receiver's own description of the band wins, since it knows what it is tuned to; the
    // built-in text is for a role it doesn't list or lists without a band.
    const std::string frequency = entry && !entry->band.empty() ? entry->band : qelListenBandFrequency(band);
    // The counts take the place of the band's description as soon as one dongle has reported, and
    // only then does the line carry the name "counts".
    QelSettingsText* second = counts.empty() ? caption(qelListenBandLine(band))
                                             : caption(qelListenCountsText(state, band, counts), QStringLiteral("counts"));
    // The order of these checks matters: a band that has counts but is still being listened to
    // shows the spinner, not the tick. The planned time is left for bands that are neither current
    // nor done.
    QWidget* status = nullptr;
    if (current) status = spinner();
    else if (done) status = new QelSymbolView("checkmark.circle.fill", 16, kGreen);
    else {
      auto* time = caption(qelListenBandTime(band));
      time->setOpacity(0.35);
      time->setWrapping(false);
      status = time;
    }
    const QelFeed feed = QelDongleBadge::feed(band);
    // The flag is set only for bands still waiting while listening is under way. Before listening
    // starts no badge has it, so the list doesn't look half finished.
    QWidget* row = listRow(new QelFeedBadge(feed, listening && !current && !done, 32),
                           lines({titleAndCaption(qelDongleRoleShortName(band), frequency), second}, 2), status);
    row->setObjectName(qs("band:" + std::string(qelToString(band))));
    rows.push_back(row);
  }
  // Explains why Sonde, a job that can be chosen in the next step, has no row here. It is dropped
  // during listening, when the rows report progress.
  std::optional<QString> footer;
  if (!listening)
    footer = QStringLiteral("Sondes aren't listened for: there's rarely one in the air. Choose Sonde for the dongle with "
                            "the 400 MHz antenna.");
  auto* bands = new QelGroupSection(QStringLiteral("Bands"), footer, rowsBox(rows, 58));
  bands->setObjectName(QStringLiteral("bands"));
  column->addWidget(bands);
  column->addStretch(1);
  return step;
}

// The progress card for one snapshot of the listening. Text and bar are worked out from the same
// elapsed time, so they can't disagree with each other.
QWidget* QelSetUpDonglesView::listeningCard(const QelReceiverListening& listening) {
  auto* box = new QelGroupBox;
  box->setObjectName(QStringLiteral("listeningCard"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  const double seconds = elapsed(listening);
  std::string status;
  // Cancelling is checked first because a band may still be current while the receiver stops. With
  // no current band and no cancelling, the bands are through and only the result is awaited.
  if (listening.isCancelling) status = "Stopping\u2026";
  else if (const auto band = listening.currentBand()) status = "Listening for " + qelDongleRoleShortName(*band) + "\u2026";
  else status = "Finishing\u2026";
  auto* top = new QHBoxLayout;
  auto* statusText = text(status, QelTheme::headlineFont());
  statusText->setObjectName(QStringLiteral("listeningStatus"));
  top->addWidget(statusText, 1, Qt::AlignBaseline);
  auto* left = text(qelListeningTimeLeft(listening, seconds), QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
  left->setObjectName(QStringLiteral("timeLeft"));
  left->setWrapping(false);
  top->addWidget(left, 0, Qt::AlignBaseline);
  column->addLayout(top);
  auto* bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("listeningProgress"));
  // The fraction is scaled to thousandths so the thin bar moves smoothly: 0.4567 becomes 457,
  // where a range of 100 would move in visible jumps.
  bar->setRange(0, 1000);
  bar->setValue(int(std::lround(qelListeningFraction(listening, seconds) * 1000)));
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  // Changes a copy of the bar's own palette and sets it back, so colours other than the highlight
  // stay as they were. The local name hides the view's palette() from here on.
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Highlight, kAmber.resolved(palette));
  bar->setPalette(palette);
  column->addWidget(bar);
  column->addWidget(caption(receiverName() + "'s feeds are paused until it's done."));
  box->addWidget(content);
  // Remembers the card just built, replacing the one from an earlier call. The box belongs to the
  // page it is placed in, so it goes when that page does.
  listeningCard_ = box;
  return box;
}

// ---------------------------------------------------------------------------------------------
// Jobs

QWidget* QelSetUpDonglesView::jobsStep(const QelReceiverAdminState& state) {
  // One row for each dongle the receiver lists, with its job taken from the set-up being prepared
  // and not from what the receiver does now. A listening result adds what was heard and the
  // suggestions; without one the page is a plain choice of jobs.
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  if (listenResult_)
    column->addWidget(stepHeader("slider.horizontal.3", "Here's What Each Dongle Heard",
                                 "Tolvane has chosen the job each dongle suits best. Change any you like."));
  else
    column->addWidget(stepHeader("slider.horizontal.3", "What Each Dongle Does",
                                 "Choose a job for each dongle. A spare does nothing until it's given one."));
  // Empty without a listening result, so no dongle is said to have heard nothing before anyone has
  // listened.
  const std::set<std::string> silent = listenResult_ ? listenResult_->silentDongles() : std::set<std::string>{};
  std::vector<QWidget*> rows;
  QPointer<QelSetUpDonglesView> guarded(this);
  for (const auto& dongle : state.dongles) {
    // Stays empty when there is no set-up or the set-up has no entry for this dongle; both show as
    // Spare in the menu below.
    std::optional<QelDongleRole> job;
    if (setup_)
      if (const auto held = setup_->jobs.find(dongle.key); held != setup_->jobs.end()) job = held->second;
    const std::string label = qelDongleLabel(state, dongle.key);
    // A label that is the serial number itself is shown exactly as it is, because a capital would
    // make it a different number: "abc1" must not turn into "Abc1". Other labels are words and get
    // a capital as a title.
    auto* title = text(dongle.serial && label == *dongle.serial ? label : qelCapitalizedFirst(label), QelTheme::headlineFont());
    title->setObjectName(QStringLiteral("title"));
    QelSettingsText* status = nullptr;
    // A silent dongle comes first because it asks the user to check something. Next is the summary
    // of what was heard, and the dongle's own subtitle fills in when there is no summary.
    if (silent.count(dongle.key)) {
      status = tintedText("Heard nothing on any band: check its antenna and cable.", QelSettingsFonts::caption(QFont::Medium), kRed);
    } else if (const auto summary = qelListeningSummary(listenResult_, dongle.key)) {
      status = caption(*summary);
    } else {
      status = caption(dongle.subtitle());
    }
    status->setObjectName(QStringLiteral("status"));
    QWidget* suggested = nullptr;
    if (listenResult_)
      if (const auto found = listenResult_->suggested.find(dongle.key); found != listenResult_->suggested.end())
        if (qelFromString<QelDongleRole>(found->second) == job) {
          auto* badge = tintedText("Suggested", QelSettingsFonts::sectionTitle(), kGreen);
          badge->setObjectName(QStringLiteral("suggested"));
          badge->setWrapping(false);
          badge->setContentsMargins(7, 2, 7, 2);
          // A label doesn't paint its Window colour unless it is told to fill its background;
          // without this the tint set below would not be seen.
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
    // The receiver's title for a job is used when it has one. The role's string travels as item
    // data, so the handler never has to read the job back from the visible title.
    for (const auto role : qelDongleRoles()) {
      const auto* entry = state.role(role);
      menu->addItem(qs(entry && !entry->title.empty() ? entry->title : qelDongleRoleShortName(role)),
                    qs(qelToString(role)));
    }
    // The separator takes up an index of its own. With seven roles at 0 to 6 it sits at 7 and
    // Spare at 8, which is why Spare is found below as the last item. Anything added after it
    // would break that.
    menu->insertSeparator(menu->count());
    menu->addItem(QStringLiteral("Spare"), QString());
    menu->setCurrentIndex(job ? menu->findData(qs(qelToString(*job))) : menu->count() - 1);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Copied because `dongle` refers into the state passed to this call, which may be gone by the
    // time the user opens the menu.
    const std::string key = dongle.key;
    // `activated` is sent only for a choice by the user, so setting the index above, or building
    // the page again, doesn't change a job. The menu is captured plainly since it is the sender
    // and exists while its signal is handled.
    connect(menu, &QComboBox::activated, this, [guarded, menu, key](int index) {
      if (!guarded) return;
      const std::string chosen = menu->itemData(index).toString().toStdString();
      guarded->setJob(qelFromString<QelDongleRole>(chosen), key);
    });
    // The badge's second argument is true for every row, because on this page a dongle without a
    // job is a spare; there is no "No job yet" as in the first step.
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

QWidget* QelSetUpDonglesView::settingsStep(const std::vector<Group>& groups, const QelReceiverAdminState& state) {
  // Shows a section only for the groups it is given, in the fixed order APRS, datalink, weather
  // balloons, location, whatever the order in `groups`. Choices go to the view through setSetting
  // and its relatives; nothing is sent to the receiver from here.
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  column->addWidget(stepHeader("globe.americas.fill", "Where You Are",
                               "The jobs you chose listen on frequencies that depend on where in the world you are. "
                               "Tolvane has chosen yours from this computer's region."));
  QPointer<QelSetUpDonglesView> guarded(this);
  auto has = [&](Group group) { return std::find(groups.begin(), groups.end(), group) != groups.end(); };
  // Builds a section for one setting with a list of choices. It captures by reference and so may
  // be used only within this call, while the handler inside copies the guard and the key because
  // it runs long after.
  auto choiceSection = [&](const QString& name, const QString& title, const QString& footer, const QString& rowTitle,
                           const std::string& key, std::vector<QelSettingChoice> choices) {
    auto* row = new QelSettingChoiceRow(rowTitle, settingValue(key), std::move(choices), true);
    row->setObjectName(qs("setting:" + key));
    connect(row, &QelSettingChoiceRow::selectionChanged, this, [guarded, key](const std::string& value) {
      if (guarded) guarded->setSetting(key, value);
    });
    auto* box = new QelGroupBox;
    box->addWidget(row);
    auto* section = new QelGroupSection(title, footer, box);
    section->setObjectName(name);
    column->addWidget(section);
  };
  if (has(Group::aprs))
    choiceSection(QStringLiteral("aprs"), QStringLiteral("APRS"), QStringLiteral("APRS uses one frequency in each part of the world."),
                  QStringLiteral("Region"), "APRS_FREQUENCY", qelAprsFrequencyChoices(state));
  // One choice of region sets two settings, the ACARS and the VDL2 frequencies, so this section
  // can't use choiceSection, which ties a row to a single key.
  if (has(Group::datalink)) {
    std::vector<QelSettingChoice> choices;
    bool matchesReceiver = false;
    const auto acars = state.settings.find("ACARS_FREQUENCIES");
    const auto vdl2 = state.settings.find("VDL2_FREQUENCIES");
    for (const auto& row : state.choices.datalink) {
      // A row needs a name, the ACARS frequencies and the VDL2 frequencies, in that order. A
      // shorter one is skipped, since the reads of row[1] and row[2] below would run past its end.
      if (row.size() < 3) continue;
      choices.push_back({row[0], row[0], std::nullopt});
      // Both settings must equal the same row, compared as plain text. ACARS from one region with
      // VDL2 from another is no match, nor is a receiver that lacks either setting.
      if (acars != state.settings.end() && vdl2 != state.settings.end() && row[1] == acars->second &&
          row[2] == vdl2->second)
        matchesReceiver = true;
    }
    // When no region describes the receiver's frequencies, this extra choice stands for them, so a
    // set-up made by hand can be kept rather than forced into a region.
    if (!matchesReceiver) choices.push_back({"current", "As Set Now", std::nullopt});
    auto own = [](const std::string& value) { return value.empty() ? std::string("the receiver's own") : value; };
    // Spells out the frequencies behind the chosen region, with words in place of an empty value
    // so the sentence still reads properly.
    const std::string footer = "Aircraft use different channels in each region. ACARS: " +
                               own(settingValue("ACARS_FREQUENCIES")) + ". VDL2: " + own(settingValue("VDL2_FREQUENCIES")) + ".";
    auto* row = new QelSettingChoiceRow(QStringLiteral("Region"), datalinkSelection(), std::move(choices), true);
    row->setObjectName(QStringLiteral("setting:datalinkRegion"));
    connect(row, &QelSettingChoiceRow::selectionChanged, this, [guarded](const std::string& value) {
      if (guarded) guarded->chooseDatalinkRegion(value);
    });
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
    // Reads the location from the set-up being prepared, not from the receiver. A missing set-up
    // and a missing setting both come back as empty text.
    auto proposed = [&](const char* key) {
      if (!setup_) return std::string();
      const auto found = setup_->settings.find(key);
      return found == setup_->settings.end() ? std::string() : found->second;
    };
    const std::string latitude = proposed("LATITUDE"), longitude = proposed("LONGITUDE");
    // Both halves are needed: a latitude without a longitude shows no location row, and the action
    // below then says "Use" rather than "Update to".
    const bool located = !latitude.empty() && !longitude.empty();
    if (located) {
      auto* value = new QelGroupValueRow(QStringLiteral("Location"), qs(latitude + ", " + longitude));
      value->setObjectName(QStringLiteral("locationValue"));
      box->addWidget(value);
      box->addWidget(new QelGroupDivider(14));
    }
    // Whether this computer's position is known right now. It is read once, so the enabled state
    // of the action and the note explaining it always match.
    const bool knowsMac = world_ && world_->myLocation();
    auto* action = new QelGroupActionRow(
        located ? QStringLiteral("Update to This Computer's Location") : QStringLiteral("Use This Computer's Location"),
        "location.fill", std::nullopt, [guarded] {
          if (guarded) guarded->useThisMacsLocation();
        });
    action->setObjectName(QStringLiteral("useLocation"));
    action->setEnabled(knowsMac);
    box->addWidget(action);
    // Says why the action is greyed out; without it the user would see a disabled row and no
    // reason.
    if (!knowsMac) {
      auto* inset = new QWidget;
      auto* insetLayout = new QVBoxLayout(inset);
      insetLayout->setContentsMargins(14, 0, 14, 10);
      insetLayout->addWidget(caption("Tolvane doesn't know where this computer is yet.", QStringLiteral("locationNote")));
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

// ---------------------------------------------------------------------------------------------
// Done

QWidget* QelSetUpDonglesView::doneStep() {
  // The order of these checks decides what is seen: work in progress hides an error or result from
  // an earlier try, and an error hides a result. Only when neither of the first two applies and
  // applied_ is set is the summary built.
  if (isApplying_) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("applying"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(12);
    column->addWidget(spinner(), 0, Qt::AlignHCenter);
    auto* label = text("Setting up " + receiverName() + "\u2026", QelTheme::headlineFont());
    label->setObjectName(QStringLiteral("applyingText"));
    column->addWidget(label, 0, Qt::AlignHCenter);
    return widget;
  }
  if (applyError_) return errorCard("Couldn't Set Up the Dongles", *applyError_);
  // Nothing has been applied yet, so there is nothing to report; an empty widget keeps the promise
  // that every step returns one.
  if (!applied_) return new QWidget;
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  auto* header = new QelGroupBox;
  header->setObjectName(QStringLiteral("doneHeader"));
  auto* headerContent = new QWidget;
  auto* headerColumn = new QVBoxLayout(headerContent);
  headerColumn->setContentsMargins(20, 22, 20, 22);
  headerColumn->setSpacing(10);
  headerColumn->addWidget(new QelSymbolView("checkmark.circle.fill", 44, kGreen), 0, Qt::AlignHCenter);
  QFont bold = QelTheme::titleFont();
  auto* title = text(receiverName() + " Is Set Up", bold);
  title->setObjectName(QStringLiteral("doneTitle"));
  headerColumn->addWidget(title, 0, Qt::AlignHCenter);
  headerColumn->addWidget(text("The receiver is starting its feeds again with the new jobs. They're back within a few seconds.",
                               QelTheme::subheadlineDigitsFont(), QelSettingsText::Tone::secondary));
  header->addWidget(headerContent);
  column->addWidget(header);
  std::vector<QWidget*> rows;
  // Reads the names and jobs recorded in applied_ rather than the receiver's current state, which
  // may be in flux while its feeds restart.
  for (const auto& job : applied_->jobs) {
    auto* name = text(job.name, QelTheme::headlineFont());
    name->setObjectName(QStringLiteral("name"));
    name->setWrapping(false);
    auto* jobText = text(job.job, QelSettingsFonts::subheadline(), QelSettingsText::Tone::secondary);
    jobText->setObjectName(QStringLiteral("job"));
    jobText->setWrapping(false);
    QWidget* row = listRow(new QelDongleBadge(job.role, true, 32), name, jobText);
    row->setObjectName(QStringLiteral("appliedJob"));
    rows.push_back(row);
  }
  // The footer tells which feeds were switched on along with the jobs, or that they were on
  // already.
  auto* section = new QelGroupSection(QStringLiteral("Jobs"), qs(qelAppliedFeedsText(applied_->feeds)), rowsBox(rows, 62));
  section->setObjectName(QStringLiteral("appliedJobs"));
  column->addWidget(section);
  column->addStretch(1);
  return step;
}
