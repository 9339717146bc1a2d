/*
 * Fills and drives the card of one track, live or stored, from twelve pieces that the constructor
 * stacks in one column. Refresh methods read the track and its context, set the values of their
 * pieces and hide those with nothing to show. setTrack() runs them all, signals from the world,
 * the settings and the controller run the ones they concern, and three timers renew texts that age
 * while the card is on screen. Lists found by a refresh (others_, datalinkMessages_,
 * aprsMessages_) stay in members, because later clicks and ticks are resolved against them.
 */
#include "ui/inspector/track_inspector.h"

#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "history/qt/history_texts.h"
#include "map/map_controller.h"
#include "model/records/datalink_message.h"
#include "texts/aircraft_sections.h"
#include "texts/aprs_sections.h"
#include "texts/datalink_sections.h"
#include "texts/display_formats.h"
#include "texts/drone_sections.h"
#include "texts/drone_texts.h"
#include "texts/glider_sections.h"
#include "texts/internet_texts.h"
#include "texts/lookup_links.h"
#include "texts/sonde_sections.h"
#include "texts/track_names.h"
#include "texts/transit_texts.h"
#include "texts/vessel_sections.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/glass_surface.h"
#include "ui/controls/metric.h"
#include "ui/inspector/history_card_context.h"
#include "ui/inspector/inspector_action_row.h"
#include "ui/inspector/inspector_facts.h"
#include "ui/inspector/inspector_header.h"
#include "ui/inspector/inspector_lines.h"
#include "ui/inspector/inspector_message_rows.h"
#include "ui/inspector/inspector_message_texts.h"
#include "ui/inspector/inspector_metrics.h"
#include "ui/inspector/inspector_origin.h"
#include "ui/inspector/inspector_summary.h"
#include "ui/controls/track_details.h"
#include "ui/theme/theme.h"
#include "world/lookup_service_settings.h"
#include "world/world.h"

namespace track_inspector_detail {

using Line = QelInspectorLine;
using Font = QelInspectorLine::Font;

// Empty when there are no waypoints, and also when the last waypoint has no location; earlier ones
// are not tried.
std::optional<QelLocation> lastLocation(const QelTrack& track) {
  if (track.waypoints.empty()) return std::nullopt;
  return track.waypoints.back().location();
}

// Unpacked; the empty record when the track has none.
QelAircraft aircraftOf(const QelTrack& track) { return *track.aircraft; }

}  // namespace track_inspector_detail

// The red capsule above the header of an aircraft in an emergency: its wording in white, bold, on
// one line that shrinks to 80 % before it is cut.
class QelTrackInspector::Banner : public QWidget {
 public:
  // The Ignored policy and the minimum width of 1 keep a long wording from widening the card;
  // paintEvent() fits the text to whatever width it is given.
  explicit Banner(QWidget* parent) : QWidget(parent) {
    setFont(QelTheme::textStyle(11, QFont::Bold));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(1);
  }
  // The text is painted by hand, so it is also set as the accessible name; otherwise a screen
  // reader would have nothing to read.
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    update();
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override { return QSize(200, QFontMetrics(font()).height() + 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.fillPath(QelGlassSurface::outline(box, QelGlassSurface::Shape::capsule, 0),
                     qelInkColor(QelInk::emergency, palette()));
    QFont fitted = font();
    // 24 is the 12 points left free on both sides, so a box 200 wide leaves 176 for text. The
    // lower bound of 1 keeps the width positive when the box is narrower than its padding.
    const double width = std::max(1.0, box.width() - 24);
    fitted.setPointSizeF(QelMetric::fittingPointSize(text_, font(), width));
    painter.setFont(fitted);
    painter.setPen(Qt::white);
    // Measured with the fitted font, since the shrinking has a limit and the wording may still be
    // too long after it.
    const QString shown = QFontMetricsF(fitted).elidedText(text_, Qt::ElideRight, width);
    painter.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextSingleLine, shown);
  }

 private:
  QString text_;
};

// A null track is replaced by an empty one, and setTrack() refuses null, so track_ can be read
// without a check. stored_ is read from inputs_ after the argument was moved there; members are
// initialised in the order of their declaration, so inputs_ has to stay declared before stored_.
QelTrackInspector::QelTrackInspector(QelTrackRef track, QelWorld& world, QelMapController& controller,
                                     Inputs inputs, QWidget* parent)
    : QWidget(parent),
      world_(world),
      controller_(controller),
      settings_(world.settings().settings()),
      inputs_(std::move(inputs)),
      stored_(inputs_.stored),
      track_(track ? std::move(track) : qelMakeTrackRef(QelTrack{})) {
  setObjectName(QStringLiteral("trackInspector"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);

  banner_ = new Banner(this);
  header_ = new QelInspectorHeader(this);
  facts_ = new QelInspectorFacts(this);
  facts_->setObjectName(QStringLiteral("facts"));
  position_ = new QelSymbolLabel("mappin.and.ellipse", QelInk::secondary,
                                 QelInspectorLines::font(QelInspectorLine::Font::caption), this);
  position_->setObjectName(QStringLiteral("positionLine"));
  position_->label()->setSelectable(true);
  origin_ = new QelInspectorLines(3, this);
  origin_->setObjectName(QStringLiteral("originBlock"));
  history_ = new QelInspectorLines(3, this);
  history_->setObjectName(QStringLiteral("historyActions"));
  droneLines_ = new QelInspectorLines(3, this);
  droneLines_->setObjectName(QStringLiteral("droneLines"));
  datalink_ = new QWidget(this);
  datalink_->setObjectName(QStringLiteral("datalinkPiece"));
  auto* datalinkColumn = new QVBoxLayout(datalink_);
  datalinkColumn->setContentsMargins(0, 0, 0, 0);
  datalinkColumn->setSpacing(8);
  datalinkSummary_ = new QelInspectorFacts(datalink_);
  datalinkSummary_->setObjectName(QStringLiteral("datalinkSummary"));
  QelInspectorMessageRows::Actions rowActions;
  rowActions.onToggle = [this](const QelUuid& id) { toggleDatalinkRow(id); };
  rowActions.onOpenLink = [this](const QUrl& url) { openLink(url.toString().toStdString()); };
  datalinkRows_ = new QelInspectorMessageRows(settings_, std::move(rowActions), datalink_);
  datalinkRows_->setObjectName(QStringLiteral("datalinkRows"));
  messagesButton_ = new QelCapsuleButton(tr("Messages"), "text.bubble", QelCapsuleButtonStyle::Prominence::secondary,
                                         datalink_);
  messagesButton_->setObjectName(QStringLiteral("messagesButton"));
  datalinkToggle_ = new QelInspectorLines(0, datalink_);
  datalinkToggle_->setObjectName(QStringLiteral("datalinkToggle"));
  datalinkColumn->addWidget(datalinkSummary_);
  datalinkColumn->addWidget(datalinkRows_);
  datalinkColumn->addWidget(messagesButton_, 0, Qt::AlignLeft);
  datalinkColumn->addWidget(datalinkToggle_);
  stationLines_ = new QelInspectorLines(3, this);
  aprsList_ = new QelInspectorLines(4, this);
  aprsList_->setObjectName(QStringLiteral("aprsMessageList"));
  details_ = new QelTrackDetails(settings_, this);
  actionRow_ = new QelInspectorActionRow(this);
  actionRow_->setObjectName(QStringLiteral("actionRow"));
  // The order of this list is the order of the pieces from top to bottom.
  for (QWidget* piece : std::initializer_list<QWidget*>{banner_, header_, facts_, position_, origin_, history_,
                                                         droneLines_, datalink_, stationLines_, aprsList_, details_,
                                                         actionRow_})
    column_->addWidget(piece);

  ageTimer_ = new QTimer(this);
  // The timers are only set up here; showEvent() starts them and hideEvent() stops them.
  ageTimer_->setInterval(kAgeIntervalMs);
  summaryTimer_ = new QTimer(this);
  summaryTimer_->setInterval(kSummaryIntervalMs);
  rowsTimer_ = new QTimer(this);
  rowsTimer_->setInterval(kRowsIntervalMs);
  connect(ageTimer_, &QTimer::timeout, this, &QelTrackInspector::tickAges);
  connect(summaryTimer_, &QTimer::timeout, this, &QelTrackInspector::tickDatalinkSummary);
  connect(rowsTimer_, &QTimer::timeout, this, &QelTrackInspector::tickMessageRows);

  connect(header_, &QelInspectorHeader::closeRequested, this, &QelTrackInspector::closeInspector);
  connect(origin_, &QelInspectorLines::lineClicked, this, [this](int index) {
    const size_t at = size_t(index) - othersFirstLine_;
    if (size_t(index) < othersFirstLine_ || at >= others_.size()) return;
    // Asked again at the click, because the report may have left the map since the line was built.
    if (context().hasPublishedTrack(*others_[at])) showOtherReport(*others_[at]);
  });
  connect(history_, &QelInspectorLines::lineClicked, this, [this](int index) {
    // The index meant here follows from refreshHistory(): a stored card has the heard line at 0
    // and the sightings at 1, a live one has only the sightings, at 0.
    if (isStored()) {
      if (index == 1 && inputs_.onShowSightings) inputs_.onShowSightings();
    } else if (index == 0) {
      openHistory();
    }
  });
  connect(datalinkToggle_, &QelInspectorLines::lineClicked, this, &QelTrackInspector::toggleShowsAllDatalink);
  connect(messagesButton_, &QAbstractButton::clicked, this, &QelTrackInspector::openMessagesPanel);
  connect(aprsList_, &QelInspectorLines::lineClicked, this, [this](int index) {
    // The toggle stands right after the message rows, so its index equals their number. With 8
    // messages that is 5 while folded and 8 when unfolded. This count must match the one in
    // tickMessageRows(), or a tap on the toggle is missed.
    const size_t rows = std::min(aprsMessages_.size(), showsAllMessages_ ? QelInspectorMessageTexts::kAllRows
                                                                           : QelInspectorMessageTexts::kAprsRows);
    if (size_t(index) == rows) toggleShowsAllMessages();
  });
  // The same button means three things; its look is chosen in refreshActions() from the same track
  // and stored state, so a new case has to be added in both places.
  connect(actionRow_, &QelInspectorActionRow::primaryTriggered, this, [this] {
    if (isStored()) {
      if (inputs_.onShowWholePath) inputs_.onShowWholePath();
    } else if (this->track().kind() == QelTrackKind::gps) {
      showOnMap();
    } else {
      toggleFollow();
    }
  });
  connect(actionRow_, &QelInspectorActionRow::linkTriggered, this, &QelTrackInspector::openLink);
  // Following can also change outside this card, so the button follows the controller's signal and
  // toggleFollow() does not refresh it itself.
  connect(&controller_, &QelMapController::isFollowingChanged, this, &QelTrackInspector::refreshActions);
  connect(&settings_, &QelSettings::valueChanged, this, [this](const QString& key) {
    // The outside services' addresses are settings too.
    if (key.startsWith(QLatin1String("lookup"))) refreshActions();
  });
  connectContext();

  refresh();
  startTasks();
}

QelTrackInspector::~QelTrackInspector() = default;

// A stored card listens to its own context only and returns before the world's signals are
// connected, so live messages, tracks and source changes do not redraw it.
void QelTrackInspector::connectContext() {
  if (stored_) {
    connect(stored_, &QelHistoryCardContext::myLocationChanged, this, [this] { refreshFacts(); });
    return;
  }
  connect(&world_, &QelWorld::myLocationChanged, this, [this] {
    refreshFacts();
    refreshDrone();
    refreshKindBlock();
  });
  connect(&world_, &QelWorld::aprsMessagesChanged, this, [this] {
    if (track().station) refreshKindBlock();
  });
  connect(&world_, &QelWorld::datalinkChanged, this, [this] {
    if (track().kind() == QelTrackKind::aircraft) refreshDatalink();
  });
  // The other reports follow the published tracks; source names follow the configured sources.
  connect(&world_, &QelWorld::tracksChanged, this, &QelTrackInspector::refreshOrigin);
  connect(&world_, &QelWorld::networkConfigsChanged, this, [this] {
    refreshHeader();
    refreshOrigin();
  });
}

// The one place that chooses between the stored card's context and the world's. Pieces that ask
// through here work for both without a check of their own.
QelTrackContext& QelTrackInspector::context() const {
  if (stored_) return *stored_;
  return world_.trackContext();
}

// Both conditions are needed: an expired track in a live context is not live here. The header's
// badge is given the context's answer alone.
bool QelTrackInspector::isLiveFlag() const { return context().isLive() && !track().expired; }

// A stored card has its own idea of now, so what is worked out from it does not drift with the
// world's clock.
QelDate QelTrackInspector::now() const {
  if (stored_) return QelDate::fromUnixMillis(stored_->now());
  return world_.clock()->now();
}

// A stored card gives a clock time, which does not age. A live one gives the time passed since,
// and such a text goes stale unless a tick builds it again.
std::string QelTrackInspector::timeText(QelDate date) const {
  if (isStored()) return historyClockText(date.unixMillis(), QTimeZone::systemTimeZone());
  return ageText(date, now());
}

void QelTrackInspector::setTrack(QelTrackRef track) {
  if (!track) return;
  // Compared before track_ is replaced. A further report of the same sender refreshes the pieces
  // but does not ask the history again, so the count already received stays. For another sender,
  // refresh() still sees the old count, and startTasks() clears it before control returns to the
  // event loop.
  const bool otherSender = track->sender != track_->sender;
  track_ = std::move(track);
  refresh();
  if (otherSender) startTasks();
}

void QelTrackInspector::refresh() {
  refreshHeader();
  refreshFacts();
  refreshOrigin();
  refreshHistory();
  refreshDrone();
  refreshDatalink();
  refreshKindBlock();
  refreshActions();
}

void QelTrackInspector::startTasks() {
  // The seen count: the answer of an earlier request (another track) is dropped when it comes.
  const uint64_t request = ++seenRequest_;
  // Emptied and drawn at once, so that the count of the previous track does not stand under the
  // new name while the answer is on its way.
  seen_.reset();
  refreshHistory();
  const QelTrackKind kind = track().kind();
  if (!isStored() && kind == QelTrackKind::glider) context().checkDeviceDatabase(track().sender);
  if (isStored() || !inputs_.showHistory || kind == QelTrackKind::gps) return;
  // The answer may come after the card was destroyed; the QPointer is null by then and the
  // callback returns before touching a member.
  QPointer<QelTrackInspector> self(this);
  world_.history().seenCount(track().sender, kind, [self, request](std::optional<QelHistorySeen> seen) {
    if (!self || self->seenRequest_ != request) return;
    self->seen_ = seen;
    self->refreshHistory();
  });
}

void QelTrackInspector::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The clocks run while the inspector is on screen; shown again, it catches up at once.
  tickAges();
  tickDatalinkSummary();
  tickMessageRows();
  ageTimer_->start();
  summaryTimer_->start();
  rowsTimer_->start();
}

// Signals and setTrack() still refresh a hidden card. Only what moves with the clock stands still,
// and showEvent() makes up for that.
void QelTrackInspector::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ageTimer_->stop();
  summaryTimer_->stop();
  rowsTimer_->stop();
}

// Pieces -------------------------------------------------------------------------------------------


QString QelTrackInspector::emergencyBannerText() const { return banner_->isVisibleTo(this) ? banner_->text() : QString(); }

void QelTrackInspector::refreshHeader() {
  const QelTrack& track = this->track();
  header_->setBadge(QelInspectorSummary::badge(track, context().isLive()));
  header_->setName(qelText(qelDisplayName(track)));
  header_->setSummary(QelInspectorSummary::items(track, context()));
  // Without an age line a stored card has nothing in the header for the clock to move, and
  // tickAges() leaves it out as well.
  if (isStored()) header_->setAgeLine(std::nullopt);
  else header_->setAgeLine(QelInspectorSummary::ageLine(track, now()));
}

void QelTrackInspector::refreshFacts() {
  const QelTrack& track = this->track();
  std::optional<std::string> emergency;
  // Other kinds leave this empty, which also takes the banner away when the card moves from an
  // aircraft in an emergency to another track.
  if (track.kind() == QelTrackKind::aircraft) emergency = QelInspectorMetrics::emergencyText(track);
  banner_->setText(emergency ? qelText(*emergency) : QString());
  banner_->setVisible(emergency.has_value());

  // Worked out once and used for both the facts and the position line, so the two agree.
  const auto distance = QelInspectorMetrics::distanceText(track, context().myLocation());
  // The first match wins: a station record, then a sonde record, then the general metrics, which
  // form a single row.
  if (track.station) facts_->setRows(qelFactRows(QelInspectorMetrics::stationFacts(*track.station, track, distance)));
  else if (track.sonde) facts_->setRows(qelFactRows(QelInspectorMetrics::sondeFacts(*track.sonde, distance)));
  else facts_->setRows(qelFactRows({QelInspectorMetrics::metrics(track, distance)}));

  const auto location = track_inspector_detail::lastLocation(track);
  if (location) {
    position_->setPlainText(
        qelText(QelInspectorMetrics::positionText(track, location->latitude, location->longitude, distance)));
  }
  position_->setVisible(location.has_value());
}

// Builds the lines in a fixed order: source, other reports, attribution. others_ and
// othersFirstLine_ are renewed together with the lines, because the click handler turns a line's
// index back into a report through them.
void QelTrackInspector::refreshOrigin() {
  using namespace track_inspector_detail;
  const QelTrack& track = this->track();
  QelOriginBlock block = QelInspectorOrigin::block(track, context());
  others_ = std::move(block.others);
  std::vector<Line> lines;
  if (block.via) {
    lines.push_back(Line::make(block.via->heardOnRadio ? "antenna.radiowaves.left.and.right" : "network", block.via->text,
                         QelInk::secondary, Font::caption, 2));
  }
  // Either 0 or 1, depending on whether the source line was added.
  othersFirstLine_ = lines.size();
  const QelDate now = this->now();
  for (const QelTrackRef& other : others_) {
    std::string text;
    if (stored_) {
      text = stored_->counterpartLine(*other);
    } else {
      const auto config = world_.configFor(*other);
      // The name only views config->name, so config has to stay in scope until the text is built
      // from it.
      const std::optional<std::string_view> name =
          config ? std::optional<std::string_view>(config->name) : std::nullopt;
      text = qelAlsoHeardText(*other, name, now);
    }
    // Only a report the map offers can be switched to.
    const bool selectable = context().hasPublishedTrack(*other);
    // Amber marks a line that can be tapped; ink, clickable and tooltip all hang on the same flag
    // and have to agree.
    Line line = Line::make(std::string(QelInspectorOrigin::symbol(*other)), std::move(text),
              selectable ? QelInk::amber : QelInk::secondary, Font::caption, 2);
    line.clickable = selectable;
    if (selectable) line.toolTip = QelInspectorOrigin::helpText(*other);
    lines.push_back(std::move(line));
  }
  if (block.attribution) lines.push_back(Line::make("globe", *block.attribution, QelInk::tertiary, Font::caption, 2));
  origin_->setLines(std::move(lines));
  // The reports were moved out of the block above, so others_ is asked too; the block can no
  // longer answer for them.
  origin_->setVisible(!block.isEmpty() || !others_.empty());
}

void QelTrackInspector::refreshHistory() {
  using namespace track_inspector_detail;
  std::vector<Line> lines;
  if (stored_) {
    // Added first and without a condition, which keeps the sightings line at index 1, where the
    // click handler expects it.
    Line heard = Line::make("clock.arrow.circlepath", stored_->heardLine(), QelInk::secondary, Font::caption);
    heard.selectable = true;
    lines.push_back(std::move(heard));
    if (const auto seen = stored_->seenLine()) {
      Line line = Line::make("calendar", *seen, QelInk::secondary, Font::caption);
      // Without a callback the line stays plain text, as a tap would lead nowhere.
      if (inputs_.onShowSightings) {
        line.ink = QelInk::amber;
        line.clickable = true;
        line.toolTip = "Find every sighting of it";
      }
      lines.push_back(std::move(line));
    }
  } else if (inputs_.showHistory) {
    const int64_t nowMillis = now().unixMillis();
    if (const auto text = seenTimesText(seen_, nowMillis, QTimeZone::systemTimeZone())) {
      Line line = Line::make("calendar", *text, QelInk::amber, Font::caption);
      line.clickable = true;
      line.toolTip = "Show it in History";
      lines.push_back(std::move(line));
    }
  }
  // Visibility is set before the lines are moved away; asked afterwards, the moved vector would no
  // longer tell whether there was anything to show. The other pieces built from a vector of lines
  // keep the same order.
  history_->setVisible(!lines.empty());
  history_->setLines(std::move(lines));
}

// The lines start out empty, so a track without a drone record clears and hides what an earlier
// drone left here.
void QelTrackInspector::refreshDrone() {
  using namespace track_inspector_detail;
  const QelTrack& track = this->track();
  std::vector<Line> lines;
  if (track.drone) {
    // The distance is taken against the drone's last known location; when no text comes back, the
    // line is left out.
    if (const auto operatorText = qelOperatorDistanceText(*track.drone, lastLocation(track))) {
      Line line = Line::make("person.wave.2", *operatorText, QelInk::secondary, Font::caption);
      line.selectable = true;
      lines.push_back(std::move(line));
    }
    if (const auto& description = track.drone->selfDescription) {
      Line line = Line::make("text.bubble", *description, track.drone->descriptionType == 1 ? QelInk::emergency : QelInk::secondary,
                Font::detail);
      line.selectable = true;
      lines.push_back(std::move(line));
    }
  }
  droneLines_->setVisible(!lines.empty());
  droneLines_->setLines(std::move(lines));
}

void QelTrackInspector::refreshDatalink() {
  const QelTrack& track = this->track();
  // Cleared for every kind, so that messages of an earlier aircraft are not kept when another
  // track takes its place.
  datalinkMessages_.clear();
  const bool isAircraft = track.kind() == QelTrackKind::aircraft;
  if (isAircraft) datalinkMessages_ = context().datalinkMessages(track.sender);
  const QelDatalinkSummary summary = track_inspector_detail::aircraftOf(track).datalink.value_or(QelDatalinkSummary{});
  // Either source is enough: a summary that counts 0 still shows the piece when the context holds
  // two messages, and a summary that counts 3 shows it without any.
  const bool shown = isAircraft && (summary.messageCount >= 1 || !datalinkMessages_.empty());
  // On screen before the rows come, so the first rows of an aircraft fade in too.
  datalink_->setVisible(shown);
  // Runs also when the piece is hidden, so that the rows of the previous track are replaced by an
  // empty list.
  refreshDatalinkRows();
  if (!shown) return;
  // Has to follow setVisible(), since the tick returns at once while the piece is hidden.
  tickDatalinkSummary();
  const size_t count = datalinkMessages_.size();
  // Live, the Messages panel shows them all; a stored card opens its own list in place.
  messagesButton_->setVisible(!isStored() && count > 0);
  const QString title = qelText(QelInspectorMessageTexts::messagesButtonTitle(count));
  if (messagesButton_->text() != title) {
    messagesButton_->setText(title);
    messagesButton_->updateGeometry();
  }
  // Four is one more than the 3 rows of the folded list. The two numbers belong together: with a
  // higher limit here, a fourth message could not be reached.
  const bool offersAll = isStored() && count >= 4;
  datalinkToggle_->setVisible(offersAll);
  if (offersAll) {
    QelInspectorLine toggle = QelInspectorLine::make("", QelInspectorMessageTexts::showAllTitle(count, showsAllDatalink_), QelInk::amber,
                            QelInspectorLine::Font::toggle);
    toggle.clickable = true;
    // The toggle is the only line of its widget, so its click needs no index, unlike the one at
    // the end of the APRS list.
    datalinkToggle_->setLines({std::move(toggle)});
  }
}

void QelTrackInspector::refreshKindBlock() {
  using namespace track_inspector_detail;
  const QelTrack& track = this->track();
  std::vector<Line> station;
  aprsMessages_.clear();
  if (track.station) {
    if (track.station->comment) {
      Line comment = Line::make("", *track.station->comment, QelInk::secondary, Font::detail);
      comment.selectable = true;
      station.push_back(std::move(comment));
    }
    // A status and a beacon text are never shown both: the status wins.
    if (const auto& status = track.station->status ? track.station->status : track.station->beaconText) {
      Line line = Line::make("text.bubble", *status, QelInk::secondary, Font::detail);
      line.selectable = true;
      station.push_back(std::move(line));
    }
    // Fetched before the ticks and sections below, which both read it. For a track without a
    // station the list stays empty, as cleared above.
    aprsMessages_ = QelInspectorSummary::stationMessages(track, context());
  }
  stationLines_->setVisible(!station.empty());
  stationLines_->setLines(std::move(station));
  aprsList_->setVisible(!aprsMessages_.empty());
  // The tick is also what builds the APRS lines, so it must come after aprsMessages_ is set and
  // not wait for the timer.
  tickMessageRows();

  // The details of the first kind record the track has; an aircraft's from an empty record.
  const std::string shown = qelPlainSender(track);
  const bool live = isLiveFlag();
  std::vector<QelDetailSection> sections;
  // The key does two jobs. It names the setting that holds the fold state, one per kind, and left
  // empty by a track that matches no branch it hides the whole block.
  QString key;
  if (track.station) {
    sections = qelDetailSections(*track.station, shown, aprsMessages_);
    key = QStringLiteral("stationDetailsExpanded");
  } else if (track.vessel) {
    sections = qelDetailSections(*track.vessel, shown);
    key = QStringLiteral("vesselDetailsExpanded");
  } else if (track.drone) {
    sections = qelDetailSections(*track.drone, track.sender, lastLocation(track), live, now());
    key = QStringLiteral("droneDetailsExpanded");
  } else if (track.sonde) {
    sections = qelDetailSections(*track.sonde, track.sender, lastLocation(track));
    key = QStringLiteral("sondeDetailsExpanded");
  } else if (track.transit) {
    sections = qelDetailSections(*track.transit, shown, lastLocation(track), now());
    key = QStringLiteral("transitDetailsExpanded");
  } else if (track.glider) {
    sections = qelDetailSections(*track.glider, shown);
    key = QStringLiteral("gliderDetailsExpanded");
  } else if (track.kind() == QelTrackKind::aircraft) {
    const QelAircraft& aircraft = aircraftOf(track);
    sections = qelDetailSections(aircraft, shown, live);
    if (aircraft.datalink) {
      std::vector<QelDetailSection> datalink = qelDetailSections(*aircraft.datalink);
      // The datalink sections follow the aircraft's own under the same key, so both fold as one
      // block.
      sections.insert(sections.end(), std::make_move_iterator(datalink.begin()),
                      std::make_move_iterator(datalink.end()));
    }
    key = QStringLiteral("aircraftDetailsExpanded");
  }
  details_->setVisible(!key.isEmpty());
  if (!key.isEmpty()) details_->setContent(std::move(sections), key);
}

// The row depends on the track, on whether the map follows and on the lookup settings. refresh(),
// the controller's signal and the settings' signal each lead here for that reason.
void QelTrackInspector::refreshActions() {
  const QelTrack& track = this->track();
  actionRow_->setPrimaryAction(QelInspectorActions::primaryAction(track, isStored(), bool(inputs_.onShowWholePath),
                                                                   controller_.isFollowing()));
  actionRow_->setLinks(qelLookupLinks(track, QelLookupServiceSettings::fromSettings(settings_)));
}

// Clocks -------------------------------------------------------------------------------------------

void QelTrackInspector::tickAges() {
  // Sets the age line alone and leaves the badge, name and summary, which do not move with this
  // clock.
  if (!isStored()) header_->setAgeLine(QelInspectorSummary::ageLine(track(), now()));
  // The lines of other reports are built from the current time, so the whole block is built again;
  // without other reports it is left alone.
  if (!others_.empty()) refreshOrigin();
}

void QelTrackInspector::tickDatalinkSummary() {
  // Nothing is lost by returning: refreshDatalink() calls this again as soon as it shows the
  // piece.
  if (!datalink_->isVisibleTo(this)) return;
  const QelDatalinkSummary summary = track_inspector_detail::aircraftOf(track()).datalink.value_or(QelDatalinkSummary{});
  std::optional<std::string> last;
  if (summary.lastMessage) last = timeText(*summary.lastMessage);
  const auto cells = QelInspectorMessageTexts::datalinkSummaryCells(summary, datalinkMessages_.size(), last);
  datalinkSummary_->setRows({std::vector<QelMetricCell>(cells.begin(), cells.end())});
}

// Serves as both tick and full rebuild: refreshKindBlock() and the toggle call it too, since each
// row carries a time that has to be written anew.
void QelTrackInspector::tickMessageRows() {
  using namespace track_inspector_detail;
  datalinkRows_->setNow(now());

  // APRS rows: 5 single lines, or 50 in full; the toggle from 6 messages on.
  std::vector<Line> aprs;
  const std::string station = qelPlainSender(track());
  // Of 60 messages, 5 are shown while folded and 50 when unfolded, yet the toggle's title is given
  // the full 60.
  const size_t aprsShown = std::min(aprsMessages_.size(), showsAllMessages_ ? QelInspectorMessageTexts::kAllRows : QelInspectorMessageTexts::kAprsRows);
  for (size_t i = 0; i < aprsShown; ++i) {
    const QelAprsMessage& message = aprsMessages_[i];
    Line line = Line::make("", QelInspectorMessageTexts::aprsMessageText(message, station, timeText(message.received)), QelInk::secondary,
              Font::detail);
    line.singleLine = !showsAllMessages_;
    line.selectable = true;
    aprs.push_back(std::move(line));
  }
  // Compared with the folded limit and not with the rows shown, so the toggle remains after
  // unfolding and the list can be folded again.
  if (aprsMessages_.size() > QelInspectorMessageTexts::kAprsRows) {
    Line toggle = Line::make("", QelInspectorMessageTexts::showAllTitle(aprsMessages_.size(), showsAllMessages_), QelInk::amber, Font::toggle);
    toggle.clickable = true;
    aprs.push_back(std::move(toggle));
  }
  aprsList_->setLines(std::move(aprs));
}

void QelTrackInspector::refreshDatalinkRows() {
  // The first 3, or 50 once all are asked for.
  const size_t shown = std::min(datalinkMessages_.size(), showsAllDatalink_ ? QelInspectorMessageTexts::kAllRows
                                                                           : QelInspectorMessageTexts::kDatalinkRows);
  // A copy of the front part of the list; shown is capped by the size above, so the end iterator
  // stays within it.
  const QelInspectorMessageRows::Messages rows(datalinkMessages_.begin(), datalinkMessages_.begin() + ptrdiff_t(shown));
  // Compared before the stored sender is overwritten. It tells the rows whether they continue the
  // list of the same aircraft or begin that of another.
  const bool sameSender = datalinkRowsSender_ == track().sender;
  datalinkRowsSender_ = track().sender;
  // The rows become visible before they are filled and are hidden only after they were emptied, so
  // setRows() runs in both cases.
  if (!rows.empty()) datalinkRows_->setVisible(true);
  datalinkRows_->setRows(rows, expandedDatalink_, now(), track_, isStored(), sameSender);
  if (rows.empty()) datalinkRows_->setVisible(false);
}

// Actions ------------------------------------------------------------------------------------------

void QelTrackInspector::closeInspector() { controller_.setSelectedTrackId(std::nullopt); }

// Stopping returns early, so focus() is called only on the way into following.
void QelTrackInspector::toggleFollow() {
  if (controller_.isFollowing()) {
    controller_.setFollowing(false);
    return;
  }
  controller_.focus(track());
  controller_.setFollowing(true);
}

void QelTrackInspector::showOnMap() { controller_.focus(track()); }

void QelTrackInspector::openMessagesPanel() {
  controller_.setPanel(QelMapController::Panel::messages);
  controller_.setMessagesFilter(QelMessagesFilter::aircraft(track().sender));
}

// Changes the controller's selection only; this card keeps its track until setTrack() is called.
void QelTrackInspector::showOtherReport(const QelTrack& other) { controller_.setSelectedTrackId(other.sender); }

void QelTrackInspector::openHistory() {
  // Both the history input and its callback may be absent, and calling an empty function would
  // throw.
  if (inputs_.showHistory && inputs_.showHistory->open) inputs_.showHistory->open(track());
}

// Links from the action row and from message rows both end here. Only a strictly valid https
// address with a host goes on to the callback; anything else is dropped without a message.
void QelTrackInspector::openLink(const std::string& url) {
  const QUrl link(QString::fromStdString(url), QUrl::StrictMode);
  if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty()) return;
  if (inputs_.onOpenLink) inputs_.onOpenLink(link);
}

// The springs are armed before the change because springNextChange() records the height shown at
// that moment; armed afterwards, they could start from the new height and nothing would move. Both
// lists are armed, whichever changes: one that keeps its height starts and ends at the same value,
// and one that is not visible ignores the call.
void QelTrackInspector::animateListChange(const std::function<void()>& change) {
  for (QelSpringColumn* list : std::initializer_list<QelSpringColumn*>{datalinkRows_, aprsList_})
    list->springNextChange();
  change();
}

void QelTrackInspector::toggleShowsAllMessages() {
  animateListChange([this] {
    showsAllMessages_ = !showsAllMessages_;
    tickMessageRows();
  });
}

void QelTrackInspector::toggleShowsAllDatalink() {
  // Refreshes the whole piece and not just the rows, because the title of the toggle changes with
  // the flag.
  animateListChange([this] {
    showsAllDatalink_ = !showsAllDatalink_;
    refreshDatalink();
  });
}

void QelTrackInspector::toggleDatalinkRow(const QelUuid& id) {
  // The id is captured by reference, which holds because animateListChange() runs the change
  // before it returns.
  animateListChange([this, &id] {
    // erase() returns how many entries it removed: 1 means the row was unfolded and is now folded,
    // 0 means it was folded and its id is added.
    if (!expandedDatalink_.erase(id)) expandedDatalink_.insert(id);
    refreshDatalinkRows();
  });
}

int QelTrackInspector::wholeWidth() const {
  // Read from the column, where the constructor set them to 0, so that other margins would be
  // counted here without a change.
  const QMargins margins = column_->contentsMargins();
  int width = std::max(header_->wholeWidth(), facts_->sizeHint().width());
  if (!datalinkSummary_->isHidden()) width = std::max(width, datalinkSummary_->sizeHint().width());
  return width + margins.left() + margins.right();
}
