#pragma once
// A message box as wide as its title bar needs. Qt sizes a box to its texts and buttons (and a
// title in another font than the window manager's, without the application's name the title bar
// adds), so a short question such as "Clear the map?" opened 193 wide under a title cut to
// "Clear ... lvane". The fitter widens every box of the application, when it shows and when its
// title changes, to its title as the title bar shows it ("Clear the map? — Tolvane") in the
// title bar's bold font, plus room for the window manager's buttons.
//
// Main thread only.

class QApplication;
class QMessageBox;
class QString;

namespace QelMessageBoxTitle {

// Kept beside the title for the window manager's buttons and the frame's padding.
inline constexpr int kWindowButtonsRoom = 150;

// The title as the title bar shows it: Qt adds " — " and the application's display name.
QString shownTitle(const QString& title);
// The least width of a box whose title is `title`.
int width(const QString& title);
// Makes `box` at least that wide (its button row is held to it, so Qt's own sizing keeps it).
void fit(QMessageBox& box);
// Fits every message box of the application; once.
void install(QApplication& application);

}  // namespace QelMessageBoxTitle
