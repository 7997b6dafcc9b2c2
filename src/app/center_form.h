// CenterForm: a window is placed in the middle of the window it belongs to
// (its parent's window), or of the screen when it has none, and kept on the
// screen.
#pragma once

class QWidget;

namespace vestora::app {

// Gives the window its layout's size first, so call it once its controls are
// set up, before it is shown.
void CenterForm(QWidget& window);

}  // namespace vestora::app
