/*
 * Shows a frameless splash that ends by itself. The constructor lays out the picture and the text;
 * the first paint starts the timer, so time spent before the window appears does not shorten the
 * display. When the timer fires, the dialog accepts itself and ShowLogo returns.
 */
#include "windows/logo.h"

#include "widgets/run_modal.h"
#include "model/captions.h"
#include "widgets/print_box.h"

#include <QCloseEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace vestora::windows {

namespace {
const QColor kCyan(0, 255, 255);
}

QPixmap LogoPicture(QSize size, qreal devicePixelRatio) {
    QImageReader reader(QStringLiteral(":/logo.svg"));
    // Read at device pixels for sharpness: a size of 300 by 100 at a ratio of 2 gives 600 by 200
    // pixels. The ratio set on the pixmap at the end makes it take up 300 by 100 again.
    reader.setScaledSize(size * devicePixelRatio);
    QImage image = reader.read();
    if (image.isNull()) {
        // Without the SVG image plugin: the name in place of the picture.
        image = QImage(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QFont font;
        font.setPixelSize(image.height() / 2);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Vestora"));
    }
    QPixmap picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

Logo::Logo(QWidget* parent, std::chrono::milliseconds shownFor)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), shownFor_(shownFor) {
    setObjectName(QStringLiteral("Logo"));
    setWindowTitle(QString::fromStdString(CaptionText(5)));
    setModal(true);
    setFixedSize(widgets::Twips(5040, 1), widgets::Twips(3180, 1));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kCyan);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);

    const QSize pictureSize(widgets::Twips(4320, 1), widgets::Twips(1440, 1));
    auto* logos = new QLabel(this);
    logos->setObjectName(QStringLiteral("Logos"));
    logos->setPixmap(LogoPicture(pictureSize, devicePixelRatioF()));
    logos->setAccessibleName(QStringLiteral("Vestora"));
    logos->setGeometry((width() - pictureSize.width()) / 2, widgets::Twips(480, 1), pictureSize.width(),
                       pictureSize.height());

    auto* disclaimer = new QLabel(QString::fromStdString(CaptionText(23)), this);
    disclaimer->setObjectName(QStringLiteral("Disclaimer1"));
    disclaimer->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    disclaimer->setGeometry(0, widgets::Twips(2160, 1), width(), widgets::Twips(600, 1));
}

void Logo::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    // The outline of a one-pixel pen reaches one pixel past the rectangle's width and height, so
    // without the adjustment the right and bottom edges would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Later repaints draw the border again but must not start another timer.
    if (counting_) return;
    counting_ = true;
    QTimer::singleShot(shownFor_, this, [this] {
        // Set before accept, so that a close event arriving with the end is let through by
        // closeEvent.
        ended_ = true;
        accept();
    });
}

// The splash has no control box: neither Escape nor the window's close command ends it.
void Logo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void Logo::closeEvent(QCloseEvent* event) {
    if (!ended_) event->ignore();
}

void ShowLogo(QWidget* parent) {
    Logo logo(parent);
    widgets::RunModal(logo);
}

}  // namespace vestora::windows
