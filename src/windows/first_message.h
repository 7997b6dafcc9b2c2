// FirstMessage, "Starting Out with the Vestora": three pages of first steps
// shown the first time the program is used. Continue turns the page; only
// Continue on page 3 closes the window.
#pragma once

#include "forms/print_wrapped.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QPushButton;

namespace vestora::widgets {
class PrintBox;
}

namespace vestora::windows {

class FirstMessage : public QDialog {
    Q_OBJECT
public:
    explicit FirstMessage(QWidget* parent = nullptr);

    int Page() const { return page_; }
    widgets::PrintBox* Instructions(int index) const { return boxes_.at(static_cast<std::size_t>(index)); }
    // The dividing line between the two columns of page 2, in pixels.
    QRect DividingLine() const;

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Continue();
    void PrintPage1();
    void PrintPage2();
    void PrintPage3();
    double Down(double twips) const;
    void PrintHeading(widgets::PrintBox* box, int caption) const;
    TextStyle TextStyleOfPages() const;

    double scale_;
    std::uint32_t textColour_;
    std::array<widgets::PrintBox*, 5> boxes_{};
    QPushButton* button_;
    int page_ = 1;
    bool finished_ = false;
};

// Shows the window through RunModal; returns when page 3 is left.
void ShowFirstMessage(QWidget* parent);

}  // namespace vestora::windows
