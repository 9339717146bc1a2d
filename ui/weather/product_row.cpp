/*
 * Gathers a product's display values in make() and puts them on screen in setContent(), so an
 * unchanged product costs one comparison. The header holds the title line, airport, summary, age
 * and chevron; below it come the body text, the detail grid and the map button. Clicks leave as
 * signals: the header emits toggled() without changing the row, and the button reads the map
 * centre from the content last set. The row opens or closes when setContent() gets a Content with
 * another expanded value.
 */
#include "ui/weather/product_row.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <variant>

#include "ui/controls/capsule_button.h"
#include "ui/weather/detail_grid.h"
#include "ui/weather/flight_category_badge.h"
#include "ui/weather/weather_fonts.h"
#include "ui/weather/weather_list.h"
#include "ui/weather/weather_row_texts.h"
#include "ui/weather/weather_texts.h"

namespace product_row_detail {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Caps a wrapped label at `lines` lines of its font; 0 lifts the cap.
void capLines(QLabel* label, int lines) {
  if (lines <= 0) {
    label->setMaximumHeight(QWIDGETSIZE_MAX);
    return;
  }
  // The height follows the label's current font, so a font change must come before this call. With
  // a line spacing of 14, four lines give 14 * 4 + 2 = 58 pixels.
  const QFontMetrics metrics(label->font());
  label->setMaximumHeight(metrics.lineSpacing() * lines + 2);
}

}  // namespace product_row_detail

std::optional<QelFlightCategory> QelWeatherProductRow::flightCategory(const QelFisbProduct& product) {
  // An absent report and a report of another variant type both end in nullopt, and setContent()
  // then hides the badge.
  if (!product.report) return std::nullopt;
  const auto* metar = std::get_if<QelMetar>(&*product.report);
  if (!metar) return std::nullopt;
  return qelFlightCategoryClassify(QelWeatherTexts::ceiling(metar->elements), metar->elements.visibility);
}

QelWeatherProductRow::Content QelWeatherProductRow::make(const QelFisbProduct& product, const QelWeatherList& list,
                                                         bool expanded) {
  Content c;
  c.title = list.title(product);
  c.flightCategory = flightCategory(product);
  c.airport = list.airportName(product);
  c.summary = QelWeatherTexts::productSummary(product);
  c.age = QelWeatherRowTexts::productAge(product, list.now());
  c.text = product.text;
  // True only when the text is empty and at least one graphic record exists; with neither,
  // setContent() hides the body.
  c.graphicOnly = product.text.empty() && !product.graphics.empty();
  c.expanded = expanded;
  // While closed, sections and mapCentre stay empty, so changes in them can't make a closed row
  // unequal to its last content, and the report lookup is skipped.
  if (expanded) {
    const QelFisbReportList* reportList = list.reportList(product);
    c.sections = QelWeatherTexts::productSections(product, list.stationText(product), reportList, list.listed(product));
    c.mapCentre = product.graphicsCentre();
  }
  return c;
}

// The badge's constructor needs a category, so it starts as vfr; the setContent({}) at the end
// hides it until a real category arrives.
QelWeatherProductRow::QelWeatherProductRow(QWidget* parent)
    : QelWeatherRow(parent, 6, QMargins(16, 8, 16, 8)),
      header_(new QelWeatherRowHeader(this)),
      title_(QelWeatherFonts::label(header_, QelWeatherFonts::headline())),
      badge_(new QelFlightCategoryBadge(QelFlightCategory::vfr, header_)),
      airport_(QelWeatherFonts::label(header_, QelWeatherFonts::caption(), true)),
      summary_(QelWeatherFonts::label(header_, QelWeatherFonts::caption(), true)),
      age_(QelWeatherFonts::label(header_, QelWeatherFonts::caption(QFont::DemiBold))),
      chevron_(new QelWeatherChevron(header_)),
      body_(QelWeatherFonts::label(this, QelWeatherFonts::monospacedCaption())),
      grid_(new QelDetailGrid({}, this)),
      showOnMap_(new QelCapsuleButton(QStringLiteral("Show on Map"), "map",
                                      QelCapsuleButtonStyle::Prominence::secondary, this)) {
  chevron_->setObjectName(QStringLiteral("chevron"));
  summary_->setObjectName(QStringLiteral("summaryLabel"));
  airport_->setObjectName(QStringLiteral("airportLabel"));
  showOnMap_->setObjectName(QStringLiteral("showOnMapButton"));
  grid_->setObjectName(QStringLiteral("detailGrid"));
  age_->setObjectName(QStringLiteral("ageLabel"));
  body_->setObjectName(QStringLiteral("bodyLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  auto* line = new QHBoxLayout(header_);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(6);
  titleLine->addWidget(title_);
  titleLine->addWidget(badge_, 0, Qt::AlignVCenter);
  titleLine->addStretch(1);
  left->addLayout(titleLine);
  left->addWidget(airport_);
  summary_->setWordWrap(true);
  product_row_detail::capLines(summary_, 2);
  left->addWidget(summary_);
  line->addLayout(left, 1);
  line->addSpacing(4);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  right->addWidget(age_, 0, Qt::AlignRight | Qt::AlignTop);
  right->addWidget(chevron_, 0, Qt::AlignRight | Qt::AlignTop);
  right->addStretch(1);
  line->addLayout(right);
  column()->addWidget(header_);
  connect(header_, &QelWeatherRowHeader::clicked, this, &QelWeatherProductRow::toggled);

  body_->setWordWrap(true);
  body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QLabel* label : {title_, airport_, summary_, body_}) QelWeatherFonts::letShrink(label);
  column()->addWidget(body_);
  column()->addWidget(grid_);
  column()->addWidget(showOnMap_, 0, Qt::AlignLeft);
  // The centre is read at click time, so the signal carries the latest content's position; the
  // check keeps an empty optional from being dereferenced.
  connect(showOnMap_, &QAbstractButton::clicked, this, [this] {
    if (content_.mapCentre) Q_EMIT showOnMapRequested(*content_.mapCentre, kShowMetersPerPoint);
  });
  content_.title = "\x01";  // differs from any real content, so the first setContent fills every part
  setContent({});
}

void QelWeatherProductRow::setContent(Content c) {
  using product_row_detail::qs;
  // The comparison covers every member of Content, so a new field is compared automatically but
  // must also be applied below.
  if (c == content_) return;
  title_->setText(qs(c.title));
  badge_->setVisible(c.flightCategory.has_value());
  if (c.flightCategory) badge_->setCategory(*c.flightCategory);
  airport_->setVisible(c.airport.has_value());
  airport_->setText(c.airport ? qs(*c.airport) : QString());
  summary_->setVisible(!c.summary.empty());
  summary_->setText(qs(c.summary));
  age_->setText(qs(c.age));
  chevron_->setOpen(c.expanded);
  // The body has three states: the product's text, the notice for graphics without text, or
  // hidden. One label serves the first two, so each branch sets its own font and ink; otherwise
  // text arriving after the notice would keep the notice's style.
  if (!c.text.empty()) {
    body_->setFont(QelWeatherFonts::monospacedCaption());
    body_->setForegroundRole(QPalette::WindowText);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->setText(qs(c.text));
    body_->show();
  } else if (c.graphicOnly) {
    body_->setFont(QelWeatherFonts::caption());
    body_->setForegroundRole(QPalette::PlaceholderText);
    body_->setText(QStringLiteral("Graphic overlay only; the text hasn't been heard yet."));
    body_->show();
  } else {
    body_->clear();
    body_->hide();
  }
  // Must follow setFont() above, because the cap is measured from the label's font. A closed row
  // with text gets kCollapsedLines; an open row, the notice and the hidden body get 0, which lifts
  // an earlier cap.
  product_row_detail::capLines(body_, c.expanded || c.text.empty() ? 0 : kCollapsedLines);
  grid_->setVisible(c.expanded);
  grid_->setSections(c.sections);
  showOnMap_->setVisible(c.expanded && c.mapCentre.has_value());
  content_ = std::move(c);
}
