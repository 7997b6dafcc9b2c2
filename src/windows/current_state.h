// CurrentState, the small window beside the exercise window while the
// re-check of later exercises stops at an exercise: what it says comes from
// the core (CurrentStateFor).
#pragma once

#include "forms/recheck.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CurrentState;
}

namespace vestora::windows {

class CurrentState : public QDialog {
    Q_OBJECT
public:
    CurrentState(const CurrentStateTexts& texts, QWidget* parent);
    ~CurrentState() override;

    // Stands to the right of beside, or to its left when the screen ends
    // there; where neither side has room, beside moves over to make it.
    void PlaceBeside(QWidget& beside);

private:
    std::unique_ptr<Ui::CurrentState> ui_;
};

}  // namespace vestora::windows
