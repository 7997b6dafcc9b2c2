// Runs a window test's modal windows from a script, through the modal runner:
// the window under test by its own script (shown offscreen, waited for), the
// file and print dialogs it opens by steps queued for them. A dialog the
// script did not expect fails the test and is cancelled.
#pragma once

#include "widgets/run_modal.h"
#include "support/file_dialog_runner.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

namespace vestora::testing {

class WindowRunner {
public:
    explicit WindowRunner(QString windowName) : windowName_(std::move(windowName)) {
        widgets::SetModalRunner([this](QDialog& d) { return Run(d); });
    }
    ~WindowRunner() {
        widgets::SetModalRunner(nullptr);
        EXPECT_TRUE(fileSteps.empty() && printSteps.empty()) << "a dialog step was not used";
    }
    WindowRunner(const WindowRunner&) = delete;
    WindowRunner& operator=(const WindowRunner&) = delete;

    // The script of the next showing of the window under test; after it the
    // window is closed, if the script did not close it, with Rejected.
    void Script(std::function<void(QDialog&)> script) {
        script_ = std::move(script);
        ran_ = false;
    }
    bool Ran() const { return ran_; }

    // Types a name into the file dialog's name box and accepts it.
    static void TypeName(QFileDialog& d, const std::string& name) {
        QLineEdit* edit = FileDialogRunner::NameBox(d);
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(name));
        FileDialogRunner::AcceptButton(d)->click();
    }

    std::deque<std::function<void(QFileDialog&)>> fileSteps;
    // A print step returns the dialog's result.
    std::deque<std::function<int(QPrintDialog&)>> printSteps;
    // Called with the window under test before it is shown.
    std::function<void(QDialog&)> beforeShow;

private:
    int Run(QDialog& d) {
        if (auto* file = qobject_cast<QFileDialog*>(&d)) {
            if (fileSteps.empty()) {
                ADD_FAILURE() << "unexpected file dialog";
                return QDialog::Rejected;
            }
            auto step = std::move(fileSteps.front());
            fileSteps.pop_front();
            d.setResult(QDialog::Rejected);
            d.show();
            step(*file);
            d.hide();
            return d.result();
        }
        if (auto* print = qobject_cast<QPrintDialog*>(&d)) {
            if (printSteps.empty()) {
                ADD_FAILURE() << "unexpected print dialog";
                return QDialog::Rejected;
            }
            auto step = std::move(printSteps.front());
            printSteps.pop_front();
            return step(*print);
        }
        if (d.objectName() != windowName_ || !script_) {
            ADD_FAILURE() << "unexpected window: " << d.objectName().toStdString();
            return QDialog::Rejected;
        }
        ran_ = true;
        if (beforeShow) beforeShow(d);
        d.setResult(QDialog::Rejected);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        script_(d);
        d.hide();
        return d.result();
    }

    QString windowName_;
    std::function<void(QDialog&)> script_;
    bool ran_ = false;
};

}  // namespace vestora::testing
