// The Plan Explorer opened on an account built in code, and the few ways its
// tests reach its controls.
#pragma once

#include "model/account.h"
#include "session.h"
#include "support/account_builder.h"
#include "support/recording_view.h"
#include "support/scripted_prompt.h"

#include "windows/plan_explorer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vestora::testing {

// Tests build their expected text from the core's std::string results and compare it with Qt's
// QString, so the conversion is needed on almost every check.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// Binary mode keeps line ends as written, so an exported file can be compared byte for byte with
// the core's string. A file that cannot be opened gives an empty string.
inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fixture builds its account, then opens the window on it with Open: the
// selected date is today, no grant chosen, the price 30.00 since today.
struct PlanExplorerFixture : ::testing::Test {
    // The session is built on the prompt, so the prompt must be declared before it: members are
    // built in declaration order, whatever the order here.
    explicit PlanExplorerFixture(DateSerial day) : today(day), session(prompt) {}
    ~PlanExplorerFixture() override { EXPECT_TRUE(prompt.ScriptDone()); }

    // The session is filled before the window is built, because the window is handed the session
    // in its constructor.
    void Open(const Account& account) {
        session.account = account;
        session.SetToday(today);
        Selection& s = session.selection;
        s.Date = today;
        s.Grant = -1;
        s.BasePrice = s.Price = Money(30);
        s.BasePriceDate = today;
        session.SetView(&view);
        window = std::make_unique<windows::PlanExplorer>(session, nullptr);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Focus checks read QApplication::focusWidget, which is null unless one of the
        // application's windows is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template <typename T>
    T* Find(const char* name) {
        // The search goes through nested children and matches both type and object name, so a
        // right name with a wrong type also gives null.
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The old text is cleared first, so an empty text leaves the box empty.
    void Type(const char* box, const QString& text) {
        QLineEdit* edit = Find<QLineEdit>(box);
        edit->setFocus();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }
    void Press(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    QString Cell(const char* table, int row, int column) {
        QTableWidgetItem* item = Find<QTableWidget>(table)->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    // Every cell of a table, row by row.
    std::vector<std::vector<std::string>> Cells(const char* name) {
        QTableWidget* table = Find<QTableWidget>(name);
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < table->columnCount(); ++c)
                rows.back().push_back(table->item(r, c) ? table->item(r, c)->text().toStdString() : "<none>");
        }
        return rows;
    }

    DateSerial today;
    ScriptedPrompt prompt;
    RecordingView view;
    Session session;
    std::unique_ptr<windows::PlanExplorer> window;
};

}  // namespace vestora::testing
