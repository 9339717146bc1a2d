#pragma once
// A choice box, slider or spin field in a sheet, form or panel that scrolls: a user scrolling the
// page with the wheel must not change the choice that happens to pass under the pointer. Such a
// control takes the wheel only once it has focus (clicked or tabbed to; the wheel gives it none);
// until then the wheel goes on to what holds it, so the page scrolls instead. Main thread only.

class QWidget;

void qelTakeWheelOnlyWithFocus(QWidget& control);
