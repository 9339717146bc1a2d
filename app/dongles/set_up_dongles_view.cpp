/*
 * Draws the sheet from scratch whenever the administration client, the world or one of the parts
 * reports a change, and decides when it may close. A rebuild takes the title, buttons and step
 * from navigation_, asks the part in charge of that step for its widget and puts it in column_.
 * The parts share environment_, whose callbacks lead back to rebuild, rebuildSoon and finish.
 * Closing ends in leaving, through QDialog's finished signal or, failing that, the destructor.
 */
#include "app/dongles/set_up_dongles_view.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/dongles/dongle_widgets.h"
#include "ui/controls/page_column.h"
#include "ui/controls/receiver_admin_hold.h"
#include "ui/controls/settings_fonts.h"
#include "world/world.h"

using namespace qel_dongles;
using Step = QelSetUpDonglesView::Step;

// environment_ is filled with the addresses of parts that are not built yet, so they may be stored
// there but not used. The parts follow in the order the class declares them. The first step is
// read from environment_.mode, because the mode parameter has been moved from by then: the setUp
// kind starts at dongles, any other at listen.
QelSetUpDonglesView::QelSetUpDonglesView(std::string receiverId, QelReceiverAdmin& admin, QelSetUpDonglesMode mode,
                                         QelWorld& world, QWidget* parent)
    : QDialog(parent),
      environment_{this,
                   &admin,
                   &world,
                   std::move(receiverId),
                   std::move(mode),
                   [this] { rebuild(); },
                   [this] { rebuildSoon(); },
                   [this] { finish(); },
                   &navigation_,
                   &serials_,
                   &listening_,
                   &proposal_,
                   &applying_},
      titleLabel_(new QLabel(this)),
      column_(new QelPageColumn(this)),
      navigation_(environment_,
                  environment_.mode.kind == QelSetUpDonglesMode::Kind::setUp ? Step::dongles : Step::listen),
      serials_(environment_),
      listening_(environment_),
      proposal_(environment_),
      applying_(environment_) {
  setObjectName(QStringLiteral("setUpDongles"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(480, 560);
  resize(540, 660);
  QPalette tinted = palette();
  tinted.setColor(QPalette::Highlight, kAmber.resolved(tinted));
  // This sends a palette change to changeEvent before the buttons below exist. It works because
  // changeEvent only queues the rebuild; run at once, it would use backButton_ before it is set.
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
  connect(back, &QToolButton::clicked, this, [this] { navigation_.goBack(); });
  backButton_ = back;
  auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), bar);
  cancelButton->setObjectName(QStringLiteral("cancel"));
  // Push buttons in a QDialog are auto-default, so without this the Return key could press Cancel.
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
  layout->addWidget(navigation_.footer());

  for (auto signal : {&QelReceiverAdmin::connectionChanged, &QelReceiverAdmin::accessChanged,
                      &QelReceiverAdmin::receiverChanged})
    connect(&admin, signal, this, &QelSetUpDonglesView::rebuild);
  connect(&world, &QelWorld::networkConfigsChanged, this, &QelSetUpDonglesView::rebuild);
  connect(&world, &QelWorld::myLocationChanged, this, &QelSetUpDonglesView::rebuild);
  // However the sheet goes, a survey it waits for is asked to stop.
  connect(this, &QDialog::finished, this, &QelSetUpDonglesView::leaving);
  holdingReceiverAdmin(this, &admin);
  // The first drawing waits for the buttons, column_ and the footer, as rebuild touches them all.
  rebuild();
}

// The body runs before the members are destroyed, so listening_ can still be used here.
QelSetUpDonglesView::~QelSetUpDonglesView() {
  // Also when the sheet goes with the view that showed it.
  if (!hasLeft_) leaving();
}

// hasLeft_ keeps the destructor from asking again once finished has been handled. After Cancel the
// request has already gone out from cancel, and this repeats it.
void QelSetUpDonglesView::leaving() {
  hasLeft_ = true;
  listening_.stopSurveyWaitedFor();
}

std::optional<QelReceiver> QelSetUpDonglesView::receiver() const { return environment_.receiver(); }
std::string QelSetUpDonglesView::receiverName() const { return environment_.receiverName(); }
bool QelSetUpDonglesView::canChange() const { return environment_.canChange(); }

// A client that no longer exists counts as not connected, so the text falls back to reconnecting.
std::string QelSetUpDonglesView::waitingText() const {
  const auto& admin = environment_.admin;
  if (admin && admin->connection().isReady()) return "Asking " + receiverName() + " about its dongles\u2026";
  return "Reconnecting to " + receiverName() + "\u2026";
}

// Consulted only while isClosing_ is unset, so cancel gets past it even when a survey is still
// being stopped.
bool QelSetUpDonglesView::mayDismiss() const {
  return !listening_.isListeningTaskHeld() && !applying_.isApplying() && !serials_.isWritingSerials();
}

void QelSetUpDonglesView::cancel() {
  if (!navigation_.isCancelEnabled()) return;
  listening_.stopSurveyWaitedFor();
  // Raised before done, because closing can send the dialog a close event, and closeEvent would
  // refuse it while the survey is still held.
  isClosing_ = true;
  done(QDialog::Rejected);
}

void QelSetUpDonglesView::finish() {
  isClosing_ = true;
  done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------
// Dismissal

void QelSetUpDonglesView::reject() {
  // Escape and the window's close box; the guide's own Cancel and Done pass through.
  if (!isClosing_ && !mayDismiss()) return;
  // The base class ends in done, which emits finished and so runs leaving.
  QDialog::reject();
}

void QelSetUpDonglesView::closeEvent(QCloseEvent* event) {
  if (!isClosing_ && !mayDismiss()) {
    // A close event starts out accepted, so returning without this would let the window close.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void QelSetUpDonglesView::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Queued, so the content is not replaced while Qt is still delivering the palette change.
  if (event->type() == QEvent::PaletteChange) rebuildSoon();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void QelSetUpDonglesView::rebuild() {
  // Nothing is patched in place: whatever must survive a redraw has to live in the parts, not in
  // the widgets they hand over.
  titleLabel_->setText(qs(navigation_.title()));
  setWindowTitle(qs(navigation_.title()));
  backButton_->setVisible(navigation_.showsBack());
  cancelButton_->setVisible(navigation_.showsCancel());
  cancelButton_->setEnabled(navigation_.isCancelEnabled());

  QVBoxLayout* blocks = nullptr;
  QWidget* content = QelPageColumn::makeContent(22, &blocks);
  if (const auto counter = navigation_.stepCountText()) {
    QString upper = qs(*counter).toUpper();
    auto* label = new QelSettingsText(upper, QelSettingsFonts::sectionTitle(), QelSettingsText::Tone::secondary);
    label->setObjectName(QStringLiteral("stepCounter"));
    label->setLetterSpacing(0.6);
    label->setContentsMargins(6, 0, 6, 0);
    blocks->addWidget(label);
    blocks->addSpacing(-12);
  }
  if (const auto* state = environment_.state()) {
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
  // The listening part and the footer are brought up to date on every rebuild, also when only the
  // waiting line was drawn.
  listening_.keepCardCurrent();
  navigation_.rebuildFooter();
}

// Each call posts its own rebuild, so two requests give two drawings. Qt drops a posted call if
// the sheet is destroyed first.
void QelSetUpDonglesView::rebuildSoon() {
  QMetaObject::invokeMethod(this, &QelSetUpDonglesView::rebuild, Qt::QueuedConnection);
}

QWidget* QelSetUpDonglesView::body(const QelReceiverAdminState& state) {
  switch (navigation_.step()) {
    case Step::dongles: return serials_.donglesStep(state);
    case Step::listen: return listening_.listenStep(state);
    // The one step that joins two parts: the proposal is given what listening found.
    case Step::jobs: return proposal_.jobsStep(state, listening_.listenResult());
    case Step::settings: return proposal_.settingsStep(state);
    case Step::done: return applying_.doneStep();
  }
  // Reached only by a value outside the enum; the caller adds the result to a layout and needs a
  // widget.
  return new QWidget;
}

