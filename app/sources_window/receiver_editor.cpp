/*
 * Runs a form sheet that works on one draft of a receiver, taken from an existing receiver or
 * begun afresh. Controls write what the user does into draft_ and call changed(), and callbacks
 * given to keepUpdated() carry the draft back into the widgets. Port texts that cannot be read
 * stay out of the draft and are noted in untakenPorts_, which blocks saving as the draft's own
 * problems do. A second page in the stack picks a Bluetooth device, and a browser offers receivers
 * found on the network while one is being added. save() hands over a finished copy of the draft
 * once, then accepts the sheet.
 */
#include "app/sources_window/receiver_editor.h"

#include <QtCore/QLocale>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/sources_window/ble_device_list_view.h"
#include "app/sources_window/form_rows.h"
#include "common/text.h"
#include "ui/controls/feed_badge.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/group_box.h"
#include "ui/controls/icon_tile.h"
#include "ui/controls/opening_size.h"
#include "ui/controls/page_column.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/row_button_style.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/switch_toggle.h"
#include "ui/controls/symbol_view.h"
#include "ui/theme/theme.h"

namespace receiver_editor_detail {

// The size is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// No receiver, or the placeholder: the sheet adds one.
bool adds(const std::optional<QelReceiver>& receiver) { return !receiver || receiver->isPlaceholder(); }

// Leaves out digit grouping, so 30005 shows as "30005" and not as "30,005". typedPort() rejects
// group separators, so a grouped text put into a field could not be read back.
QString portText(int64_t port) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(qlonglong(port));
}

// A typed port: a whole number in the user's locale, without digit grouping ("30.005" is no port
// under a German locale, and no port anywhere else either).
std::optional<int64_t> typedPort(const QString& text) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  bool ok = false;
  // Empty text or letters give nothing. Range is not looked at here: "70000" comes back as 70000,
  // and the check beside the port field is what reports it.
  const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
  return ok ? std::optional<int64_t>(value) : std::nullopt;
}

}  // namespace receiver_editor_detail

// A placeholder is dropped here and treated like no receiver at all, so isAdding() and the initial
// draft go together. The base class is initialised first and reads `receiver` before receiver_
// moves from it; keep that order. Parts of the environment left unset fall back to the shared
// bridges and the standard browser factory.
QelReceiverEditor::QelReceiverEditor(std::optional<QelReceiver> receiver, OnSave onSave, Environment environment,
                                     QWidget* parent)
    : QelFormSheet(receiver_editor_detail::adds(receiver) ? tr("Add Receiver") : tr("Edit Receiver"),
                   QStringLiteral("receiverEditor"), receiver_editor_detail::adds(receiver), parent),
      receiver_(receiver_editor_detail::adds(receiver) ? std::nullopt : std::move(receiver)),
      onSave_(std::move(onSave)),
      bridges_(environment.bridges ? environment.bridges : &QelReceiverBridges::shared()),
      browser_((environment.browsers ? environment.browsers : QelReceiverBrowser::standardFactory())()),
      stack_(new QStackedWidget(this)),
      explorer_(environment.explorer),
      deviceList_(new QWidget) {
  // The draft has to be filled before the rebuild() below, because the sections read it as they
  // are built. The lambda uses bridges_ to find the name that belongs to a device id, so bridges_
  // must be set by then.
  draft_ = receiver_ ? QelReceiverDraft::of(*receiver_, [this](const QelUuid& id) { return bridges_->deviceName(id); })
                     : QelReceiverDraft::initial();

  // The device list: a page of its own in the sheet, with a way back.
  auto* listColumn = new QVBoxLayout(deviceList_);
  listColumn->setContentsMargins(0, 0, 0, 0);
  auto* back = new QPushButton(QStringLiteral("\u2039 ") + tr("Back"), deviceList_);
  back->setObjectName(QStringLiteral("back"));
  back->setFlat(true);
  connect(back, &QPushButton::clicked, this, &QelReceiverEditor::closeDeviceList);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(12, 0, 12, 0);
  top->addWidget(back);
  top->addStretch(1);
  listColumn->addLayout(top);
  // Kept so that showDeviceList() can add its picker below the Back button each time it opens.
  deviceListColumn_ = listColumn;

  // The form goes in first because a stacked widget shows the first page it is given; the device
  // list then waits until showDeviceList() switches to it.
  stack_->addWidget(form());
  stack_->addWidget(deviceList_);
  // The form's focus ring runs round it inside the stack, on the sheet's background.
  stack_->setContentsMargins(QelFocusRing::kOutset, QelFocusRing::kOutset, QelFocusRing::kOutset, QelFocusRing::kOutset);
  setBody(stack_);

  // Both signals ask for a whole rebuild, since the rows under "On Your Network" are made from the
  // browser's list and its unavailable text. Updating existing widgets could not add a row for a
  // new receiver or take one away.
  connect(browser_.get(), &QelReceiverBrowser::receiversChanged, this, [this] { rebuild(); });
  connect(browser_.get(), &QelReceiverBrowser::unavailableChanged, this, [this] { rebuild(); });
  rebuild();
  resize(qelOpeningSize(*this, QSize(500, 640)));
}

// Repeats what hideEvent() does, because a sheet destroyed while it is still visible does not
// reach that override: when QWidget's destructor hides the widget, this part of the object is
// already gone.
QelReceiverEditor::~QelReceiverEditor() {
  browser_->cancel();
  bridges_->stopScan();
}

// The counterpart of hideEvent(): each show of a sheet that adds a receiver starts the browser
// again after the last hide cancelled it.
void QelReceiverEditor::showEvent(QShowEvent* event) {
  QelFormSheet::showEvent(event);
  // Only a new receiver is looked for on the network, for as long as the sheet is up.
  if (isAdding()) browser_->start();
}

bool QelReceiverEditor::event(QEvent* event) {
  const bool handled = QelFormSheet::event(event);
  // A new receiver starts with its host: the caret waits there as the sheet comes up, and again
  // whenever the sheet is activated while no host is typed and no field has the focus (the
  // window's activation may have put the focus on the first button it found).
  // Queued: the activation hands out the focus after its event.
  const QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::WindowActivate) && isAdding())
    QMetaObject::invokeMethod(this, [this] {
      // Draft and focus are looked at when the queued call runs, not when it is posted, so a host
      // typed or a line edit focused in the meantime is left alone.
      if (!draft_.host.empty() || qobject_cast<QLineEdit*>(focusWidget())) return;
      // With Bluetooth chosen the form has no host row, so the lookup may find nothing and the
      // focus stays where it is.
      if (auto* host = findChild<QLineEdit*>(QStringLiteral("Host"))) host->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
  return handled;
}

// Does not ask isAdding(), and the destructor makes the same two calls again, so cancel() and
// stopScan() have to accept being called when nothing is running.
void QelReceiverEditor::hideEvent(QHideEvent* event) {
  browser_->cancel();
  bridges_->stopScan();
  QelFormSheet::hideEvent(event);
}

// A feed the draft does not hold reads as its default entry and is not inserted, so callers get a
// value for any feed without changing the draft.
QelReceiverDraft::Entry QelReceiverEditor::feedEntry(QelFeed feed) const {
  const auto found = draft_.feeds.find(feed);
  return found != draft_.feeds.end() ? found->second : QelReceiverDraft::defaultEntry(feed);
}

void QelReceiverEditor::setFeedEntry(QelFeed feed, QelReceiverDraft::Entry entry) {
  // Adds the feed if the draft lacked it: an entry that was only a default so far becomes part of
  // the draft with its first change.
  draft_.feeds[feed] = entry;
  changed();
}

// Counts only feeds that are on. With two feeds on and both ports moved, plus a third moved but
// switched off, the summary reads "2 changed".
QString QelReceiverEditor::portsSummary(const QelReceiverDraft& draft) {
  int changedPorts = 0;
  for (const QelFeed feed : kQelFeedAllCases) {
    const auto entry = draft.feeds.find(feed);
    if (entry != draft.feeds.end() && entry->second.isOn &&
        entry->second.port != QelReceiverDraft::standardPort(feed))
      ++changedPorts;
  }
  if (changedPorts == 0) return tr("Standard");
  if (changedPorts == 1) return tr("1 changed");
  return tr("%1 changed").arg(changedPorts);
}

// The kind of connection can be chosen only while adding; for an existing receiver the call does
// nothing. Only the flag changes, so a host typed before a switch to Bluetooth is still in the
// draft after switching back.
void QelReceiverEditor::setBluetooth(bool isBluetooth) {
  if (!isAdding() || draft_.isBluetooth == isBluetooth) return;
  draft_.isBluetooth = isBluetooth;
  changed();
}

// Whether the ports are unfolded belongs to the sheet and not to the draft, yet it goes through
// changed() too, because port rows appear or go with it and shape() reflects it.
void QelReceiverEditor::setShowsPorts(bool shows) {
  if (showsPorts_ == shows) return;
  showsPorts_ = shows;
  changed();
}

// The device's name becomes the receiver's name only if that is still empty. Choosing "Shed" and
// then "Roof" therefore moves the device to "Roof" and leaves the name at "Shed".
void QelReceiverEditor::chooseDevice(const QelReceiverBridges::Device& device) {
  draft_.peripheralId = device.id;
  draft_.peripheralName = device.name;
  if (draft_.name.empty()) draft_.name = device.name;
  closeDeviceList();
  changed();
}

// Runs when a found receiver is clicked. Its host replaces whatever was typed, while a name
// already there stays. An announced port for a feed the draft does not hold is passed over.
void QelReceiverEditor::fill(const QelReceiverBrowser::Receiver& found) {
  draft_.host = found.host;
  if (draft_.name.empty()) draft_.name = found.name;
  // Announced ports move the feeds' ports; whether a feed is on stays the user's choice.
  for (const auto& [feed, port] : found.ports)
    if (auto entry = draft_.feeds.find(feed); entry != draft_.feeds.end()) entry->second.port = port;
  // Holds an admin port only if it differs from the default. A default port and no announced port
  // both clear the field, so a port from an earlier pick does not stay behind.
  draft_.adminPort = found.adminPort && *found.adminPort != QelNetworkConfig::kDefaultAdminPort
                         ? found.adminPort
                         : std::nullopt;
  changed();
}

// Joins two sources, because a text that is no port never reaches the draft. If a field holding
// 30005 is changed to "3000x", the draft still has a valid 30005, and only untakenPorts_ knows
// that something is wrong.
std::vector<std::string> QelReceiverEditor::problems() const {
  std::vector<std::string> problems = draft_.portProblems();
  for (const QelFeed feed : untakenPorts_) problems.push_back(untakenPortText(feed).toStdString());
  return problems;
}

QString QelReceiverEditor::untakenPortText(QelFeed feed) const {
  using namespace receiver_editor_detail;
  return tr("Enter the %1 port as a whole number; until then it stays %2.")
      .arg(qs(qelFeedTitle(feed)), portText(feedEntry(feed).port));
}

std::vector<std::string> QelReceiverEditor::unshownProblems() const {
  // With the ports shown, each port says its own problem.
  return showsPorts_ ? std::vector<std::string>() : problems();
}

// Goes by the full list of problems, not by the unshown ones. Unfolding the ports changes where a
// problem is told, not whether it blocks saving.
bool QelReceiverEditor::canSave() const { return draft_.canSave() && problems().empty(); }

bool QelReceiverEditor::canConfirm() const { return canSave(); }

std::vector<std::string> QelReceiverEditor::shownProblems() const { return unshownProblems(); }

void QelReceiverEditor::save() {
  if (saved_ || !canSave()) return;
  // Set before the callback runs, so a second call, even one made from within onSave_, returns at
  // once and the receiver is handed over only once.
  saved_ = true;
  // The fallback name goes into a copy, so it does not appear in the form's name field while the
  // sheet is closing.
  QelReceiverDraft finished = draft_;
  // A name of nothing but spaces and tabs counts as empty. A network receiver with the host "shed"
  // is then saved as "shed"; a Bluetooth one takes its device's name, or "Bluetooth Receiver" if
  // there is none.
  if (qelTrimSpacesAndTabs(finished.name).empty()) {
    // A bridge that advertises no name has none to give.
    if (finished.isBluetooth)
      finished.name = finished.peripheralName && !finished.peripheralName->empty() ? *finished.peripheralName
                                                                                  : "Bluetooth Receiver";
    else finished.name = finished.host;  // as typed
  }
  if (onSave_) onSave_(finished);
  accept();
}

void QelReceiverEditor::showDeviceList() {
  // A new picker each time: the other devices start folded and the mark follows the draft.
  if (deviceListView_) {
    // Hidden at once so that the old picker does not share the column with the new one.
    // deleteLater() then removes it from the event loop, which is safe even if one of its own
    // callbacks is still on the stack.
    deviceListView_->hide();
    deviceListView_->deleteLater();
  }
  // The callbacks hold a bare `this`. That works because the picker is a child of deviceList_,
  // which sits in this sheet's stack and so does not outlive the sheet.
  deviceListView_ = new QelBleDeviceListView(
      draft_.peripheralId,
      [this](const QelBleDeviceListView::Device& device) {
        chooseDevice({device.id, device.name, QelBleDeviceListView::isReceiver(device)});
      },
      [this] { closeDeviceList(); }, explorer_, deviceList_);
  deviceListColumn_->addWidget(deviceListView_, 1);
  stack_->setCurrentWidget(deviceList_);
}

// Only switches the page and leaves the picker alive, so the picker's own callbacks can call this
// and return into it. The next showDeviceList() replaces it.
void QelReceiverEditor::closeDeviceList() { stack_->setCurrentWidget(form()); }

bool QelReceiverEditor::isShowingDeviceList() const { return stack_->currentWidget() == deviceList_; }

// ---------------------------------------------------------------------------------------------

std::string QelReceiverEditor::shape() const {
  // With a network receiver, folded ports and only the first feed on, the text begins "N-1" and
  // goes on with a 0 for each further feed. Host, name and port numbers are left out, so typing
  // does not alter it. A new choice that adds or removes rows needs a place here.
  std::string shape = draft_.isBluetooth ? "B" : "N";
  shape += showsPorts_ ? "P" : "-";
  for (const QelFeed feed : kQelFeedAllCases) shape += feedEntry(feed).isOn ? '1' : '0';
  return shape;
}

void QelReceiverEditor::addSections(QVBoxLayout& column) {
  column.addWidget(receiverSection());
  if (isAdding() && !draft_.isBluetooth) column.addWidget(networkSection());
  column.addWidget(feedsSection());
  // Null when no feed is on, so nothing is added. The call itself must still be made on each
  // build, because it also empties untakenPorts_.
  if (QWidget* ports = portsSection()) column.addWidget(ports);
  column.addWidget(historySection());
}

QWidget* QelReceiverEditor::receiverSection() {
  using namespace receiver_editor_detail;
  std::vector<QWidget*> rows;
  if (isAdding()) {
    // "Connect By": two segments, Network and Bluetooth.
    auto* segments = new QWidget;
    segments->setObjectName(QStringLiteral("Connect By"));
    segments->setAccessibleName(tr("Connect By"));
    auto* layout = new QHBoxLayout(segments);
    layout->setContentsMargins(QelForm::kHorizontalInset, 8, QelForm::kHorizontalInset, 8);
    layout->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the other without
    // code here.
    auto* group = new QButtonGroup(segments);
    // The chosen segment in the tint; the other plain.
    QColor amber = QelTheme::aircraftTint.resolved(palette());
    QColor wash = amber;
    wash.setAlphaF(0.18f);
    QColor line = QelSettingsFonts::primary(palette(), 0.15);
    // The border and the wash are translucent and are written with their alpha; the tint is
    // written without. The colours are fixed in the style sheet as it is built, so a later palette
    // change reaches the segments only when the section is built again.
    segments->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; padding: 4px 10px; background: transparent; }"
                       "QPushButton:checked { background: %2; color: %3; border-color: %3; font-weight: 600; }")
            .arg(line.name(QColor::HexArgb), wash.name(QColor::HexArgb), amber.name(QColor::HexRgb)));
    for (const bool bluetooth : {false, true}) {
      auto* segment = new QPushButton(bluetooth ? tr("Bluetooth") : tr("Network"), segments);
      segment->setObjectName(bluetooth ? QStringLiteral("Bluetooth") : QStringLiteral("Network"));
      segment->setCheckable(true);
      segment->setChecked(draft_.isBluetooth == bluetooth);
      segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      group->addButton(segment);
      layout->addWidget(segment, 1);
      // Listens to clicks and not to toggles, so the setChecked() above and the unchecking of the
      // other segment do not call setBluetooth(). A click on the segment already chosen is stopped
      // there.
      connect(segment, &QPushButton::clicked, this, [this, bluetooth] { setBluetooth(bluetooth); });
    }
    rows.push_back(segments);
  }
  if (!draft_.isBluetooth) {
    QLineEdit* host = QelForm::field(tr("Host"), QString::fromStdString(draft_.host), tr(kHostPrompt));
    connect(host, &QLineEdit::textChanged, this, [this](const QString& text) {
      draft_.host = text.toStdString();
      changed();
    });
    keepUpdated([this, host] {
      const QString value = QString::fromStdString(draft_.host);
      // While the user types, draft and field already agree, and returning here keeps the caret
      // from jumping to the end. When fill() has changed the host, the text is set with signals
      // blocked, so it does not come back through textChanged as another edit.
      if (host->text() == value) return;
      const QSignalBlocker blocker(host);
      host->setText(value);
    });
    rows.push_back(QelForm::row(tr("Host"), host, 1));
  } else {
    auto* device = new QelRowButton;
    device->setObjectName(QStringLiteral("Device"));
    device->setAccessibleName(tr("Device"));
    device->contentLayout()->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset,
                                                QelForm::kHorizontalInset, QelForm::kVerticalInset);
    device->addWidget(QelPlainLabel::make(tr("Device"), QelSettingsFonts::body(), device));
    device->contentLayout()->addStretch(1);
    auto* value = QelPlainLabel::make(QString(), QelSettingsFonts::body(), device);
    value->setObjectName(QStringLiteral("value"));
    device->addWidget(value);
    device->addWidget(new QelSymbolView("chevron.right", 12, std::nullopt, 0.35, 1.3, device));
    connect(device, &QAbstractButton::clicked, this, &QelReceiverEditor::showDeviceList);
    // Shows the device's name if the draft has one, "Selected" if only an id is known, and
    // "Choose…" if there is neither.
    keepUpdated([this, value] {
      QString text;
      if (draft_.peripheralName) text = QString::fromStdString(*draft_.peripheralName);
      else if (!draft_.peripheralId) text = tr("Choose\u2026");
      else text = tr("Selected");
      value->setText(text);
      // The colour follows the id, not the text: the tint invites a choice until a device is set,
      // then the value turns secondary.
      QPalette palette = value->palette();
      palette.setColor(QPalette::WindowText, draft_.peripheralId ? QelSettingsFonts::secondary(palette)
                                                                 : QelTheme::aircraftTint.resolved(palette));
      value->setPalette(palette);
    });
    rows.push_back(device);
  }
  QLineEdit* name = QelForm::field(tr("Name"), QString::fromStdString(draft_.name),
                                   draft_.isBluetooth ? tr("Bluetooth Receiver") : tr("My Receiver"));
  connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
    draft_.name = text.toStdString();
    changed();
  });
  // Brings in a name that chooseDevice() or fill() put into the draft, with the same guards as the
  // host field.
  keepUpdated([this, name] {
    const QString value = QString::fromStdString(draft_.name);
    if (name->text() == value) return;
    const QSignalBlocker blocker(name);
    name->setText(value);
  });
  rows.push_back(QelForm::row(tr("Name"), name, 1));
  const QString footer = draft_.isBluetooth ? tr("Bluetooth works without a network, within about 30 feet of the receiver.")
                                            : tr("The receiver's name or IP address on your network.");
  return QelForm::section(tr("Receiver"), footer, rows);
}

QWidget* QelReceiverEditor::networkSection() {
  using namespace receiver_editor_detail;
  std::vector<QWidget*> rows;
  // The browser's reason is shown only while the list is empty; receivers already found stay
  // listed even if it becomes unavailable.
  if (browser_->receivers().empty() && browser_->unavailable()) {
    auto* text = QelPlainLabel::make(QString::fromStdString(*browser_->unavailable()), QelSettingsFonts::body());
    text->setObjectName(QStringLiteral("browserUnavailable"));
    text->setWordWrap(true);
    text->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                             QelForm::kVerticalInset);
    QelPlainLabel::setSecondary(text);
    rows.push_back(text);
  } else if (browser_->receivers().empty()) {
    auto* looking = new QWidget;
    looking->setObjectName(QStringLiteral("looking"));
    auto* layout = new QHBoxLayout(looking);
    layout->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                               QelForm::kVerticalInset);
    layout->setSpacing(10);
    auto* spinner = new QProgressBar(looking);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator with no set end.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 6);
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    auto* text = QelPlainLabel::make(tr("Looking for Tolvane receivers\u2026"), QelSettingsFonts::body(), looking);
    QelPlainLabel::setSecondary(text);
    layout->addWidget(text, 1);
    rows.push_back(looking);
  }
  for (const auto& found : browser_->receivers()) {
    auto* button = new QelRowButton;
    button->setObjectName(QStringLiteral("found:") + QString::fromStdString(found.id));
    button->setAccessibleName(QString::fromStdString(found.name));
    button->contentLayout()->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset,
                                                QelForm::kHorizontalInset, QelForm::kVerticalInset);
    button->contentLayout()->setSpacing(12);
    button->addWidget(new QelIconTile("antenna.radiowaves.left.and.right",
                                      QelTheme::aircraftTint.resolved(palette()), 32, false, button));
    auto* texts = new QWidget(button);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(QelPlainLabel::make(QString::fromStdString(found.name), QelTheme::headlineFont(), texts));
    auto* host = QelPlainLabel::make(QString::fromStdString(found.host), QelSettingsFonts::caption(), texts);
    QelPlainLabel::setSecondary(host);
    column->addWidget(host);
    button->addWidget(texts, 1);
    auto* mark = new QelSymbolView("checkmark.circle.fill", 20, QelTheme::aircraftTint, 1.0, 1.3, button);
    mark->setObjectName(QStringLiteral("checkmark"));
    button->addWidget(mark);
    // The mark compares hosts, so typing a listed receiver's host marks its row as well, and
    // editing the host takes the mark away. Host and receiver are captured as copies, because the
    // browser's list can change while the row exists.
    keepUpdated([this, mark, host = found.host] { mark->setVisible(draft_.host == host); });
    connect(button, &QAbstractButton::clicked, this, [this, found] { fill(found); });
    rows.push_back(button);
  }
  auto* section = QelForm::section(tr("On Your Network"),
                                   tr("Receivers set up with the Tolvane installer appear here. Choose one, or type its "
                                      "address above."),
                                   rows);
  section->setObjectName(QStringLiteral("onYourNetwork"));
  return section;
}

QWidget* QelReceiverEditor::feedsSection() {
  using namespace receiver_editor_detail;
  std::vector<QWidget*> rows;
  for (const QelFeed feed : kQelFeedAllCases) {
    // Badge and switch take their state as the row is built and have no update callback; each
    // feed's state is a digit in shape().
    const QelReceiverDraft::Entry entry = feedEntry(feed);
    const QString title = qs(qelFeedTitle(feed));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("feed:") + qs(qelToString(feed)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(QelForm::kHorizontalInset, 9, QelForm::kHorizontalInset, 9);
    layout->setSpacing(12);
    layout->addWidget(new QelFeedBadge(feed, !entry.isOn, 32, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new QelSettingsText(title, QelTheme::headlineFont(), QelSettingsText::Tone::primary, row));
    texts->addWidget(new QelSettingsText(qs(qelFeedSubtitle(feed)), QelSettingsFonts::caption(),
                                         QelSettingsText::Tone::secondary, row));
    layout->addLayout(texts, 1);
    auto* toggle = QelForm::toggle(title, entry.isOn);
    toggle->setParent(row);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    connect(toggle, &QAbstractButton::toggled, this, [this, feed](bool on) {
      // Read anew when the switch moves. Writing back the entry captured at build time would undo
      // a port changed since then.
      QelReceiverDraft::Entry changedEntry = feedEntry(feed);
      changedEntry.isOn = on;
      setFeedEntry(feed, changedEntry);
    });
    rows.push_back(row);
  }
  const QString footer =
      draft_.isBluetooth
          ? tr("Switch on the feeds your receiver has a dongle and antenna for. UAT and FIS-B are heard only in the "
               "United States. FIS-B sends 1 to 4 kB a second all the time, which may be too much for Bluetooth "
               "alongside the others.")
          : tr("Switch on the feeds your receiver has a dongle and antenna for. UAT and FIS-B are heard only in the "
               "United States.");
  return QelForm::section(tr("Feeds"), footer, rows, 58);
}

QWidget* QelReceiverEditor::portsSection() {
  using namespace receiver_editor_detail;
  const bool anyOn = std::any_of(kQelFeedAllCases.begin(), kQelFeedAllCases.end(),
                                 [this](QelFeed feed) { return feedEntry(feed).isOn; });
  // The port fields are made anew, each showing the port it keeps.
  untakenPorts_.clear();
  // The clearing comes before this return: with no feed on there are no port fields left, and a
  // text noted from one of them would otherwise go on blocking the save.
  if (!anyOn) return nullptr;
  std::vector<QWidget*> rows;
  auto* disclosure = new QelRowButton;
  disclosure->setObjectName(QStringLiteral("Ports"));
  disclosure->setAccessibleName(tr("Ports"));
  disclosure->contentLayout()->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset,
                                                  QelForm::kHorizontalInset, QelForm::kVerticalInset);
  disclosure->addWidget(QelPlainLabel::make(tr("Ports"), QelSettingsFonts::body(), disclosure));
  disclosure->contentLayout()->addStretch(1);
  auto* summary = QelPlainLabel::make(QString(), QelSettingsFonts::body(), disclosure);
  summary->setObjectName(QStringLiteral("summary"));
  QelPlainLabel::setSecondary(summary);
  disclosure->addWidget(summary);
  auto* chevron = new QelSymbolView("chevron.right", 12, std::nullopt, 0.35, 1.3, disclosure);
  if (showsPorts_) chevron->setVisible(false);
  disclosure->addWidget(chevron);
  connect(disclosure, &QAbstractButton::clicked, this, [this] { setShowsPorts(!showsPorts_); });
  keepUpdated([this, summary] { summary->setText(portsSummary(draft_)); });
  rows.push_back(disclosure);
  if (showsPorts_) {
    for (const QelFeed feed : kQelFeedAllCases) {
      // Goes by the draft's own entries, as portsSummary() does, so a feed that is off or not in
      // the draft gets no port row.
      const auto entry = draft_.feeds.find(feed);
      if (entry == draft_.feeds.end() || !entry->second.isOn) continue;
      QLineEdit* port = QelForm::field(qs(qelFeedTitle(feed)), portText(entry->second.port), QString());
      port->setObjectName(QStringLiteral("port:") + qs(qelToString(feed)));
      port->setAccessibleName(tr("Port"));
      port->setFont(QelTheme::subheadlineDigitsFont());
      // A text that is no whole number leaves the port as it was, and keeps Add or Save off while
      // it is there (the user sees a text, not the port that stays); leaving the field shows the
      // port again.
      connect(port, &QLineEdit::textChanged, this, [this, feed](const QString& text) {
        // "3000x" gives nothing: the feed is noted and the draft stays as it was, so refresh() is
        // enough. "30006" clears the note and is stored. A whole number out of range is stored
        // too, and the draft then reports it.
        const auto value = typedPort(text);
        if (!value) {
          untakenPorts_.insert(feed);
          refresh();  // the field says it is not taken
          return;
        }
        untakenPorts_.erase(feed);
        QelReceiverDraft::Entry changedEntry = feedEntry(feed);
        changedEntry.port = *value;
        draft_.feeds[feed] = changedEntry;
        changed();
      });
      connect(port, &QLineEdit::editingFinished, this, [this, port, feed] {
        // Return (the field keeps its focus) leaves the text as typed: put back here, the port it
        // keeps would be saved by the same key press, through the sheet's default button.
        if (port->hasFocus()) return;
        // Once the focus has gone, the unread text is given up. A field left at "abc" with 30005
        // in the draft shows 30005 again, and its problem goes with the note.
        untakenPorts_.erase(feed);
        {
          // Without the blocker, setText() would run the handler above and count as a new edit.
          const QSignalBlocker blocker(port);
          port->setText(portText(feedEntry(feed).port));
        }
        refresh();
      });
      // A port out of range, or a text that is no port, is marked, and says why, where it is typed.
      const QelForm::CheckedField checked = QelForm::checkedField(
          QelForm::row(qs(qelFeedTitle(feed)), port, 1), port, QStringLiteral("portProblem:") + qs(qelToString(feed)));
      // The unread text is checked first, because the port kept behind it may well be in range and
      // would show no problem.
      keepUpdated([this, feed, checked] {
        if (untakenPorts_.contains(feed))
          checked.show(untakenPortText(feed));
        else
          checked.show(QelReceiverDraft::isPortInRange(feedEntry(feed).port)
                           ? std::nullopt
                           : std::optional(QString::fromStdString(QelReceiverDraft::portProblem(feed))));
      });
      rows.push_back(checked.row);
    }
  }
  return QelForm::section(std::nullopt,
                          tr("The Tolvane receiver serves each feed on its standard port. Change one only if yours "
                             "serves it somewhere else."),
                          rows);
}

QWidget* QelReceiverEditor::historySection() {
  auto* toggle = QelForm::toggle(tr("Record in History"), draft_.recordsHistory);
  auto* section = QelForm::section(std::nullopt, QString(), {QelForm::row(tr("Record in History"), toggle)});
  section->setObjectName(QStringLiteral("historySection"));
  connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
    draft_.recordsHistory = on;
    changed();
  });
  // The footer describes the state chosen, so it is rewritten together with the switch. This
  // choice is not part of shape(), which makes the callback the way it reaches the section.
  keepUpdated([this, toggle, section] {
    toggle->setOn(draft_.recordsHistory);
    section->footerText()->setText(
        draft_.recordsHistory ? tr("What this receiver hears is kept in History for as long as History keeps things.")
                              : tr("What this receiver hears isn't kept in History. Tolvane still keeps its last "
                                   "six hours, so the map can show its traffic when it opens."));
  });
  return section;
}
