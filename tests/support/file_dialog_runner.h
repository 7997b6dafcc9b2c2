// Runs the program's file dialogs from a script, through the modal runner:
// each dialog shown is the real QFileDialog, shown offscreen, and the next
// step of the script does with it what a person would (type a name and press
// the accept button, press Cancel, press a key). A dialog the script did not
// expect fails the test and is cancelled.
#pragma once

#include "widgets/run_modal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace vestora::testing {

class FileDialogRunner {
public:
    using Step = std::function<void(QFileDialog&)>;

    FileDialogRunner() {
        widgets::SetModalRunner([this](QDialog& dialog) { return Run(dialog); });
    }
    ~FileDialogRunner() { widgets::SetModalRunner(nullptr); }
    FileDialogRunner(const FileDialogRunner&) = delete;
    FileDialogRunner& operator=(const FileDialogRunner&) = delete;

    FileDialogRunner& Then(Step step) { steps_.push_back(std::move(step)); return *this; }
    // Types text into the name box and presses Open or Save.
    FileDialogRunner& Typing(const QString& text) {
        return Then([text](QFileDialog& d) {
            QLineEdit* edit = NameBox(d);
            ASSERT_NE(edit, nullptr);
            edit->clear();
            // Typed with the focus in the box, as a person types: the dialog
            // then follows the text with its list's selection.
            QApplication::setActiveWindow(&d);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            edit->setFocus();
            QTest::keyClicks(edit, text);
            AcceptButton(d)->click();
        });
    }
    FileDialogRunner& Cancelling() {
        return Then([](QFileDialog& d) { d.reject(); });
    }

    bool ScriptDone() const { return steps_.empty(); }

    // What each dialog showed when it opened.
    struct Seen {
        QString title;
        QString folder;
        QStringList nameFilters;
        QString nameBox;
    };
    std::vector<Seen> seen;

    static QLineEdit* NameBox(QFileDialog& d) { return d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    static QPushButton* AcceptButton(QFileDialog& d) {
        auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (box == nullptr) return nullptr;
        return box->button(d.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                      : QDialogButtonBox::Save);
    }

    // The names the dialog's file list shows, once it has read the folder.
    static QStringList ListedNames(QFileDialog& d, int atLeast) {
        auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QStringList names;
        if (list == nullptr) return names;
        (void)QTest::qWaitFor([&] {
            names.clear();
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r)
                names << list->model()->index(r, 0, root).data().toString();
            return names.size() >= atLeast;
        }, 5000);
        names.sort();
        return names;
    }

private:
    int Run(QDialog& dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(&dialog);
        if (fileDialog == nullptr) {
            ADD_FAILURE() << "not a file dialog: " << dialog.windowTitle().toStdString();
            return QDialog::Rejected;
        }
        QLineEdit* edit = NameBox(*fileDialog);
        seen.push_back({dialog.windowTitle(), fileDialog->directory().absolutePath(), fileDialog->nameFilters(),
                        edit ? edit->text() : QString()});
        if (steps_.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << dialog.windowTitle().toStdString();
            return QDialog::Rejected;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        step(*fileDialog);
        dialog.hide();
        return dialog.result();
    }

    std::deque<Step> steps_;
};

}  // namespace vestora::testing
