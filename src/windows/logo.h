// The splash window Logo: the program's logo on cyan, shown modally at a
// normal start for about 1.5 seconds counted from its first paint.
#pragma once

#include <QDialog>

#include <chrono>

class QLabel;

namespace vestora::windows {

inline constexpr std::chrono::milliseconds kLogoShownFor{1500};

class Logo : public QDialog {
    Q_OBJECT
public:
    explicit Logo(QWidget* parent = nullptr, std::chrono::milliseconds shownFor = kLogoShownFor);

    // Whether the end of the display has been set going (by the first paint).
    bool Counting() const { return counting_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::chrono::milliseconds shownFor_;
    bool counting_ = false;
    bool ended_ = false;
};

// The logo picture at a size in device-independent pixels.
QPixmap LogoPicture(QSize size, qreal devicePixelRatio);

// Shows the splash through RunModal; returns when it has ended.
void ShowLogo(QWidget* parent = nullptr);

}  // namespace vestora::windows
