#pragma once
// The one-line account of how a configured source is doing: a 7-point dot in the status colour
// and a short text ("Receiving · 12s", "Retrying · Connection refused", "Off"), in a font and up
// to a number of lines the caller gives. The age in the text is worked out afresh every second
// from the clock while the line is on screen, so it stays current without anyone publishing.
//
// The caller reads the status, last-heard time and detected format from the world and sets them;
// `detail` adds a suffix to a connected source's text and is called (at every tick) only then.
// Text from outside is drawn as plain text. Main thread only.

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/date.h"
#include "model/records/aircraft.h"
#include "sources/source_status.h"
#include "ui/theme/theme.h"

class QTimer;

class QelSourceStatusLine : public QWidget {
  Q_OBJECT

 public:
  using Detail = std::function<std::optional<std::string>(QelDate now)>;

  explicit QelSourceStatusLine(std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                               QWidget* parent = nullptr);

  void setSource(QelSourceStatus status, std::optional<QelDate> lastHeard,
                 std::optional<QelAircraft::Format> format = std::nullopt, Detail detail = {});
  // 0: no limit.
  void setLineLimit(int lines);

  // The text and the dot's colour now; refresh() recomputes them from the clock.
  const QString& text() const { return text_; }
  QColor dotColor() const;
  void refresh();

  // "Reconnecting…", "Retrying · <why>", "Off", "Connecting…", "Connected · waiting for reports",
  // "Receiving (SBS) · 5s · <note> · <detail>", ...
  static std::string text(const QelSourceStatus& status, std::optional<QelDate> lastHeard,
                          std::optional<QelAircraft::Format> format, const Detail& detail, QelDate now);
  // Red while retrying or unavailable, orange while paused or connecting, grey when off, green
  // when connected.
  static const QelThemeTint& tint(const QelSourceStatus& status);

  static constexpr double dotSize = 7;
  static constexpr double spacing = 5;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QStringList lines(int width) const;

  std::shared_ptr<QelClock> clock_;
  QelSourceStatus status_ = QelSourceStatus::off();
  std::optional<QelDate> lastHeard_;
  std::optional<QelAircraft::Format> format_;
  Detail detail_;
  int lineLimit_ = 1;
  QString text_;
  QTimer* tick_;
};
