/*
 * Builds a fixed-size window in code, without a form file, and shows it modally. The constructor
 * lays out the icon and two print boxes, all measured in twips times one font scale, so that they
 * grow together with the font. It then makes the dialog an event filter on its child widgets,
 * which is how eventFilter gets to see Escape wherever the focus is. ProgramIcon is also open to
 * other callers and falls back to the logo when the application has no usable icon.
 */
#include "windows/about.h"

#include "widgets/run_modal.h"
#include "model/captions.h"
#include "storage/record_codec.h"
#include "widgets/print_box.h"
#include "windows/logo.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>

#include <string>

namespace vestora::windows {

namespace {
constexpr const char* kAboutLines[] = {
    "This program helps you track and manage employee non-qualified",
    "stock options. Before completing any transactions, you should",
    "consult your accountant, lawyer, or financial advisor about the",
    "legal and financial consequences of those transactions.",
};
}

QPixmap ProgramIcon(int size, qreal devicePixelRatio) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // An icon that is set can still yield no picture, so the result is tested as well before
        // the logo is passed over.
        QPixmap picture = icon.pixmap(QSize(size, size), devicePixelRatio);
        if (!picture.isNull()) return picture;
    }
    // The logo's emblem stands in the left square of its 3:1 picture.
    const QPixmap logo = LogoPicture(QSize(size * 3, size), devicePixelRatio);
    // The copy is cut in device pixels: size 33 at ratio 2 takes 66 by 66 pixels. Setting the
    // ratio on the result makes it show as 33 units again.
    QPixmap emblem = logo.copy(0, 0, qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    emblem.setDevicePixelRatio(devicePixelRatio);
    return emblem;
}

About::About(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About..."));
    const double scale = widgets::FontScale();
    setFixedSize(widgets::Twips(6405, scale), widgets::Twips(2190, scale));

    const int iconSize = widgets::Twips(495, scale);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IconBox"));
    icon->setPixmap(ProgramIcon(iconSize, devicePixelRatioF()));
    icon->setAccessibleName(tr("Vestora icon"));
    icon->setGeometry(widgets::Twips(120, scale), widgets::Twips(120, scale), iconSize, iconSize);

    title_ = new widgets::PrintBox(this);
    title_->setObjectName(QStringLiteral("Title"));
    title_->setGeometry(widgets::Twips(720, scale), widgets::Twips(120, scale), widgets::Twips(5535, scale),
                        widgets::Twips(735, scale));
    // Read from the palette once, here: both boxes share this value.
    const std::uint32_t text = widgets::BgrOf(palette().color(QPalette::WindowText));
    title_->SetStyle({.PointSize = 9.75 * scale, .Italic = true, .Colour = text});
    title_->PrintLine(CaptionText(17));
    title_->SetStyle({.PointSize = 8.25 * scale, .Colour = text});
    title_->PrintLine(CaptionText(18) + std::string(kFileVersion));

    text_ = new widgets::PrintBox(this);
    text_->setObjectName(QStringLiteral("TextBox"));
    // Ends at 1080 + 975 = 2055 twips, inside the window's 2190, and starts below the title box,
    // which ends at 120 + 735 = 855.
    text_->setGeometry(widgets::Twips(240, scale), widgets::Twips(1080, scale), widgets::Twips(5895, scale),
                       widgets::Twips(975, scale));
    text_->SetStyle({.PointSize = 8.25 * scale, .Colour = text});
    for (const char* line : kAboutLines) text_->PrintLine(line);

    // Every key stroke is seen here before the control that has the focus.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Returning true keeps Escape from the focused control; other events go on as usual. Only widgets
// that existed at the end of the constructor are watched, so a child added later needs the filter
// installed on it too.
bool About::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAbout(QWidget* parent) {
    About about(parent);
    widgets::RunModal(about);
}

}  // namespace vestora::windows
