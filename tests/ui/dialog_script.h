// Scripts for the modal windows of the window tests: each RunModal call takes
// the next step of the script, which drives the real dialog (keys, clicks)
// while it is shown, as the person would. A dialog still open after its step
// is closed by the script and counted, so a test can say it stayed open.
#pragma once

#include "widgets/run_modal.h"
#include "session.h"
#include "support/recording_view.h"
#include "support/scripted_prompt.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vestora::testing {

class DialogScript {
public:
    using Step = std::function<void(QDialog&)>;

    DialogScript() {
        widgets::SetModalRunner([this](QDialog& dialog) { return Run(dialog); });
    }
    ~DialogScript() {
        widgets::SetModalRunner(nullptr);
        EXPECT_TRUE(steps_.empty()) << steps_.size() << " dialog steps were not used";
    }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    DialogScript& Then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }

    // The dialogs run so far, by object name, and those the step left open.
    std::vector<std::string> ran;
    std::vector<std::string> leftOpen;

private:
    int Run(QDialog& dialog) {
        ran.push_back(dialog.objectName().toStdString());
        if (steps_.empty()) {
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            return QDialog::Rejected;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QCoreApplication::processEvents();
        step(dialog);
        QCoreApplication::processEvents();
        if (dialog.isVisible()) {
            leftOpen.push_back(dialog.objectName().toStdString());
            dialog.done(QDialog::Rejected);
        }
        return dialog.result();
    }

    std::deque<Step> steps_;
};

// The fixture of a small dialog's test: a fresh session that asks through the
// scripted prompt and refreshes the recording view, the dialog's script, and a
// check that every scripted answer was used.
struct DialogTest : ::testing::Test {
    DialogTest() : session(prompt) { session.SetView(&view); }
    ~DialogTest() override { EXPECT_TRUE(prompt.ScriptDone()); }

    ScriptedPrompt prompt;
    RecordingView view;
    Session session;
    DialogScript script;
};

// A control of the dialog by its object name; fails the test when missing.
template <typename T>
T* Control(QWidget& dialog, const char* name) {
    T* control = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// The controls of the focus chain from first, in order, until it comes back.
// An exclusive group of options takes Tab once, on its checked option, and
// the arrow keys within; the chain still holds every option in its place.
inline std::vector<std::string> FocusChain(QWidget* first, int max = 20) {
    std::vector<std::string> names;
    QWidget* w = first;
    do {
        names.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
        while (w != first && w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
    } while (w != first && static_cast<int>(names.size()) < max);
    return names;
}

// A click where the button's caption is (an option takes clicks on its
// indicator and caption only).
inline void Click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::min(10, button->width() / 2), button->height() / 2));
}

}  // namespace vestora::testing
