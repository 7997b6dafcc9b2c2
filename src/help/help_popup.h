// The pop-up for F1: a small frameless window beside the control. It takes
// neither the focus nor the keyboard, so that the control sees no focus change;
// while it shows it watches the program's input, and a click, a key or a
// change of focus closes it. The key that closes it goes no further (Escape
// must not also cancel the dialog), except F1, which shows the next pop-up.
#pragma once

#include <QFrame>

class QLabel;

namespace vestora::help {

class HelpPopup : public QFrame {
    Q_OBJECT
public:
    // Shows markdown beside the control (below or above it when there is no
    // room at its right).
    HelpPopup(const QString& markdown, QWidget* control);
    ~HelpPopup() override;

    QString Text() const;
    // Closes it and stops watching the input.
    void Dismiss();

signals:
    // A link in the pop-up was clicked (the pop-up closes).
    void LinkActivated(const QString& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceBeside(QWidget* control);

    QLabel* label_;
};

}  // namespace vestora::help
