/*
 * Turns the devices the explorer has heard into a page of two sections and rebuilds the whole page
 * whenever they change. rebuild() takes the list from visibleDevices(), already filtered and
 * sorted, splits it with isReceiver(), and makes a button of each device to show through
 * deviceRow(). The one state that changes between rebuilds is showsAllDevices_, which a click on
 * the reveal row sets. A click on a device passes it to onSelect_ and then calls dismiss_.
 */
#include "app/sources_window/ble_device_list_view.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/sources_window/form_rows.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"
#include "model/bluetooth_peripheral.h"
#include "ui/controls/group_box.h"
#include "ui/controls/page_column.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/row_button_style.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/symbol_view.h"
#include "ui/theme/theme.h"

namespace ble_device_list_detail {

// Four rising bars, as many filled in the accent colour as the level says, the rest faint.
class SignalBars final : public QWidget {
 public:
  SignalBars(double level, QWidget* parent) : QWidget(parent), level_(level) {
    setFixedSize(24, 16);
    // Clicks on the bars have to reach the row button beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor filled = QelTheme::aircraftTint.resolved(palette());
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.18f);
    constexpr int bars = 4;
    const double barWidth = 3.5, gap = 1.8, bottom = height() - 1.0;
    // Four bars and three gaps take 4 * 3.5 + 3 * 1.8 = 19.4 of the 24 pixels, so the first bar
    // starts at 2.3. Heights run 4, 7.3, 10.6 and 13.9; with the bottom at 15 the tallest still
    // fits the 16 pixels.
    const double left = (width() - (bars * barWidth + (bars - 1) * gap)) / 2;
    for (int bar = 0; bar < bars; ++bar) {
      const double barHeight = 4.0 + bar * 3.3;
      const QRectF rect(left + bar * (barWidth + gap), bottom - barHeight, barWidth, barHeight);
      // 0.25 fills one bar, 1 all four; the lowest level leaves them all faint.
      const bool lit = level_ >= (bar + 1) * 0.25 - 1e-9;
      painter.setPen(Qt::NoPen);
      painter.setBrush(lit ? filled : faint);
      painter.drawRoundedRect(rect, 1.0, 1.0);
    }
  }

 private:
  double level_;
};

}  // namespace ble_device_list_detail

// The explorer isn't owned and has to outlive the picker. The rebuild() at the end shows devices
// already heard without waiting for the next change.
QelBleDeviceListView::QelBleDeviceListView(std::optional<QelUuid> selectedId, OnSelect onSelect,
                                           std::function<void()> dismiss, QelBleExplorer* explorer, QWidget* parent)
    : QWidget(parent),
      selectedId_(selectedId),
      onSelect_(std::move(onSelect)),
      dismiss_(std::move(dismiss)),
      explorer_(explorer ? explorer : &QelBleExplorer::shared()),
      column_(new QelPageColumn(this)) {
  setObjectName(QStringLiteral("deviceList"));
  setWindowTitle(tr("Choose Receiver"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(column_);
  connect(explorer_, &QelBleExplorer::discoveredDevicesChanged, this, &QelBleDeviceListView::rebuild);
  rebuild();
}

// A device that doesn't say whether it can be connected compares unequal to false and stays in.
// The stable sort keeps equal strengths in the order given: -70, -50, -70 becomes -50 and then the
// two -70 in their first order, so equal rows don't trade places between rebuilds.
std::vector<QelBleDeviceListView::Device> QelBleDeviceListView::visibleDevices(const std::vector<Device>& discovered) {
  std::vector<Device> visible;
  std::copy_if(discovered.begin(), discovered.end(), std::back_inserter(visible),
               [](const Device& device) { return device.isConnectable != false; });
  std::stable_sort(visible.begin(), visible.end(), [](const Device& a, const Device& b) { return a.rssi > b.rssi; });
  return visible;
}

// Either sign is enough. The name is the fallback for a device whose service list lacks the
// bridge, and case doesn't matter, so "TOLVANE-2" counts.
bool QelBleDeviceListView::isReceiver(const Device& device) {
  const QelUuid service = QelBridgeProtocol::serviceUuid();
  if (std::find(device.serviceUuids.begin(), device.serviceUuids.end(), service) != device.serviceUuids.end())
    return true;
  return QString::fromStdString(device.name).contains(QStringLiteral("Tolvane"), Qt::CaseInsensitive);
}

// RSSI is in dBm, where values nearer zero are stronger, and the limits are tested from the
// strongest down. -67 fails -55 and -65 but passes -75, which gives 0.5 and two lit bars; -90
// passes none and gives 0.05, below the 0.25 the first bar needs.
double QelBleDeviceListView::signalLevel(int64_t rssi) {
  if (rssi >= -55) return 1.0;
  if (rssi >= -65) return 0.75;
  if (rssi >= -75) return 0.5;
  if (rssi >= -85) return 0.25;
  return 0.05;
}

void QelBleDeviceListView::showAllDevices() {
  if (showsAllDevices_) return;
  showsAllDevices_ = true;  // no way back while the picker lives
  rebuild();
}

QWidget* QelBleDeviceListView::deviceRow(const Device& device) {
  using namespace ble_device_list_detail;
  auto* button = new QelRowButton;
  button->setObjectName(QStringLiteral("device:") + QString::fromStdString(device.id.text()));
  button->setAccessibleName(QString::fromStdString(device.name));
  auto* row = button->contentLayout();
  row->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                          QelForm::kVerticalInset);
  row->setSpacing(12);
  button->addWidget(new SignalBars(signalLevel(device.rssi), button));
  auto* texts = new QWidget(button);
  auto* stack = new QVBoxLayout(texts);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  auto* name = QelPlainLabel::make(QString::fromStdString(device.name), QelTheme::headlineFont(), texts);
  name->setObjectName(QStringLiteral("name"));
  stack->addWidget(name);
  // "-67 dBm · AA:BB:CC:DD:EE:FF": the RSSI and the device's address. (The start of the
  // identifier would tell devices apart on platforms with random identifiers; here it is all zeros.)
  const QString detailText = QLocale::c().toString(qlonglong(device.rssi)) + QStringLiteral(" dBm \u00B7 ") +
                             QString::fromStdString(qelPeripheralAddress(device.id).value_or(device.id.text().substr(0, 8)));
  auto* detail = QelPlainLabel::make(detailText, QelSettingsFonts::monospacedCaption(), texts);
  detail->setObjectName(QStringLiteral("detail"));
  QelPlainLabel::setSecondary(detail);
  stack->addWidget(detail);
  button->addWidget(texts, 1);
  // The mark shows the choice the picker was opened with; nothing here changes selectedId_, as a
  // click is meant to close the picker.
  if (selectedId_ && *selectedId_ == device.id) {
    auto* mark = new QelSymbolView("checkmark", 15, QelTheme::aircraftTint, 1.0, 1.6, button);
    mark->setObjectName(QStringLiteral("checkmark"));
    button->addWidget(mark);
  }
  // The device is captured by value, because the list it came from is a passing copy. The choice
  // is reported before dismiss_, which may take the picker away.
  connect(button, &QAbstractButton::clicked, this, [this, device] {
    if (onSelect_) onSelect_(device);
    if (dismiss_) dismiss_();
  });
  return button;
}

void QelBleDeviceListView::rebuild() {
  using namespace ble_device_list_detail;
  std::vector<QWidget*> receivers;
  std::vector<Device> others;
  // Both groups keep the strongest-first order of visibleDevices(). Rows for the others are made
  // later, and only if they are to be shown.
  for (const Device& device : visibleDevices(explorer_->discoveredDevices())) {
    if (isReceiver(device)) receivers.push_back(deviceRow(device));
    else others.push_back(device);
  }
  // The receivers section is not left empty: a progress row stands in until a rebuild finds the
  // first receiver.
  if (receivers.empty()) {
    auto* looking = new QWidget;
    looking->setObjectName(QStringLiteral("looking"));
    auto* layout = new QHBoxLayout(looking);
    layout->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                               QelForm::kVerticalInset);
    layout->setSpacing(12);
    auto* spinner = new QProgressBar(looking);
    spinner->setRange(0, 0);  // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    auto* text = QelPlainLabel::make(tr("Looking for Tolvane receivers\u2026"), QelSettingsFonts::body(), looking);
    QelPlainLabel::setSecondary(text);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    receivers.push_back(looking);
  }

  std::vector<QWidget*> otherRows;
  if (showsAllDevices_) {
    for (const Device& device : others) otherRows.push_back(deviceRow(device));
  } else {
    auto* reveal = new QelRowButton;
    reveal->setObjectName(QStringLiteral("showOtherDevices"));
    reveal->contentLayout()->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset,
                                                QelForm::kHorizontalInset, QelForm::kVerticalInset);
    const QString title = tr("Show Other Devices (") + QLocale::c().toString(qulonglong(others.size())) + ")";
    reveal->setText(title);
    auto* label = QelPlainLabel::make(title, QelSettingsFonts::body(), reveal);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, others.empty() ? QelSettingsFonts::secondary(palette)
                                                          : QelTheme::aircraftTint.resolved(palette));
    label->setPalette(palette);
    reveal->addWidget(label, 1);
    // With no other devices the row stays visible but dimmed and disabled, so it can't unfold an
    // empty section.
    reveal->setEnabled(!others.empty());
    connect(reveal, &QAbstractButton::clicked, this, &QelBleDeviceListView::showAllDevices);
    otherRows.push_back(reveal);
  }

  QVBoxLayout* column = nullptr;
  QWidget* content = QelPageColumn::makeContent(22, &column);
  QelGroupSection* receiversSection = QelForm::section(
      tr("Tolvane Receivers"), tr("Receivers appear when they're switched on and within Bluetooth range."), receivers);
  receiversSection->setObjectName(QStringLiteral("receivers"));
  column->addWidget(receiversSection);
  QelGroupSection* othersSection = QelForm::section(tr("Other Devices"), std::nullopt, otherRows);
  othersSection->setObjectName(QStringLiteral("others"));
  column->addWidget(othersSection);
  // The new page goes in once both sections are complete, so the picker doesn't show a half-built
  // list.
  column_->setContent(content);
}
