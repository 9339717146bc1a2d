#include "app/dongles/set_up_dongles_view.h"

#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_texts.h"
#include "model/dongle_change.h"
#include "model/dongle_texts.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/page_column.h"
#include "ui/controls/receiver_admin_hold.h"
#include "ui/controls/settings_fonts.h"
#include "world/world.h"

using namespace qel_dongles;
using Step = QelSetUpDonglesView::Step;
using Access = QelReceiverAdmin::Access;

namespace set_up_dongles_detail {

std::optional<std::string> localeCountryCode() {
  const QString code = QLocale::territoryToCode(QLocale().territory());
  if (code.isEmpty()) return std::nullopt;
  return code.toStdString();
}

// The footer's bar: the platform's bar colour with a hairline above.
class FooterBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    painter.fillRect(QRectF(0, 0, width(), 0.5), line);
  }
};

}  // namespace set_up_dongles_detail

QelSetUpDonglesView::QelSetUpDonglesView(std::string receiverId, QelReceiverAdmin& admin, QelSetUpDonglesMode mode,
                                         QelWorld& world, QWidget* parent)
    : QDialog(parent),
      receiverId_(std::move(receiverId)),
      admin_(&admin),
      mode_(std::move(mode)),
      world_(&world),
      countryCode_(set_up_dongles_detail::localeCountryCode()),
      step_(mode_.kind == QelSetUpDonglesMode::Kind::setUp ? Step::dongles : Step::listen),
      titleLabel_(new QLabel(this)),
      column_(new QelPageColumn(this)),
      footer_(new set_up_dongles_detail::FooterBar(this)),
      listeningTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("setUpDongles"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(480, 560);
  resize(540, 660);
  QPalette tinted = palette();
  tinted.setColor(QPalette::Highlight, kAmber.resolved(tinted));
  setPalette(tinted);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QWidget(this);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 8, 12, 8);
  auto* back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("back"));
  back->setText(QStringLiteral("Back"));
  back->setAutoRaise(true);
  connect(back, &QToolButton::clicked, this, &QelSetUpDonglesView::goBack);
  backButton_ = back;
  auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), bar);
  cancelButton->setObjectName(QStringLiteral("cancel"));
  cancelButton->setAutoDefault(false);
  connect(cancelButton, &QPushButton::clicked, this, &QelSetUpDonglesView::cancel);
  cancelButton_ = cancelButton;
  titleLabel_->setTextFormat(Qt::PlainText);
  titleLabel_->setFont(QelTheme::headlineFont());
  titleLabel_->setAlignment(Qt::AlignCenter);
  barRow->addWidget(back);
  barRow->addWidget(titleLabel_, 1);
  barRow->addWidget(cancelButton);
  layout->addWidget(bar);
  layout->addWidget(column_, 1);
  layout->addWidget(footer_);
  (new QVBoxLayout(footer_))->setContentsMargins(0, 0, 0, 0);

  for (auto signal : {&QelReceiverAdmin::connectionChanged, &QelReceiverAdmin::accessChanged,
                      &QelReceiverAdmin::receiverChanged})
    connect(&admin, signal, this, &QelSetUpDonglesView::rebuild);
  connect(&world, &QelWorld::networkConfigsChanged, this, &QelSetUpDonglesView::rebuild);
  connect(&world, &QelWorld::myLocationChanged, this, &QelSetUpDonglesView::rebuild);
  // The listening card is redrawn twice a second while a survey runs.
  listeningTimer_->setInterval(500);
  connect(listeningTimer_, &QTimer::timeout, this, &QelSetUpDonglesView::refreshListeningCard);
  // However the sheet goes, a survey it waits for is asked to stop.
  connect(this, &QDialog::finished, this, &QelSetUpDonglesView::leaving);
  holdingReceiverAdmin(this, &admin);
  rebuild();
}

QelSetUpDonglesView::~QelSetUpDonglesView() {
  // Also when the sheet goes with the view that showed it.
  if (!hasLeft_) leaving();
}

void QelSetUpDonglesView::leaving() {
  hasLeft_ = true;
  if (listenTask_ && admin_) {
    ++cancelRequests_;
    admin_->cancelListening();
  }
}

const QelReceiverAdminState* QelSetUpDonglesView::state() const {
  return admin_ && admin_->state() ? &*admin_->state() : nullptr;
}

std::optional<QelReceiver> QelSetUpDonglesView::receiver() const {
  if (!world_) return std::nullopt;
  return QelReceiver::find(world_->networkConfigs(), receiverId_);
}

std::string QelSetUpDonglesView::receiverName() const {
  if (const auto found = receiver()) return found->name;
  if (admin_ && admin_->hello() && admin_->hello()->receiver.name) return *admin_->hello()->receiver.name;
  return "the receiver";
}

bool QelSetUpDonglesView::canChange() const {
  return admin_ && admin_->connection().isReady() && admin_->access() == Access::authorized;
}

std::vector<Step> QelSetUpDonglesView::steps() const {
  std::vector<Step> listed;
  if (mode_.kind == QelSetUpDonglesMode::Kind::setUp) listed = {Step::dongles, Step::listen, Step::jobs};
  else listed = {Step::listen, Step::jobs};
  if (setup_ && state() && !setup_->settingGroups(*state()).empty()) listed.push_back(Step::settings);
  return listed;
}

std::optional<std::string> QelSetUpDonglesView::stepCountText() const {
  const auto listed = steps();
  const auto found = std::find(listed.begin(), listed.end(), step_);
  if (found == listed.end()) return std::nullopt;
  return "Step " + std::to_string(found - listed.begin() + 1) + " of " + std::to_string(listed.size());
}

std::string QelSetUpDonglesView::title() const {
  switch (step_) {
    case Step::dongles: return "Set Up Dongles";
    case Step::listen: return "Listen for Antennas";
    case Step::jobs: return "Choose Jobs";
    case Step::settings: return "Settings";
    case Step::done: return applied_ ? "All Set" : "Set Up Dongles";
  }
  return {};
}

std::string QelSetUpDonglesView::waitingText() const {
  if (admin_ && admin_->connection().isReady()) return "Asking " + receiverName() + " about its dongles\u2026";
  return "Reconnecting to " + receiverName() + "\u2026";
}

std::optional<QelSetUpDonglesView::FooterAction> QelSetUpDonglesView::primaryAction() const {
  const auto* state = this->state();
  if (!state) return std::nullopt;
  QPointer<QelSetUpDonglesView> guarded(const_cast<QelSetUpDonglesView*>(this));
  auto run = [guarded](void (QelSetUpDonglesView::*action)()) {
    return [guarded, action] {
      if (guarded) (guarded.data()->*action)();
    };
  };
  const std::string setUpTitle = "Set Up " + receiverName();
  switch (step_) {
    case Step::dongles:
      return FooterAction{"Continue",
                          canChange() && !state->dongles.empty() && state->serialProblems().empty() && !isWritingSerials_,
                          false, run(&QelSetUpDonglesView::continueToListening)};
    case Step::listen:
      if (listenTask_)
        return FooterAction{"Stop Listening", !admin_->listening() || !admin_->listening()->isCancelling, true,
                            run(&QelSetUpDonglesView::stopListening)};
      return FooterAction{listenError_ ? "Listen Again" : "Listen", canChange() && !admin_->isBusy(), false,
                          run(&QelSetUpDonglesView::startListening)};
    case Step::jobs: {
      const bool toSettings = setup_ && !setup_->settingGroups(*state).empty();
      return FooterAction{toSettings ? "Continue" : setUpTitle, canChange() && setup_.has_value(), false,
                          [guarded, toSettings] {
                            if (guarded) guarded->continueFromJobs(toSettings);
                          }};
    }
    case Step::settings:
      return FooterAction{setUpTitle, canChange() && setup_.has_value(), false, run(&QelSetUpDonglesView::applyOrConfirm)};
    case Step::done:
      if (isApplying_) return std::nullopt;
      if (applyError_) return FooterAction{"Try Again", canChange(), false, run(&QelSetUpDonglesView::applyOrConfirm)};
      return FooterAction{"Done", true, false, run(&QelSetUpDonglesView::finish)};
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::function<void()>>> QelSetUpDonglesView::secondaryAction() const {
  if (step_ != Step::listen || listenTask_) return std::nullopt;
  std::string title;
  if (mode_.kind == QelSetUpDonglesMode::Kind::setUp) title = "Skip, and Choose Jobs Myself";
  else if (listenError_ || (state() && state()->lastListen)) title = "Choose Jobs Without Listening";
  else title = "Skip";
  QPointer<QelSetUpDonglesView> guarded(const_cast<QelSetUpDonglesView*>(this));
  return std::pair{title, std::function<void()>([guarded] {
                     if (guarded) guarded->skipListening();
                   })};
}

std::optional<std::string> QelSetUpDonglesView::footerNote() const {
  const auto* state = this->state();
  if (!state) return std::nullopt;
  if (step_ == Step::listen && admin_->isBusy() && !listenTask_)
    return "The receiver is busy. Wait until it's done to listen.";
  if (step_ == Step::dongles && !state->serialProblems().empty())
    return "Give the dongles serial numbers of their own first, so the receiver remembers their jobs.";
  if (!admin_->connection().isReady()) return "Reconnecting to " + receiverName() + "\u2026";
  if (admin_->access() != Access::authorized)
    return "This device needs " + receiverName() + "'s admin code to set up its dongles.";
  return std::nullopt;
}

bool QelSetUpDonglesView::showsBack() const { return step_ == Step::jobs || step_ == Step::settings; }
bool QelSetUpDonglesView::showsCancel() const { return step_ != Step::done || isApplying_; }
bool QelSetUpDonglesView::isCancelEnabled() const { return !isApplying_ && !isWritingSerials_; }

bool QelSetUpDonglesView::mayDismiss() const { return !listenTask_ && !isApplying_ && !isWritingSerials_; }

// ---------------------------------------------------------------------------------------------
// Actions

void QelSetUpDonglesView::continueToListening() {
  step_ = Step::listen;
  rebuild();
}

void QelSetUpDonglesView::goBack() {
  if (step_ == Step::settings) step_ = Step::jobs;
  else if (step_ == Step::jobs) step_ = Step::listen;
  else return;
  rebuild();
}

void QelSetUpDonglesView::continueFromJobs(bool toSettings) {
  if (!toSettings) {
    applyOrConfirm();
    return;
  }
  step_ = Step::settings;
  rebuild();
}

void QelSetUpDonglesView::startListening() {
  if (!admin_ || listenTask_) return;
  listenError_.reset();
  const int64_t task = ++listenCount_;
  listenTask_ = task;
  QPointer<QelSetUpDonglesView> guarded(this);
  QPointer<QelReceiverAdmin> admin(admin_);
  admin_->listen(std::nullopt, mode_.keys,
                 [guarded, admin, task](std::variant<QelReceiverListenResult, QelReceiverAdminError> outcome) {
                   if (!guarded || guarded->listenTask_ != task) return;
                   if (auto* result = std::get_if<QelReceiverListenResult>(&outcome)) {
                     guarded->listenResult_ = *result;
                     if (admin && admin->state())
                       guarded->setup_ = QelDongleSetup(*admin->state(), *result, guarded->countryCode_);
                     guarded->step_ = Step::jobs;
                   } else {
                     const auto& error = std::get<QelReceiverAdminError>(outcome);
                     if (error == QelReceiverAdminError::cancelled()) guarded->listenError_.reset();
                     else guarded->listenError_ = error.localizedDescription();
                   }
                   guarded->listenTask_.reset();
                   guarded->rebuild();
                 });
  rebuild();
}

void QelSetUpDonglesView::stopListening() {
  if (!admin_) return;
  ++cancelRequests_;
  admin_->cancelListening();
  rebuild();
}

void QelSetUpDonglesView::skipListening() {
  const auto* state = this->state();
  if (!state) return;
  listenResult_.reset();
  setup_ = QelDongleSetup(*state, std::nullopt, countryCode_);
  step_ = Step::jobs;
  rebuild();
}

void QelSetUpDonglesView::applyOrConfirm() {
  const auto* state = this->state();
  if (!setup_ || !state) return;
  if (setup_->overriddenPins(*state).empty()) apply(false);
  else askToUnpin();
}

std::pair<std::string, std::string> QelSetUpDonglesView::unpinQuestion() const {
  std::vector<std::string> titles;
  if (setup_ && state())
    for (const auto& role : setup_->overriddenPins(*state())) titles.push_back(role.title);
  const std::string list = qelJoinedList(titles);
  return {(titles.size() == 1 ? "Let Tolvane choose the dongle for " : "Let Tolvane choose the dongles for ") + list + "?",
          "tolvane.conf names the dongle for " + list + ". Tolvane will choose it from now on, as you've set it up here."};
}

void QelSetUpDonglesView::askToUnpin() {
  if (unpinQuestion_) unpinQuestion_->close();
  const auto [title, message] = unpinQuestion();
  auto* box = alert(this, QStringLiteral("unpinQuestion"), qs(title), qs(message));
  box->setIcon(QMessageBox::Question);
  QPushButton* use = box->addButton(QStringLiteral("Use These Jobs"), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  QPointer<QelSetUpDonglesView> guarded(this);
  connect(box, &QMessageBox::finished, this, [guarded, box, use] {
    if (!guarded || guarded->unpinQuestion_ != box) return;
    guarded->unpinQuestion_ = nullptr;
    if (box->clickedButton() == use) guarded->apply(true);
  });
  unpinQuestion_ = box;
  box->open();
}

void QelSetUpDonglesView::apply(bool unpin) {
  if (auto* box = unpinQuestion_.data()) {
    unpinQuestion_ = nullptr;
    box->close();
  }
  const auto* current = state();
  if (!setup_ || !current || !admin_) return;
  step_ = Step::done;
  isApplying_ = true;
  applyError_.reset();
  applied_.reset();

  // Copies: what arrives while applying changes nothing of this set-up. The dongles are those the
  // receiver lists now, so one plugged in during the guide gets the job it was given.
  const QelReceiverAdminState state = *current;
  QelDongleSetup proposal = *setup_;
  proposal.keys.clear();
  for (const auto& dongle : state.dongles) proposal.keys.push_back(dongle.key);

  QPointer<QelSetUpDonglesView> guarded(this);
  QPointer<QelReceiverAdmin> admin(admin_);
  QPointer<QelWorld> world(world_);
  const std::string receiverId = receiverId_;
  auto fail = [guarded](const QelReceiverAdminError& error) {
    if (!guarded) return;
    guarded->applyError_ = error.localizedDescription();
    guarded->isApplying_ = false;
    guarded->rebuild();
  };
  admin_->assign(proposal.assignments(), unpin, [=](std::optional<QelReceiverAdminError> error) {
    if (error) return fail(*error);
    if (!admin) return fail(QelReceiverAdminError::disconnected());
    admin->changeSettings(proposal.changedSettings(state), [=](std::optional<QelReceiverAdminError> error) {
      if (error) return fail(*error);
      Applied applied;
      if (world)
        if (const auto receiver = QelReceiver::find(world->networkConfigs(), receiverId))
          applied.feeds = world->sourceEdits().enableReceiverFeeds(proposal.feedPorts(state), *receiver);
      for (const auto& dongle : state.dongles) {
        Applied::Job job;
        const auto held = proposal.jobs.find(dongle.key);
        if (held != proposal.jobs.end()) job.role = held->second;
        bool uniqueSerial = dongle.serial && !dongle.serial->empty();
        for (const auto& other : state.dongles)
          if (&other != &dongle && other.serial == dongle.serial) uniqueSerial = false;
        job.name = uniqueSerial ? *dongle.serial : qelCapitalizedFirst(qelDongleLabel(state, dongle.key));
        if (!job.role) job.job = "Spare";
        else if (const auto* entry = state.role(job.role)) job.job = entry->title;
        else job.job = qelDongleRoleShortName(*job.role);
        applied.jobs.push_back(std::move(job));
      }
      if (!guarded) return;
      guarded->applied_ = std::move(applied);
      guarded->isApplying_ = false;
      guarded->rebuild();
    });
  });
  rebuild();
}

void QelSetUpDonglesView::cancel() {
  if (!isCancelEnabled()) return;
  if (listenTask_ && admin_) {
    ++cancelRequests_;
    admin_->cancelListening();
  }
  isClosing_ = true;
  done(QDialog::Rejected);
}

void QelSetUpDonglesView::finish() {
  isClosing_ = true;
  done(QDialog::Accepted);
}

void QelSetUpDonglesView::writeSerials() {
  if (!admin_) return;
  isWritingSerials_ = true;
  serialError_.reset();
  needsReplug_ = false;
  QPointer<QelSetUpDonglesView> guarded(this);
  admin_->fixSerials([guarded](std::variant<QelReceiverAdmin::SerialWritten, QelReceiverAdminError> result) {
    if (!guarded) return;
    if (const auto* error = std::get_if<QelReceiverAdminError>(&result))
      guarded->serialError_ = error->localizedDescription();
    else guarded->needsReplug_ = std::get<QelReceiverAdmin::SerialWritten>(result).replug;
    guarded->isWritingSerials_ = false;
    guarded->rebuild();
  });
  rebuild();
}

void QelSetUpDonglesView::restartReceiver() {
  if (!admin_) return;
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"what", QelJsonValue::string("receiver")});
  // What the box answers changes nothing here.
  admin_->request("restart", std::move(arguments), QelReceiverAdmin::kRequestWait, [](QelReceiverAdmin::Reply) {});
}

void QelSetUpDonglesView::setJob(std::optional<QelDongleRole> role, const std::string& key) {
  if (!setup_) return;
  setup_->setJob(role, key);
  QMetaObject::invokeMethod(this, &QelSetUpDonglesView::rebuild, Qt::QueuedConnection);
}

std::string QelSetUpDonglesView::settingValue(const std::string& key) const {
  if (setup_) {
    const auto found = setup_->settings.find(key);
    if (found != setup_->settings.end()) return found->second;
  }
  if (const auto* state = this->state()) {
    const auto found = state->settings.find(key);
    if (found != state->settings.end()) return found->second;
  }
  return {};
}

void QelSetUpDonglesView::setSetting(const std::string& key, const std::string& value) {
  if (!setup_) return;
  setup_->settings[key] = value;
  QMetaObject::invokeMethod(this, &QelSetUpDonglesView::rebuild, Qt::QueuedConnection);
}

namespace {

std::vector<QelReceiverAdminState::ChoiceRow> datalinkRegions(const QelReceiverAdminState& state) {
  std::vector<QelReceiverAdminState::ChoiceRow> regions;
  for (const auto& row : state.choices.datalink)
    if (row.size() >= 3) regions.push_back(row);
  return regions;
}

}  // namespace

std::string QelSetUpDonglesView::datalinkSelection() const {
  const auto* state = this->state();
  if (!state) return "current";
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

void QelSetUpDonglesView::chooseDatalinkRegion(const std::string& name) {
  const auto* state = this->state();
  if (!setup_ || !state) return;
  if (name == "current") {
    // The receiver's own values come back, also after a region was chosen.
    for (const char* key : {"ACARS_FREQUENCIES", "VDL2_FREQUENCIES"}) {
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

void QelSetUpDonglesView::useThisMacsLocation() {
  if (!setup_ || !world_ || !world_->myLocation()) return;
  setup_->setLocation(world_->myLocation()->latitude, world_->myLocation()->longitude);
  QMetaObject::invokeMethod(this, &QelSetUpDonglesView::rebuild, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Dismissal

void QelSetUpDonglesView::reject() {
  // Escape and the window's close box; the guide's own Cancel and Done pass through.
  if (!isClosing_ && !mayDismiss()) return;
  QDialog::reject();
}

void QelSetUpDonglesView::closeEvent(QCloseEvent* event) {
  if (!isClosing_ && !mayDismiss()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void QelSetUpDonglesView::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, &QelSetUpDonglesView::rebuild, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void QelSetUpDonglesView::rebuild() {
  titleLabel_->setText(qs(title()));
  setWindowTitle(qs(title()));
  backButton_->setVisible(showsBack());
  cancelButton_->setVisible(showsCancel());
  cancelButton_->setEnabled(isCancelEnabled());

  QVBoxLayout* blocks = nullptr;
  QWidget* content = QelPageColumn::makeContent(22, &blocks);
  if (const auto counter = stepCountText()) {
    QString upper = qs(*counter).toUpper();
    auto* label = new QelSettingsText(upper, QelSettingsFonts::sectionTitle(), QelSettingsText::Tone::secondary);
    label->setObjectName(QStringLiteral("stepCounter"));
    label->setLetterSpacing(0.6);
    label->setContentsMargins(6, 0, 6, 0);
    blocks->addWidget(label);
    blocks->addSpacing(-12);
  }
  listeningCard_ = nullptr;
  if (const auto* state = this->state()) {
    blocks->addWidget(body(*state));
  } else {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("waitingLine"));
    auto* row = paddedRow(line, 10);
    row->addWidget(spinner(), 0, Qt::AlignVCenter);
    auto* label = text(waitingText(), QelSettingsFonts::body(), QelSettingsText::Tone::secondary);
    label->setObjectName(QStringLiteral("waitingText"));
    row->addWidget(label, 1);
    blocks->addWidget(line);
  }
  column_->setContent(content);
  if (listenTask_ || (admin_ && admin_->listening())) listeningTimer_->start();
  else listeningTimer_->stop();
  rebuildFooter();
}

void QelSetUpDonglesView::refreshListeningCard() {
  if (!admin_ || !admin_->listening() || step_ != Step::listen) {
    listeningTimer_->stop();
    return;
  }
  rebuild();
}

double QelSetUpDonglesView::elapsed(const QelReceiverListening& listening) const {
  if (!admin_) return 0;
  return std::chrono::duration<double>(admin_->clock()->monotonicNow() - listening.started).count();
}

void QelSetUpDonglesView::rebuildFooter() {
  auto* layout = footer_->layout();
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
    connect(button, &QAbstractButton::clicked, this, primary->action);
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
    connect(button, &QToolButton::clicked, this, secondary->second);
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
  row->addWidget(content, 1000);
  row->addStretch(1);
  layout->addWidget(centred);
  footer_->setVisible(any);
}
