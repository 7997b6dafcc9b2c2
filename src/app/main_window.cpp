/*
 * Gives the window its object name, a title from the stored captions and a starting size.
 */
#include "main_window.h"

#include "model/captions.h"
#include "session.h"

namespace vestora::app {

MainWindow::MainWindow(Session& session, QWidget* parent) : QMainWindow(parent), session_(session) {
    setObjectName(QStringLiteral("OptMain"));
    setWindowTitle(QString::fromStdString(CaptionText(5)));
    resize(640, 420);
}

}  // namespace vestora::app
