/*
 * Shows a three-page introduction in one window by swapping print boxes. All five boxes are
 * created at the start with only the first visible, and page_ records the page reached. Continue
 * hides one page's boxes, shows the next page's and prints their captions, so the text of pages 2
 * and 3 is printed only when its page comes up. Pages move forward only, which means that each is
 * printed once. The window refuses to close until finished_ is set on the last page.
 */
#include "windows/first_message.h"

#include "widgets/run_modal.h"
#include "model/captions.h"
#include "widgets/print_box.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace vestora::windows {

namespace {

// Colours are held with blue in the high byte and red in the low one, the order BgrOf gives, so
// this is pure blue.
constexpr std::uint32_t kBlue = 0x00FF0000;
constexpr std::uint32_t kWhite = 0x00FFFFFF;

struct BoxPlace {
    int left, top, width, height;  // twips
};
// Box 0 is page 1, boxes 1 to 3 are the top line and two columns of page 2, and box 4 is page 3.
// The left column ends at 720 + 4815 = 5535, above the button at 5640; the right one starts beyond
// the button's side and runs down to 6015.
constexpr std::array<BoxPlace, 5> kBoxes = {{
    {1200, 1440, 4935, 3135},
    {0, 120, 7335, 435},
    {0, 720, 3495, 4815},
    {3840, 720, 3495, 5295},
    {1200, 2400, 4935, 855},
}};

// The window's own text colour, unless the theme's would not show on the
// white pages (a dark theme): then black.
std::uint32_t TextColourOn(const QPalette& palette) {
    // A near-white theme colour such as 240, 240, 240 has a lightness of about 0.94 and so gives
    // black; a dark grey is kept.
    const QColor colour = palette.color(QPalette::WindowText);
    return colour.lightnessF() < 0.5 ? widgets::BgrOf(colour) : 0x00000000;
}

}  // namespace

FirstMessage::FirstMessage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      scale_(widgets::FontScale()) {
    setObjectName(QStringLiteral("FirstMessage"));
    setWindowTitle(QStringLiteral("Starting Out with the Vestora"));
    setModal(true);
    setFixedSize(widgets::Twips(7365, scale_), widgets::Twips(6135, scale_));
    textColour_ = TextColourOn(palette());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        auto* box = new widgets::PrintBox(this);
        box->setObjectName(QStringLiteral("Instructions%1").arg(i));
        const BoxPlace& place = kBoxes[i];
        box->setGeometry(widgets::Twips(place.left, scale_), widgets::Twips(place.top, scale_),
                         widgets::Twips(place.width, scale_), widgets::Twips(place.height, scale_));
        // The boxes of different pages overlap, so those of later pages start hidden, and disabled
        // as well.
        box->setVisible(i == 0);
        box->setEnabled(i == 0);
        boxes_[i] = box;
    }
    button_ = new QPushButton(QStringLiteral("Continue"), this);
    button_->setObjectName(QStringLiteral("Button"));
    // Never narrower or lower than its caption needs in the style's font.
    button_->setGeometry(widgets::Twips(1200, scale_), widgets::Twips(5640, scale_),
                         std::max(widgets::Twips(975, scale_), button_->sizeHint().width()),
                         std::max(widgets::Twips(375, scale_), button_->sizeHint().height()));
    button_->setDefault(true);
    button_->setFocus();
    connect(button_, &QPushButton::clicked, this, &FirstMessage::Continue);
    PrintPage1();
}

// Turns twips into pixels at 15 to the pixel, then scales: 75 twips give 5 at scale 1 and 6.25 at
// scale 1.25. The fraction is kept.
double FirstMessage::Down(double twips) const { return twips / 15.0 * scale_; }

// A heading in 9.75-point bold blue, 75 twips down, then the text style.
void FirstMessage::PrintHeading(widgets::PrintBox* box, int caption) const {
    box->SetStyle({.PointSize = 9.75 * scale_, .Bold = true, .Colour = kBlue});
    box->PrintWrapped(CaptionText(caption));
    box->MoveDown(Down(75));
    // Leaves the box in the text style, so callers print body text straight after a heading
    // without setting it.
    box->SetStyle(TextStyleOfPages());
}

TextStyle FirstMessage::TextStyleOfPages() const { return {.PointSize = 8.25 * scale_, .Colour = textColour_}; }

void FirstMessage::PrintPage1() {
    widgets::PrintBox* box = boxes_[0];
    PrintHeading(box, 50);
    for (int caption = 51; caption <= 59; ++caption) box->PrintWrapped(CaptionText(caption));
}

void FirstMessage::PrintPage2() {
    // This box has no heading, so PrintHeading does not set its style and it is set here.
    boxes_[1]->SetStyle(TextStyleOfPages());
    boxes_[1]->PrintWrapped(CaptionText(26));

    widgets::PrintBox* left = boxes_[2];
    PrintHeading(left, 39);
    left->PrintWrapped(CaptionText(27));
    left->MoveDown(Down(50));
    // A list and not a range, because caption 43 follows 32.
    for (int caption : {28, 29, 30, 31, 32, 43}) left->PrintWrapped(CaptionText(caption));

    widgets::PrintBox* right = boxes_[3];
    right->MoveDown(Down(75));
    PrintHeading(right, 40);
    right->PrintWrapped(CaptionText(33));
    for (int caption : {34, 35, 36}) {
        right->MoveDown(Down(50));
        right->PrintWrapped(CaptionText(caption));
    }
    right->MoveDown(Down(75));
    PrintHeading(right, 41);
    right->PrintWrapped(CaptionText(37));
    right->MoveDown(Down(50));
    right->PrintWrapped(CaptionText(38));
}

void FirstMessage::PrintPage3() {
    widgets::PrintBox* box = boxes_[4];
    box->SetStyle({.PointSize = 14 * scale_, .Bold = true, .Italic = true, .Colour = kBlue});
    box->PrintWrapped(CaptionText(48));
}

void FirstMessage::Continue() {
    auto show = [this](std::initializer_list<int> indexes, bool on) {
        for (int i : indexes) {
            boxes_[static_cast<std::size_t>(i)]->setVisible(on);
            boxes_[static_cast<std::size_t>(i)]->setEnabled(on);
        }
    };
    // page_ is the page being left, so case 1 brings up page 2.
    switch (page_) {
        case 1:
            show({0}, false);
            show({1, 2, 3}, true);
            PrintPage2();
            page_ = 2;
            break;
        case 2:
            show({1, 2, 3}, false);
            show({4}, true);
            PrintPage3();
            page_ = 3;
            break;
        default:
            // Must be set before accept(), which ends in done(): while finished_ is false, done()
            // ignores the request and the window would stay.
            finished_ = true;
            accept();
            return;
    }
    // The dividing line depends on page_, so the window is repainted after each turn.
    update();
}

QRect FirstMessage::DividingLine() const {
    const int x = widgets::Twips(3675, scale_);
    // Two pixels wide, in the gap between the left column's edge at 3495 twips and the right
    // column's at 3840. Its top and height are those of the right column: 6015 - 720 = 5295.
    return QRect(x - 1, widgets::Twips(720, scale_), 2, widgets::Twips(6015 - 720, scale_));
}

void FirstMessage::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // Off page 2 the line is filled in white, the same as the background, and so does not show.
    painter.fillRect(DividingLine(), page_ == 2 ? widgets::ColourOf(textColour_) : widgets::ColourOf(kWhite));
}

// Escape, the close command and a caller's reject all leave the window as it is:
// only Continue on page 3 ends it.
void FirstMessage::done(int result) {
    // accept() and reject() both come through here, so this one test holds for either.
    if (finished_) QDialog::done(result);
}

void FirstMessage::closeEvent(QCloseEvent* event) {
    // A close event arrives already accepted, so once finished_ is set it needs nothing more to go
    // through.
    if (!finished_) event->ignore();
}

void ShowFirstMessage(QWidget* parent) {
    FirstMessage message(parent);
    widgets::RunModal(message);
}

}  // namespace vestora::windows
