// The About window: the icon, the title and version, and four lines of advice.
// Escape anywhere in it, or its close command, closes it.
#pragma once

#include <QDialog>

namespace vestora::widgets {
class PrintBox;
}

namespace vestora::windows {

class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget* parent = nullptr);

    widgets::PrintBox* Title() const { return title_; }
    widgets::PrintBox* TextBox() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    widgets::PrintBox* title_;
    widgets::PrintBox* text_;
};

// The program's icon as the About window shows it: the application's window
// icon when it has one, else the emblem of the logo.
QPixmap ProgramIcon(int size, qreal devicePixelRatio);

void ShowAbout(QWidget* parent);

}  // namespace vestora::windows
