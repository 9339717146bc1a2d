#pragma once
// The sheet that shows a link as a QR code for another device's camera, with the link written out
// beside it (at most three centred lines in a monospaced font) and a "Done" button. When the code
// cannot be made the image and its white tile are left out; the rest still shows.
//
// Main thread only.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

#include "nembrel/promoted_app.h"

class QLabel;
class QPushButton;

// What the sheet shows: `code` is encoded, `url` is written out and read by assistive technology.
struct ShownCode {
  QString app;
  OurAppDestination destination = OurAppDestination::website;
  QUrl code;
  QUrl url;

  // Two values with the same encoded link are the same sheet.
  QString id() const { return code.toString(QUrl::FullyEncoded); }
  bool operator==(const ShownCode&) const = default;
};

class QRCodeSheet : public QDialog {
  Q_OBJECT

 public:
  // `side`: the code's edge in pixels.
  QRCodeSheet(const ShownCode& code, int side, QWidget* parent = nullptr);

  const ShownCode& code() const { return code_; }
  // Shows another value in place (the list does so when the new value has the same id).
  void setCode(const ShownCode& code);

  // The parts, for tests and screenshots.
  // Null image when the code could not be made.
  const QImage& codeImage() const { return image_; }

  // The destination's name in the title: "App Store", "TestFlight", "Website".
  static QString titleText(const ShownCode& code);
  // The written link as it is laid out in `width` pixels of `font`: broken anywhere, at most three
  // lines, the third elided when more would be needed.
  static QStringList linkLines(const QString& text, const QFont& font, int width);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void update(const ShownCode& code);

  ShownCode code_;
  int side_;
  QImage image_;
  QLabel* title_;
  QWidget* tile_;
  QLabel* picture_;
  QWidget* link_;
  QPushButton* done_;
};
