// CenterForm: a window is placed across the middle of the screen it belongs
// to (its owner's), its top at 0.85 of half the screen's height less half its
// own, and kept on the screen; the hourglass shows meanwhile.
#pragma once

class QWidget;

namespace vestora::widgets {

// Gives the window its layout's size first, so call it once its controls are
// set up, before it is shown.
void CenterForm(QWidget& window);

}  // namespace vestora::widgets
