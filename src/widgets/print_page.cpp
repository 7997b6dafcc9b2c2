/*
 * Lets the user choose a printer, then opens a painter on it for the caller's paint function;
 * PaintFitted is a ready-made way to fill such a page with a picture of a window.
 */
#include "widgets/print_page.h"

#include "widgets/run_modal.h"
#include "model/messages.h"
#include "model/values.h"

#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace vestora::widgets {

bool PrintPage(Session& session, QWidget* parent, const PagePainter& paint) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (RunModal(dialog) != QDialog::Accepted) return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        FormErrorMessage(session, CalcError(CalcError::Kind::PrintingFailed));
        return false;
    }
    paint(painter, printer.pageRect(QPrinter::DevicePixel));
    // Ending the painter finishes the job, so its result, not the painting itself, decides what
    // the caller is told.
    return painter.end();
}

void PaintFitted(QPainter& painter, const QRectF& page, const QWidget& window) {
    const QPixmap image = const_cast<QWidget&>(window).grab();
    if (image.isNull()) return;
    // The smaller ratio decides: an 800 by 600 window on a 4000 by 5000 page is enlarged 5 times,
    // to 4000 by 3000.
    const QSizeF size = image.deviceIndependentSize().scaled(page.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(QPointF(0, 0), size), image, QRectF(image.rect()));
}

}  // namespace vestora::widgets
