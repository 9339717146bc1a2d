/*
 * Runs the survey step: it starts a survey on the receiver, draws its progress, and passes the
 * result to the proposal before moving on to the jobs. listenTask_ marks the survey this guide
 * waits for; startListening() sets it and only that survey's reply clears it, so a request to stop
 * leaves it held until the answer comes. The live figures are read from the admin client, so a
 * survey started elsewhere is drawn as well. keepCardCurrent() runs the timer whose ticks rebuild
 * the guide.
 */
#include "app/dongles/set_up_dongles_listening.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <cmath>

#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_rows.h"
#include "app/dongles/set_up_dongles_texts.h"
#include "app/dongles/set_up_dongles_environment.h"
#include "app/dongles/set_up_dongles_navigation.h"
#include "app/dongles/set_up_dongles_proposal.h"
#include "model/dongle_texts.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/feed_badge.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/symbol_view.h"

using namespace qel_dongles;
using namespace qel_set_up_dongles;
using Step = QelSetUpDonglesStep;

// The timer is only prepared here; keepCardCurrent() starts it. The sheet is both its parent and
// the context of its connection, so no tick arrives once the sheet has gone.
QelDonglesGuideListening::QelDonglesGuideListening(const QelDonglesGuideEnvironment& guide)
    : guide_(guide), listeningTimer_(new QTimer(guide.sheet)) {
  // The listening card is redrawn twice a second while a survey runs.
  listeningTimer_->setInterval(500);
  QObject::connect(listeningTimer_, &QTimer::timeout, guide.sheet, [this] { refreshListeningCard(); });
}

// Unlike stopListening(), this leaves a survey alone that the guide didn't start, and it doesn't
// redraw.
void QelDonglesGuideListening::stopSurveyWaitedFor() {
  if (listenTask_ && guide_.admin) {
    ++cancelRequests_;
    guide_.admin->cancelListening();
  }
}

void QelDonglesGuideListening::startListening() {
  if (!guide_.admin || listenTask_) return;
  listenError_.reset();
  const int64_t task = ++listenCount_;
  // Set before listen() is called, so that even an immediate reply finds its number. While it is
  // held, another start returns at once.
  listenTask_ = task;
  QPointer<QelReceiverAdmin> admin(guide_.admin);
  guide_.admin->listen(
      std::nullopt, guide_.mode.keys,
      guide_.guarded([this, admin, task](std::variant<QelReceiverListenResult, QelReceiverAdminError> outcome) {
        // Only the reply with the awaited number counts: after survey 1 is answered and survey 2
        // started, a further reply for 1 would be dropped.
        if (listenTask_ != task) return;
        if (auto* result = std::get_if<QelReceiverListenResult>(&outcome)) {
          listenResult_ = *result;
          // Without a state nothing new is proposed, yet the guide still moves on to the jobs
          // step, where the main button needs a proposal to be enabled.
          if (admin && admin->state()) guide_.proposal->propose(*admin->state(), *result);
          guide_.navigation->goTo(Step::jobs);
        } else {
          const auto& error = std::get<QelReceiverAdminError>(outcome);
          // A cancelled survey is an expected end, so it leaves no error card and the button reads
          // Listen, not Listen Again.
          if (error == QelReceiverAdminError::cancelled()) listenError_.reset();
          else listenError_ = error.localizedDescription();
        }
        // Cleared before the redraw, because primaryAction() offers Stop Listening for as long as
        // the number is held.
        listenTask_.reset();
        guide_.rebuild();
      }));
  guide_.rebuild();
}

// Only asks for the stop. The step keeps waiting, and listenTask_ stays set, until the reply to
// startListening() arrives.
void QelDonglesGuideListening::stopListening() {
  if (!guide_.admin) return;
  ++cancelRequests_;
  guide_.admin->cancelListening();
  guide_.rebuild();
}

void QelDonglesGuideListening::skipListening() {
  const auto* state = guide_.state();
  if (!state) return;
  // An earlier result is dropped, so listenResult() can't describe a survey that the new proposal
  // didn't use.
  listenResult_.reset();
  guide_.proposal->propose(*state, std::nullopt);
  guide_.navigation->goTo(Step::jobs);
  guide_.rebuild();
}

QWidget* QelDonglesGuideListening::listenStep(const QelReceiverAdminState& state) {
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  const auto& keys = guide_.mode.keys;
  // Copied once, so the card and all the band rows below show the same moment of the survey.
  const std::optional<QelReceiverListening> listening = guide_.admin ? guide_.admin->listening() : std::nullopt;
  if (listening) {
    column->addWidget(listeningCard(*listening));
  } else if (keys && keys->size() == 1) {
    column->addWidget(stepHeader(guide_.palette(), "waveform", "Listen on " + qelDongleLabel(state, keys->front()),
                                 "Tolvane listens on this dongle, band by band, to find out what its antenna hears. It "
                                 "takes about 2\u00bd minutes, and all of " + guide_.receiverName() +
                                     "'s feeds pause until it's done."));
  } else {
    column->addWidget(stepHeader(guide_.palette(), "waveform", "Listen for Antennas",
                                 "Tolvane listens on every dongle at once, band by band, to find which antenna hears "
                                 "what. It takes about 2\u00bd minutes, and " + guide_.receiverName() +
                                     "'s feeds pause until it's done."));
  }
  if (listenError_) column->addWidget(errorCard(guide_.palette(), "Listening Stopped", *listenError_));

  std::vector<QWidget*> rows;
  for (const auto band : qelListenBands()) {
    // While a survey is being cancelled no band is current, so the spinner goes and bands not yet
    // counted show their usual time again.
    const bool current = listening && listening->currentBand() == band && !listening->isCancelling;
    const bool done = listening && listening->hasCounted(band);
    // Dongles that have reported nothing for this band are left out, while a reported zero is
    // kept. With no counts at all, the row falls back to its fixed description.
    std::vector<std::pair<std::string, int64_t>> counts;
    if (listening)
      for (const auto& key : listening->dongles) {
        const auto found = listening->counts.find(key);
        if (found == listening->counts.end()) continue;
        const auto count = found->second.find(std::string(qelToString(band)));
        if (count != found->second.end()) counts.emplace_back(key, count->second);
      }
    const auto* entry = state.role(band);
    const std::string frequency = entry && !entry->band.empty() ? entry->band : qelListenBandFrequency(band);
    QelSettingsText* second = counts.empty() ? caption(qelListenBandLine(band))
                                             : caption(qelListenCountsText(state, band, counts), QStringLiteral("counts"));
    QWidget* status = nullptr;
    if (current) status = spinner();
    else if (done) status = new QelSymbolView("checkmark.circle.fill", 16, kGreen);
    else {
      auto* time = caption(qelListenBandTime(band));
      time->setOpacity(0.35);
      time->setWrapping(false);
      status = time;
    }
    // The badge's flag is set only during a survey, for bands still waiting: neither current nor
    // counted.
    const QelFeed feed = QelDongleBadge::feed(band);
    QWidget* row = listRow(new QelFeedBadge(feed, listening && !current && !done, 32),
                           lines({titleAndCaption(qelDongleRoleShortName(band), frequency), second}, 2), status);
    row->setObjectName(qs("band:" + std::string(qelToString(band))));
    rows.push_back(row);
  }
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

QWidget* QelDonglesGuideListening::listeningCard(const QelReceiverListening& listening) {
  auto* box = new QelGroupBox;
  box->setObjectName(QStringLiteral("listeningCard"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  // Read once, so that the time left and the bar agree.
  const double seconds = elapsed(listening);
  std::string status;
  // Cancelling takes precedence over the band. A survey that has no current band and isn't being
  // cancelled is finishing.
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
  bar->setRange(0, 1000);
  // The bar counts in thousandths, which lets it move in finer steps than whole percents: a
  // fraction of 0.4256 becomes 426.
  bar->setValue(int(std::lround(qelListeningFraction(listening, seconds) * 1000)));
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Highlight, kAmber.resolved(palette));
  bar->setPalette(palette);
  column->addWidget(bar);
  column->addWidget(caption(guide_.receiverName() + "'s feeds are paused until it's done."));
  box->addWidget(content);
  return box;
}

// The timer also starts while the guide waits for a survey that the client doesn't report yet. A
// tick that finds none reported stops it, and it takes another call here to start it again.
void QelDonglesGuideListening::keepCardCurrent() {
  if (listenTask_ || (guide_.admin && guide_.admin->listening())) listeningTimer_->start();
  else listeningTimer_->stop();
}

// Each tick rebuilds the whole guide, not just the card, so the timer must stop as soon as another
// step is shown.
void QelDonglesGuideListening::refreshListeningCard() {
  if (!guide_.admin || !guide_.admin->listening() || guide_.navigation->step() != Step::listen) {
    listeningTimer_->stop();
    return;
  }
  guide_.rebuild();
}

// Seconds with fractions, measured on the client's monotonic clock so that a change of the system
// time can't make the progress jump. Without a client it is 0.
double QelDonglesGuideListening::elapsed(const QelReceiverListening& listening) const {
  if (!guide_.admin) return 0;
  return std::chrono::duration<double>(guide_.admin->clock()->monotonicNow() - listening.started).count();
}

