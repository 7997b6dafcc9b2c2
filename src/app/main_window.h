// The menu-and-button window. Its menus and figures arrive with the account.
#pragma once

#include <QMainWindow>

namespace vestora {
class Session;
}

namespace vestora::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);

private:
    Session& session_;
};

}  // namespace vestora::app
