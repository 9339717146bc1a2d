/*
 * Lays out the replay bar and turns presses on it into calls of the Actions callbacks. Data flows
 * one way: setState() stores what the owner hands over and refresh() writes it to the widgets,
 * while the handlers of the buttons, menus, strip and slider only ask and leave state_ as it was.
 * The constructor runs build() once and then refresh(), which relies on the widgets build() made.
 * placeCurrentGroup() moves the group with the time between two rows when compactness changes.
 * refresh() and sliderMoved() both convert through sliderScale(), so they must keep using the same
 * span.
 */
#include "ui/history/timeline.h"

#include <QtGui/QActionGroup>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <climits>

#include "history/qt/history_texts.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/pressable_style.h"
#include "ui/controls/status_dot.h"
#include "ui/history/density_strip.h"
#include "ui/theme/theme.h"

namespace timeline_detail {

// Times in this code are in milliseconds, so this is the 60 s step of the back and forward
// buttons.
constexpr int64_t kMinute = 60000;
constexpr int64_t kWholeDay = 82800000;  // 23 hours: a day on which the clocks went forward

// Back, play, pause and forward: the symbol on a capsule, the play button prominent.
class IconButton : public QAbstractButton {
 public:
  // Only the play button changes its symbol after construction: refresh() swaps play and pause on
  // it.
  enum class Symbol { back, play, pause, forward };

  // The ring's radius is set only here, from a height of 28, which gives 14. That stays right when
  // setCompact() is called later, because only the width depends on compactness.
  IconButton(Symbol symbol, bool prominent, QWidget* parent)
      : QAbstractButton(parent), symbol_(symbol), prominent_(prominent), feedback_(new QelPressFeedback(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the keys where they were
    // The ring follows the capsule, an even gap all round it.
    setProperty(QelFocusRing::kRadiusProperty, sizeHint().height() / 2);
  }
  void setSymbol(Symbol symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
  }
  // The layout keeps using the old hint until updateGeometry() tells it that sizeHint() has
  // changed between 32 and 24 wide.
  void setCompact(bool compact) {
    compact_ = compact;
    updateGeometry();
  }
  QSize sizeHint() const override { return {compact_ ? 24 : 32, 28}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    // Handed the painter before anything is drawn, with 0.4 instead of 1.0 for a disabled button.
    // The colours below make no distinction of their own between enabled and disabled.
    feedback_->apply(p, frame, isEnabled() ? 1.0 : 0.4);
    QPainterPath capsule;
    capsule.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    QColor ink = palette().color(QPalette::WindowText);
    if (prominent_) {
      p.fillPath(capsule, QelTheme::aircraftTint.resolved(palette()));
      ink = QelTheme::onAccent();
    } else {
      QColor fill = ink;
      // A plain button's ground is the text colour at 8 percent, so it follows a light or dark
      // palette by itself; pillStyle() uses nearly the same strength.
      fill.setAlphaF(0.08f);
      p.fillPath(capsule, fill);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const double s = prominent_ ? 11 : 9.5;  // the symbol's height
    const QPointF c = frame.center();
    // The upright side stands at the first x and the tip at the second, whichever is larger.
    // Passing a first x greater than the second therefore turns the triangle to point left, as the
    // back symbol does.
    const auto triangle = [&](double left, double right) {
      p.drawPolygon(QPolygonF({QPointF(left, c.y() - s / 2), QPointF(right, c.y()), QPointF(left, c.y() + s / 2)}));
    };
    // Offsets are fractions of the symbol's height from the capsule's centre. For pause with s =
    // 11 the bars run from -4.4 to -1.32 and from 1.32 to 4.4, leaving a gap of 2.64. Back and
    // forward mirror each other: the bar covers 0.39 to 0.55 of s on its side and the triangle's
    // tip stops at 0.35, just short of it.
    switch (symbol_) {
      case Symbol::play: triangle(c.x() - s * 0.4, c.x() + s * 0.5); break;
      case Symbol::pause:
        p.drawRoundedRect(QRectF(c.x() - s * 0.4, c.y() - s / 2, s * 0.28, s), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + s * 0.12, c.y() - s / 2, s * 0.28, s), 1, 1);
        break;
      case Symbol::back:
        p.drawRect(QRectF(c.x() - s * 0.55, c.y() - s / 2, s * 0.16, s));
        triangle(c.x() + s * 0.5, c.x() - s * 0.35);
        break;
      case Symbol::forward:
        p.drawRect(QRectF(c.x() + s * 0.39, c.y() - s / 2, s * 0.16, s));
        triangle(c.x() - s * 0.5, c.x() + s * 0.35);
        break;
    }
  }

 private:
  Symbol symbol_;
  bool prominent_;
  bool compact_ = false;
  QelPressFeedback* feedback_;
};

// The Live marker: a green dot and "Live"; clickable only when the owner gave onLive.
class LiveMarker : public QAbstractButton {
 public:
  explicit LiveMarker(QWidget* parent) : QAbstractButton(parent), feedback_(new QelPressFeedback(this)) {
    setText(QObject::tr("Live"));
    setToolTip(QObject::tr("The newest moment history holds"));
    setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the keys where they were
  }
  // 7 for the dot, 4 for the gap and 2 to spare after the text. paintEvent() starts the text at x
  // = 11, the same 7 + 4, so the two must change together. The width follows font(), which
  // placeCurrentGroup() sets.
  QSize sizeHint() const override {
    return {7 + 4 + QFontMetrics(font()).horizontalAdvance(text()) + 2, QFontMetrics(font()).height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    feedback_->apply(p, QRectF(rect()));
    QelStatusDot::paint(p, QPointF(4.5, height() / 2.0), QelTheme::goodTint.resolved(palette()), 7, palette());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(11, 0, width() - 11, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  QelPressFeedback* feedback_;
};

// Writes the palette's text colour into the style as fixed numbers, so the result does not follow
// a later palette change; changeEvent() has to build it again. An alpha of 20 out of 255 is about
// 8 percent. The radius of 12 is half the minimum height of 24, which makes the ends round.
QString pillStyle(const QPalette& palette) {
  const QColor ink = palette.color(QPalette::WindowText);
  return QStringLiteral(
             "QToolButton { border: none; border-radius: 12px; padding: 0 10px; min-height: 24px;"
             " background: rgba(%1, %2, %3, 20); }"
             "QToolButton::menu-indicator { image: none; width: 0; }")
      .arg(ink.red())
      .arg(ink.green())
      .arg(ink.blue());
}

// The parent owns the button. The "pill" property is the mark by which changeEvent() finds the
// buttons to restyle, so a pill made without it would keep its old colours.
QToolButton* pill(const QString& toolTip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setToolTip(toolTip);
  button->setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the keys where they were
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(QelTheme::captionFont());
  button->setProperty("pill", true);
  button->setProperty(QelFocusRing::kRadiusProperty, 12);  // the style's border radius
  button->setStyleSheet(pillStyle(parent->palette()));
  return button;
}

}  // namespace timeline_detail

using namespace timeline_detail;

// The actions are stored before build() runs because onLive and onDays are looked at there, once:
// they decide whether the Live marker can be clicked and whether a Days button exists at all.
QelHistoryTimeline::QelHistoryTimeline(Actions actions, bool isCompact, QWidget* parent)
    : QelGlassSurface(Shape::roundedRectangle, 22, false, parent), actions_(std::move(actions)), isCompact_(isCompact) {
  build();
  refresh();
}

void QelHistoryTimeline::changeEvent(QEvent* event) {
  QelGlassSurface::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  // The pills' faint ground is the palette's ink of when they were made: make it again.
  for (QToolButton* button : findChildren<QToolButton*>())
    if (button->property("pill").toBool()) button->setStyleSheet(pillStyle(palette()));
}

QString QelHistoryTimeline::startText(int64_t lower, const QTimeZone& zone) {
  return QString::fromStdString(historyClockText(lower, zone));
}

// The span's length tells a day's end from an ordinary midnight: 23:00 to 00:00 is 3600000 ms,
// below kWholeDay, and keeps "00:00", while a full day of 86400000 ms ends at "24:00".
QString QelHistoryTimeline::endText(int64_t lower, int64_t upper, const QTimeZone& zone) {
  const QString text = QString::fromStdString(historyClockText(upper, zone));
  if (text == QStringLiteral("00:00") && upper - lower >= kWholeDay) return QStringLiteral("24:00");
  return text;
}

QString QelHistoryTimeline::replayTimeText(int64_t time, const QTimeZone& zone) {
  return QString::fromStdString(historyDateText(time, "ddd d MMM HH:mm:ss", zone));
}

QString QelHistoryTimeline::speedText(int speed) { return QString::number(speed) + QChar(0x00D7); }

QString QelHistoryTimeline::trailText(int minutes) { return QStringLiteral("Trail %1 min").arg(minutes); }

// Dividing a length by the result always fits an int, because the quotient is rounded down and
// then raised by one. A day of 86400000 ms gives 0 + 1 = 1. Thirty days, 2592000000 ms, give 1 + 1
// = 2 and so 1296000000 slider steps of 2 ms. An empty or reversed span gives 1, so it never leads
// to a division by zero.
int64_t QelHistoryTimeline::sliderScale(int64_t lower, int64_t upper) {
  const int64_t length = std::max<int64_t>(upper - lower, 0);
  return length / INT_MAX + 1;
}

// Runs once. The widgets are added from top to bottom, and placeCurrentGroup() has to come last
// because it uses the rows, the three icon buttons, the strip and days_.
void QelHistoryTimeline::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(6);

  strip_ = new QelHistoryDensityStrip(this);
  strip_->setObjectName(QStringLiteral("strip"));
  strip_->onSeek = [this](int64_t t) {
    if (actions_.pause) actions_.pause();
    if (actions_.setTime) actions_.setTime(t);
  };
  column->addWidget(strip_);

  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("slider"));
  slider_->setAccessibleName(tr("Time"));
  slider_->setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the keys where they were
  // valueChanged covers dragging as well as keys, but it also fires when code sets the value,
  // which is why refresh() blocks the slider's signals.
  connect(slider_, &QSlider::valueChanged, this, &QelHistoryTimeline::sliderMoved);
  column->addWidget(slider_);

  labelsRow_ = new QHBoxLayout;
  labelsRow_->setSpacing(6);
  start_ = new QLabel(this);
  start_->setObjectName(QStringLiteral("startLabel"));
  end_ = new QLabel(this);
  end_->setObjectName(QStringLiteral("endLabel"));
  QFont small = QelTheme::textStyle(10, QFont::Normal);
  for (QLabel* label : {start_, end_}) {
    label->setFont(small);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
  }
  labelsRow_->addWidget(start_);
  // Two stretches rather than one: in compact form the time group is put between them, at index 2,
  // and is pushed to the middle from both sides.
  labelsRow_->addStretch(1);
  labelsRow_->addStretch(1);
  labelsRow_->addWidget(end_);
  column->addLayout(labelsRow_);

  current_ = new QWidget(this);
  auto* currentRow = new QHBoxLayout(current_);
  // Room for the live marker's focus ring, which would otherwise run over the marker itself.
  const int ring = QelFocusRing::kOutset;
  currentRow->setContentsMargins(ring, ring, ring, ring);
  currentRow->setSpacing(6);
  loading_ = new QProgressBar(current_);
  loading_->setObjectName(QStringLiteral("loadingIndicator"));
  // An equal minimum and maximum make Qt show a busy bar without a percentage.
  loading_->setRange(0, 0);
  loading_->setTextVisible(false);
  loading_->setFixedSize(28, 6);
  live_ = new LiveMarker(current_);
  live_->setObjectName(QStringLiteral("liveMarker"));
  if (actions_.onLive) {
    live_->setAccessibleDescription(tr("Returns to the live map"));
    live_->setCursor(Qt::PointingHandCursor);
    connect(live_, &QAbstractButton::clicked, this, [this] {
      if (actions_.onLive) actions_.onLive();
    });
  } else {
    // Mouse events pass through to the widget below, so without onLive the marker does not react
    // to a press.
    live_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  timeText_ = new QLabel(current_);
  timeText_->setObjectName(QStringLiteral("timeLabel"));
  timeText_->setTextFormat(Qt::PlainText);
  currentRow->addWidget(loading_);
  currentRow->addWidget(live_);
  currentRow->addWidget(timeText_);

  controlsRow_ = new QHBoxLayout;
  controlsRow_->setSpacing(6);
  auto* back = new IconButton(IconButton::Symbol::back, false, this);
  auto* play = new IconButton(IconButton::Symbol::play, true, this);
  auto* forward = new IconButton(IconButton::Symbol::forward, false, this);
  back_ = back;
  back_->setObjectName(QStringLiteral("back"));
  play_ = play;
  play_->setObjectName(QStringLiteral("playButton"));
  forward_ = forward;
  forward_->setObjectName(QStringLiteral("forwardButton"));
  back_->setToolTip(tr("Back a Minute"));
  back_->setAccessibleName(tr("Back a Minute"));
  forward_->setToolTip(tr("Forward a Minute"));
  forward_->setAccessibleName(tr("Forward a Minute"));
  // The step counts from the last state handed over and is passed on without a limit, so the owner
  // may be asked for a time outside the span. The bar shows the new time only when a state with it
  // comes back.
  connect(back_, &QAbstractButton::clicked, this, [this] {
    if (actions_.setTime) actions_.setTime(state_.time - kMinute);
  });
  connect(forward_, &QAbstractButton::clicked, this, [this] {
    if (actions_.setTime) actions_.setTime(state_.time + kMinute);
  });
  // Whether to pause or play is read from state_ at the moment of the click, not from the symbol.
  // The symbol changes only when refresh() sees a new isPlaying.
  connect(play_, &QAbstractButton::clicked, this, [this] {
    if (state_.isPlaying) {
      if (actions_.pause) actions_.pause();
    } else if (actions_.play) {
      actions_.play();
    }
  });
  controlsRow_->addWidget(back_);
  controlsRow_->addWidget(play_);
  controlsRow_->addWidget(forward_);

  speed_ = pill(tr("Playing speed"), this);
  speed_->setObjectName(QStringLiteral("speedMenu"));
  speed_->setPopupMode(QToolButton::InstantPopup);
  auto* speedMenu = new QMenu(speed_);
  speedMenu->setTitle(tr("Speed"));
  // The group is exclusive by default, so choosing one speed clears the tick of the one before.
  auto* speedGroup = new QActionGroup(speedMenu);
  for (int speed : kSpeeds) {
    QAction* action = speedMenu->addAction(speedText(speed));
    action->setCheckable(true);
    action->setData(speed);
    speedGroup->addAction(action);
    // triggered comes from the user's choice and not from setChecked(), so the ticks refresh()
    // sets do not ask the owner for a speed again. The trail menu relies on the same.
    connect(action, &QAction::triggered, this, [this, speed] {
      if (actions_.setSpeed) actions_.setSpeed(speed);
    });
  }
  speed_->setMenu(speedMenu);
  trail_ = pill(tr("How much trail follows each track"), this);
  trail_->setObjectName(QStringLiteral("trailMenu"));
  trail_->setPopupMode(QToolButton::InstantPopup);
  auto* trailMenu = new QMenu(trail_);
  trailMenu->setTitle(tr("Trail"));
  auto* trailGroup = new QActionGroup(trailMenu);
  for (int minutes : kTrailChoices) {
    QAction* action = trailMenu->addAction(QStringLiteral("%1 min").arg(minutes));
    action->setCheckable(true);
    action->setData(minutes);
    trailGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, minutes] {
      if (actions_.setTrailMinutes) actions_.setTrailMinutes(minutes);
    });
  }
  trail_->setMenu(trailMenu);
  controlsRow_->addWidget(speed_);
  controlsRow_->addWidget(trail_);
  controlsRow_->addSpacing(4);
  controlsRow_->addStretch(1);
  if (actions_.onDays) {
    QToolButton* days = pill(tr("Each day's sightings"), this);
    days->setText(tr("Days"));
    connect(days, &QToolButton::clicked, this, [this] {
      if (actions_.onDays) actions_.onDays();
    });
    days_ = days;
    days_->setObjectName(QStringLiteral("daysButton"));
    controlsRow_->addWidget(days_);
  }
  column->addLayout(controlsRow_);
  placeCurrentGroup();
}

// Also used to place the group the first time: removing a widget from a row that does not hold it
// does nothing, so both rows can be cleared without knowing where the group is.
void QelHistoryTimeline::placeCurrentGroup() {
  // Compact: between the start and end times; otherwise before the Days button.
  labelsRow_->removeWidget(current_);
  controlsRow_->removeWidget(current_);
  QFont font = isCompact_ ? QelTheme::textStyle(12, QFont::DemiBold) : QelTheme::textStyle(14, QFont::DemiBold);
  timeText_->setFont(font);
  live_->setFont(font);
  if (isCompact_) {
    labelsRow_->insertWidget(2, current_);
  } else {
    // The count is taken after the removal above. With a Days button the row holds 8 items and the
    // group goes in at 7, before the button; without one it holds 7 and the group is added at the
    // end, after the stretch either way.
    controlsRow_->insertWidget(days_ ? controlsRow_->count() - 1 : controlsRow_->count(), current_);
  }
  strip_->setFixedHeight(isCompact_ ? 26 : 30);
  // The cast holds because build() puts nothing but IconButtons into these three members.
  for (QAbstractButton* button : {back_, play_, forward_}) static_cast<IconButton*>(button)->setCompact(isCompact_);
}

void QelHistoryTimeline::setCompact(bool compact) {
  if (compact == isCompact_) return;
  isCompact_ = compact;
  placeCurrentGroup();
}

void QelHistoryTimeline::setTimeZone(QTimeZone zone) {
  zone_ = std::move(zone);
  refresh();
}

// An equal state is dropped before any widget is touched. The comparison covers every field, the
// activity included, so a change of time alone while playing is enough for a full refresh().
void QelHistoryTimeline::setState(State state) {
  if (state == state_) return;
  state_ = std::move(state);
  refresh();
}

// Writes the whole of state_ to the widgets each time, so it can be called after any change, be it
// state or time zone. With the default state both time and newest are 0, so the bar starts out
// showing Live with play and forward disabled.
void QelHistoryTimeline::refresh() {
  strip_->setSpan(state_.lower, state_.upper);
  strip_->setActivity(state_.activity);
  strip_->setTime(state_.time);
  {
    // Without the blocker, setRange() and setValue() would reach sliderMoved() and send the owner
    // a time rounded to the slider's steps, as if the user had moved it.
    const QSignalBlocker blocker(slider_);
    const int64_t scale = sliderScale(state_.lower, state_.upper);
    slider_->setRange(0, int((state_.upper - state_.lower) / scale));
    // A time outside the span holds the handle at the nearer end, while the texts still show the
    // real time. The division rounds down: at a scale of 2, 5 ms after the start becomes step 2,
    // which stands for 4 ms.
    slider_->setValue(int(std::clamp<int64_t>(state_.time - state_.lower, 0, state_.upper - state_.lower) / scale));
  }
  slider_->setAccessibleDescription(replayTimeText(state_.time, zone_));
  start_->setText(startText(state_.lower, zone_));
  end_->setText(endText(state_.lower, state_.upper, zone_));

  const bool atNewest = state_.time >= state_.newest;
  loading_->setVisible(state_.isLoading);
  live_->setVisible(atNewest);
  timeText_->setVisible(!atNewest);
  timeText_->setText(replayTimeText(state_.time, zone_));

  auto* play = static_cast<IconButton*>(play_);
  play->setSymbol(state_.isPlaying ? IconButton::Symbol::pause : IconButton::Symbol::play);
  const QString playTitle = state_.isPlaying ? tr("Pause") : tr("Play");
  play_->setToolTip(playTitle);
  play_->setAccessibleName(playTitle);
  // At the newest moment there is nothing left to play, so play is disabled, but only when paused:
  // a player still running there must remain possible to pause.
  play_->setEnabled(!(atNewest && !state_.isPlaying));
  forward_->setEnabled(!atNewest);

  speed_->setText(speedText(state_.speed));
  trail_->setText(trailText(state_.trailMinutes));
  // A value that is not among the menu's choices leaves every entry without a tick, though the
  // pill still shows it.
  for (QAction* action : speed_->menu()->actions()) action->setChecked(action->data().toInt() == state_.speed);
  for (QAction* action : trail_->menu()->actions()) action->setChecked(action->data().toInt() == state_.trailMinutes);
}

void QelHistoryTimeline::sliderMoved(int value) {
  // Only the user moves the slider here (refresh blocks its signals); playing goes on.
  if (actions_.setTime) actions_.setTime(state_.lower + int64_t(value) * sliderScale(state_.lower, state_.upper));
}
