#pragma once
// The token a launcher gives a start so that the window it opens may take the focus: Wayland's
// xdg-activation token (XDG_ACTIVATION_TOKEN) or the X11 startup-notification id
// (DESKTOP_STARTUP_ID). A start that hands over to the running copy passes its token on, because a
// Wayland compositor raises another process's window only with one.
//
// Read it before the application object exists: Qt's X11 plugin takes DESKTOP_STARTUP_ID out of
// the environment when it connects to the display.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace QelActivationToken {

// The launcher's token: XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID; nothing when neither holds a
// valid one.
std::optional<QString> fromEnvironment();
// A token is opaque to us, but it travels in a line and into the environment: printable ASCII
// without blanks, at most 512 characters.
bool isValid(QStringView token);
// Hands `token` to the platform so that the next activation of a window uses it. Under Wayland
// Qt's xdg-shell takes (and then clears) XDG_ACTIVATION_TOKEN when a window is activated; the
// compositors issue startup ids as activation tokens too. Qt gives X11 no public way to attach a
// startup id to a window already shown, so under X11 the window is raised as before.
void hand(const QString& token, QStringView platformName);

}  // namespace QelActivationToken
