/*
 * Keeps the step the guide is at and builds the footer that leads from one step to the next.
 * rebuildFooter() asks primaryAction(), secondaryAction() and footerNote() what the step offers
 * and makes new widgets from the answers. These are worked out from the receiver's state, the
 * proposal and the other parts and are not stored, so the footer must be rebuilt when one of those
 * changes. The buttons' actions call the other parts or change step_ here, which is followed by a
 * redraw.
 */
#include "app/dongles/set_up_dongles_navigation.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_applying.h"
#include "app/dongles/set_up_dongles_environment.h"
#include "app/dongles/set_up_dongles_listening.h"
#include "app/dongles/set_up_dongles_proposal.h"
#include "app/dongles/set_up_dongles_serials.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/page_column.h"
#include "ui/controls/settings_fonts.h"

using namespace qel_dongles;
using Step = QelSetUpDonglesStep;
using FooterAction = QelSetUpDonglesFooterAction;
using Access = QelReceiverAdmin::Access;

namespace set_up_dongles_detail {

// The footer's bar: the platform's bar colour with a hairline above.
class FooterBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The line is the text colour at 12 percent, so it follows light and dark palettes. Half a unit
  // high, it fills one device pixel on a display with a scale of 2.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    painter.fillRect(QRectF(0, 0, width(), 0.5), line);
  }
};

}  // namespace set_up_dongles_detail

// The bar and its layout are made once, with the sheet as parent. rebuildFooter() replaces only
// what is in the layout and relies on it being there.
QelDonglesGuideNavigation::QelDonglesGuideNavigation(const QelDonglesGuideEnvironment& guide, Step first)
    : guide_(guide), step_(first), footer_(new set_up_dongles_detail::FooterBar(guide.sheet)) {
  (new QVBoxLayout(footer_))->setContentsMargins(0, 0, 0, 0);
}

// Settings joins the list only when a state is known and the proposal has settings for it, so the
// total may change while the guide is open. The done step isn't counted.
std::vector<Step> QelDonglesGuideNavigation::steps() const {
  std::vector<Step> listed;
  if (guide_.mode.kind == QelSetUpDonglesMode::Kind::setUp) listed = {Step::dongles, Step::listen, Step::jobs};
  else listed = {Step::listen, Step::jobs};
  if (guide_.state() && guide_.proposal->hasSettings(*guide_.state())) listed.push_back(Step::settings);
  return listed;
}

// In the whole set-up with settings, the jobs step reads "Step 3 of 4"; when only listening,
// without settings, the listen step reads "Step 1 of 2". A step that isn't listed, such as done,
// has no count.
std::optional<std::string> QelDonglesGuideNavigation::stepCountText() const {
  const auto listed = steps();
  const auto found = std::find(listed.begin(), listed.end(), step_);
  if (found == listed.end()) return std::nullopt;
  return "Step " + std::to_string(found - listed.begin() + 1) + " of " + std::to_string(listed.size());
}

std::string QelDonglesGuideNavigation::title() const {
  switch (step_) {
    case Step::dongles: return "Set Up Dongles";
    case Step::listen: return "Listen for Antennas";
    case Step::jobs: return "Choose Jobs";
    case Step::settings: return "Settings";
    case Step::done: return guide_.applying->applied() ? "All Set" : "Set Up Dongles";
  }
  return {};
}

std::optional<FooterAction> QelDonglesGuideNavigation::primaryAction() const {
  const auto* state = guide_.state();
  if (!state) return std::nullopt;
  // An action runs only while the guide is there.
  auto run = [this](auto action) { return std::function<void()>(guide_.guarded(action)); };
  // A state that isn't null implies that the client is there, so it is used below without a check.
  const auto& admin = guide_.admin;
  const auto& setup = guide_.proposal->setup();
  const auto& listening = *guide_.listening;
  const auto& applying = *guide_.applying;
  const std::string setUpTitle = "Set Up " + guide_.receiverName();
  switch (step_) {
    case Step::dongles:
      return FooterAction{"Continue",
                          guide_.canChange() && !state->dongles.empty() && state->serialProblems().empty() &&
                              !guide_.serials->isWritingSerials(),
                          false, run([navigation = guide_.navigation] { navigation->continueToListening(); })};
    case Step::listen:
      // Before the client reports the survey, the stop button is already enabled; it is disabled
      // once cancelling is under way.
      if (listening.isListeningTaskHeld())
        return FooterAction{"Stop Listening", !admin->listening() || !admin->listening()->isCancelling, true,
                            run([listening = guide_.listening] { listening->stopListening(); })};
      return FooterAction{listening.listenError() ? "Listen Again" : "Listen", guide_.canChange() && !admin->isBusy(),
                          false, run([listening = guide_.listening] { listening->startListening(); })};
    case Step::jobs: {
      // Decided once for both the title and the action, so a button that says Continue can't start
      // applying if the state changes before the click.
      const bool toSettings = setup && !setup->settingGroups(*state).empty();
      return FooterAction{toSettings ? "Continue" : setUpTitle, guide_.canChange() && setup.has_value(), false,
                          run([navigation = guide_.navigation, toSettings] { navigation->continueFromJobs(toSettings); })};
    }
    case Step::settings:
      return FooterAction{setUpTitle, guide_.canChange() && setup.has_value(), false,
                          run([applying = guide_.applying] { applying->applyOrConfirm(); })};
    case Step::done:
      if (applying.isApplying()) return std::nullopt;
      if (applying.applyError())
        return FooterAction{"Try Again", guide_.canChange(), false,
                            run([applying = guide_.applying] { applying->applyOrConfirm(); })};
      // Unlike redraw, finish is called without a check, so it must be set before the guide gets
      // here.
      return FooterAction{"Done", true, false, run([this] { guide_.finish(); })};
  }
  return std::nullopt;
}

// Skipping is offered only while no survey is waited for, as it would otherwise race with the
// survey's reply for the proposal.
std::optional<std::pair<std::string, std::function<void()>>> QelDonglesGuideNavigation::secondaryAction() const {
  const auto& listening = *guide_.listening;
  if (step_ != Step::listen || listening.isListeningTaskHeld()) return std::nullopt;
  std::string title;
  if (guide_.mode.kind == QelSetUpDonglesMode::Kind::setUp) title = "Skip, and Choose Jobs Myself";
  else if (listening.listenError() || (guide_.state() && guide_.state()->lastListen))
    title = "Choose Jobs Without Listening";
  else title = "Skip";
  return std::pair{title, std::function<void()>(guide_.guarded([listening = guide_.listening] { listening->skipListening(); }))};
}

// The order of the tests is the order of importance. On the dongles step, a serial problem is
// shown even while the connection is down; the admin code is mentioned only when the connection is
// ready.
std::optional<std::string> QelDonglesGuideNavigation::footerNote() const {
  const auto* state = guide_.state();
  if (!state) return std::nullopt;
  const auto& admin = guide_.admin;
  if (step_ == Step::listen && admin->isBusy() && !guide_.listening->isListeningTaskHeld())
    return "The receiver is busy. Wait until it's done to listen.";
  if (step_ == Step::dongles && !state->serialProblems().empty())
    return "Give the dongles serial numbers of their own first, so the receiver remembers their jobs.";
  if (!admin->connection().isReady()) return "Reconnecting to " + guide_.receiverName() + "\u2026";
  if (admin->access() != Access::authorized)
    return "This device needs " + guide_.receiverName() + "'s admin code to set up its dongles.";
  return std::nullopt;
}

bool QelDonglesGuideNavigation::showsBack() const { return step_ == Step::jobs || step_ == Step::settings; }
// During applying Cancel stays visible but disabled; once that has ended, the done step has no
// Cancel.
bool QelDonglesGuideNavigation::showsCancel() const { return step_ != Step::done || guide_.applying->isApplying(); }
bool QelDonglesGuideNavigation::isCancelEnabled() const {
  return !guide_.applying->isApplying() && !guide_.serials->isWritingSerials();
}

void QelDonglesGuideNavigation::continueToListening() {
  step_ = Step::listen;
  guide_.rebuild();
}

// Only the step changes: the proposal and the survey's result are kept. The listen step has no way
// back, even in the whole set-up.
void QelDonglesGuideNavigation::goBack() {
  if (step_ == Step::settings) step_ = Step::jobs;
  else if (step_ == Step::jobs) step_ = Step::listen;
  else return;
  guide_.rebuild();
}

void QelDonglesGuideNavigation::continueFromJobs(bool toSettings) {
  // No redraw is needed on this path: applyOrConfirm() either opens the question or starts
  // applying, which redraws by itself.
  if (!toSettings) {
    guide_.applying->applyOrConfirm();
    return;
  }
  step_ = Step::settings;
  guide_.rebuild();
}

void QelDonglesGuideNavigation::rebuildFooter() {
  auto* layout = footer_->layout();
  // takeAt() hands the item over, so it is deleted here, but that doesn't delete its widget. The
  // widget goes through deleteLater() because a click on one of these very buttons may have led to
  // this rebuild. It is hidden first, since it lives on until control returns to the event loop.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  auto* content = new QWidget;
  content->setMaximumWidth(QelPageColumn::maxWidth);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 14);
  column->setSpacing(10);
  bool any = false;
  if (const auto primary = primaryAction()) {
    auto* button = new QelCapsuleButton(qs(primary->title), std::string(),
                                        primary->isSecondaryProminence ? QelCapsuleButtonStyle::Prominence::secondary
                                                                       : QelCapsuleButtonStyle::Prominence::primary);
    button->setObjectName(QStringLiteral("primary"));
    button->setMinimumHeight(40);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setEnabled(primary->isEnabled);
    button->setShortcut(QKeySequence(Qt::Key_Return));
    // The connection holds its own copy of the action, as primary ends with this block.
    QObject::connect(button, &QAbstractButton::clicked, guide_.sheet, primary->action);
    column->addWidget(button);
    any = true;
  }
  if (const auto secondary = secondaryAction()) {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("secondary"));
    button->setText(qs(secondary->first));
    button->setAutoRaise(true);
    QFont font = QelSettingsFonts::subheadline();
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, kAmber.resolved(palette));
    button->setPalette(palette);
    QObject::connect(button, &QToolButton::clicked, guide_.sheet, secondary->second);
    column->addWidget(button, 0, Qt::AlignHCenter);
    any = true;
  }
  if (const auto note = footerNote()) {
    auto* label = text(*note, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
    label->setObjectName(QStringLiteral("footerNote"));
    column->addWidget(label, 0, Qt::AlignHCenter);
    any = true;
  }
  // At most 640 wide, centred: the stretches share what is left over.
  auto* centred = new QWidget;
  auto* row = new QHBoxLayout(centred);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  // The large stretch gives the content nearly all the width until it reaches its maximum: at 1002
  // wide it gets 640 and each side 181, while at 500 the sides get almost nothing.
  row->addWidget(content, 1000);
  row->addStretch(1);
  layout->addWidget(centred);
  // With no button and no note the whole bar is hidden, hairline included.
  footer_->setVisible(any);
}
