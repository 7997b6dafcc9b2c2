#include "windows/current_state.h"

#include "ui_current_state.h"
#include "widgets/figure_label.h"

#include <QScreen>

namespace vestora::windows {

CurrentState::CurrentState(const CurrentStateTexts& texts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CurrentState>()) {
    ui_->setupUi(this);
    // A window of its own beside the exercise window, not over it.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(texts.title));
    const std::pair<QLabel*, const std::string*> shown[] = {
        {ui_->DiscrepLabel, &texts.DiscrepLabel}, {ui_->SharesVestedLabel, &texts.SharesVestedLabel},
        {ui_->SharesVested, &texts.SharesVested}, {ui_->OptExerLabel, &texts.OptExerLabel},
        {ui_->OptExer, &texts.OptExer}};
    for (const auto& [label, text] : shown) {
        label->setText(QString::fromStdString(*text));
        // A question alone leaves the number rows out, not blank.
        label->setVisible(!text->empty());
    }
    // The two numbers are read with the caption before them.
    widgets::ReadAsFigure(ui_->SharesVested, ui_->SharesVestedLabel->text());
    widgets::ReadAsFigure(ui_->OptExer, ui_->OptExerLabel->text());
    ui_->OptExerLabel->setBuddy(ui_->OptExer);
    ui_->OptExer->setFocusPolicy(Qt::StrongFocus);
    ui_->SharesVested->setFocusPolicy(Qt::StrongFocus);
}

CurrentState::~CurrentState() = default;

void CurrentState::PlaceBeside(QWidget& beside) {
    adjustSize();
    constexpr int kGap = 8;
    const QRect frame = beside.frameGeometry();
    const int width = frameGeometry().width();
    const QScreen* screen = beside.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    if (!room.isValid() || frame.right() + kGap + width <= room.right()) {
        move(frame.right() + kGap, frame.top());
    } else if (frame.left() - kGap - width >= room.left()) {
        move(frame.left() - kGap - width, frame.top());
    } else {
        // Neither side has room: the two stand side by side, centred together.
        const int left = room.left() + std::max(0, (room.width() - frame.width() - kGap - width) / 2);
        beside.move(left + (beside.x() - frame.left()), beside.y());
        move(left + frame.width() + kGap, frame.top());
    }
}

}  // namespace vestora::windows
