// Driving a transaction window in a window test: show it as the active window,
// read its button column as a person sees it, press its buttons, and script
// the modal windows that a command opens.
#pragma once

#include "prompt.h"
#include "widgets/run_modal.h"
#include "windows/transaction_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vestora::testing {

// Shows the window and makes it the active one, so that focus and keys work.
inline void ShowActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    QApplication::processEvents();
}

struct ButtonColumn {
    std::vector<int> indexes;           // from the top
    std::vector<std::string> captions;  // from the top
    std::vector<int> tabOrder;          // from the first shown button on
    int defaultButton = -1;             // the one that Enter presses; -1 none or several

    friend bool operator==(const ButtonColumn&, const ButtonColumn&) = default;
};

inline void PrintTo(const ButtonColumn& c, std::ostream* os) {
    *os << "{";
    for (std::size_t i = 0; i < c.indexes.size(); ++i) *os << c.indexes[i] << ":" << c.captions[i] << " ";
    *os << "tab";
    for (int i : c.tabOrder) *os << " " << i;
    *os << " default " << c.defaultButton << "}";
}

// The shown buttons of the set as they stand, their tab order and the one
// default button.
inline ButtonColumn ColumnOf(const QDialog& window) {
    auto* group = window.findChild<QButtonGroup*>("Button");
    ButtonColumn c;
    if (!group) return c;
    std::vector<QAbstractButton*> shown;
    int defaults = 0;
    for (QAbstractButton* b : group->buttons()) {
        if (b->isHidden()) continue;
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        shown.push_back(b);
        auto* push = static_cast<QPushButton*>(b);
        if (push->isDefault() || push->autoDefault()) {
            ++defaults;
            c.defaultButton = group->id(b);
        }
    }
    if (defaults != 1) c.defaultButton = -1;
    std::sort(shown.begin(), shown.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    for (QAbstractButton* b : shown) {
        c.indexes.push_back(group->id(b));
        c.captions.push_back(b->text().toStdString());
    }
    // The tab chain from the top button, through the shown buttons.
    if (!shown.empty()) {
        QWidget* w = shown.front();
        for (std::size_t n = 0; n < 40 && c.tabOrder.size() < shown.size(); ++n, w = w->nextInFocusChain()) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            if (b && group->id(b) >= 0 && !b->isHidden()) c.tabOrder.push_back(group->id(b));
        }
    }
    return c;
}

inline QPushButton* ButtonOf(const QDialog& window, int index) {
    return window.findChild<QPushButton*>(QStringLiteral("Button%1").arg(index));
}

inline void Press(const QDialog& window, int index) {
    QPushButton* b = ButtonOf(window, index);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible()) << "Button" << index << " is hidden";
    QTest::mouseClick(b, Qt::LeftButton);
}

inline QLineEdit* BoxOf(const QDialog& window, const char* name) { return window.findChild<QLineEdit*>(name); }

// Types into a box, as a person does: the box gets the focus first.
inline void Type(const QDialog& window, const char* name, const QString& text) {
    QLineEdit* box = BoxOf(window, name);
    ASSERT_NE(box, nullptr) << name;
    box->setFocus();
    box->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(box, text);
    }
}

// A refusal of Add, as a row of a window's table: the boxes typed in order,
// the message each press of Add shows (a box left towards Add tells it once
// and drops the click; the next press refuses it again), and where the focus
// stays.
struct AddRefusal {
    const char* name;
    std::vector<std::pair<const char*, QString>> typed;
    std::string message;
    const char* focus;              // the control that has the focus afterwards
    const char* selected = nullptr;  // the text selected there; nullptr: some, when the box holds any
    int presses = 1;
    Answer answer = Answer::Ok;
};

// Types the row's boxes, presses Add and checks the refusal: the message, the
// focus and selection, the window still open, nothing stored.
template <typename Fixture>
void ExpectAddRefused(const QDialog& window, Fixture& f, const AddRefusal& r) {
    for (const auto& [box, text] : r.typed) Type(window, box, text);
    for (int i = 0; i < r.presses; ++i) {
        f.prompt.Answering(r.answer);
        Press(window, FormButton::Add);
    }
    ASSERT_EQ(f.prompt.shown.size(), static_cast<std::size_t>(r.presses));
    for (const auto& shown : f.prompt.shown) EXPECT_EQ(shown.text, r.message);
    QWidget* focus = window.findChild<QWidget*>(r.focus);
    ASSERT_NE(focus, nullptr) << r.focus;
    EXPECT_TRUE(focus->hasFocus());
    if (auto* box = qobject_cast<QLineEdit*>(focus)) {
        if (r.selected) {
            EXPECT_EQ(box->selectedText(), r.selected);
        } else if (!box->text().isEmpty()) {
            EXPECT_TRUE(box->hasSelectedText());
        }
    }
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(f.ChainKinds().empty());
}

// Modal windows answered in turn by a script; each step acts on the shown
// window and returns when the window has closed. A window the script did not
// expect fails the test and is cancelled.
class ScriptedModals {
public:
    using Step = std::function<void(QDialog&)>;
    ScriptedModals() {
        widgets::SetModalRunner([this](QDialog& d) {
            titles.push_back(d.windowTitle().toStdString());
            if (steps_.empty()) {
                ADD_FAILURE() << "unexpected window: " << d.windowTitle().toStdString();
                return static_cast<int>(QDialog::Rejected);
            }
            Step step = std::move(steps_.front());
            steps_.pop_front();
            d.setResult(-1);
            ShowActive(d);
            step(d);
            if (d.isVisible()) {
                ADD_FAILURE() << "the script left " << d.windowTitle().toStdString() << " open";
                d.done(QDialog::Rejected);
            }
            return d.result();
        });
    }
    ~ScriptedModals() { widgets::SetModalRunner(nullptr); }
    ScriptedModals& Then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    bool Done() const { return steps_.empty(); }

    std::vector<std::string> titles;

private:
    std::deque<Step> steps_;
};

// A transaction window opened in a mode on a transaction (slot 0: none, as
// in ModeNew), shown and active, as ShowTransactionForm opens it.
template <typename Window, typename Fixture>
struct OpenedForm {
    OpenedForm(Fixture& f, int mode, std::int16_t slot = 0) : window(f.session) {
        if (slot) {
            f.account().CurrentTrans = slot;
            f.work().CurRecordNo = f.T(slot).RecordNo;
        }
        window.OpenIn(mode);
        ShowActive(window);
    }
    QLineEdit* Box(const char* name) { return BoxOf(window, name); }
    QLabel* Label(const char* name) { return window.template findChild<QLabel*>(name); }
    // A length given in twips, in the window's pixels.
    int Px(int twips) const { return twips * window.logicalDpiY() / 1440; }
    Window window;
};

}  // namespace vestora::testing
