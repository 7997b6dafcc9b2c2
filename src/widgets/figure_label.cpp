/*
 * Gives marked labels an accessible name made of caption and current value. ReadAsFigure stores
 * the caption as a property on the label, FigureFactory recognises the label by it, and
 * FigureInterface builds the name through FigureReading. The factory must be installed before it
 * can answer for any label.
 */
#include "widgets/figure_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocument>

namespace vestora::widgets {

namespace {

constexpr char kCaptionProperty[] = "figureCaption";

QString PlainOf(const QLabel& label) {
    // Rich text is turned to plain text so that tags are not read aloud.
    if (label.textFormat() == Qt::PlainText || !Qt::mightBeRichText(label.text())) return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

class FigureInterface : public QAccessibleWidget {
public:
    explicit FigureInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const auto* label = static_cast<const QLabel*>(widget());
        // Caption and text are fetched at each query, so a value changed later is read without
        // another call.
        return FigureReading(label->property(kCaptionProperty).toString(), PlainOf(*label));
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
};

QAccessibleInterface* FigureFactory(const QString& className, QObject* object) {
    // Qt also asks with the names of base classes, so subclasses of QLabel get here too. A null
    // answer lets Qt try its other factories.
    if (className != QLatin1String("QLabel") || !object || !object->property(kCaptionProperty).isValid())
        return nullptr;
    return new FigureInterface(static_cast<QLabel*>(object));
}

}  // namespace

void ReadAsFigure(QLabel* figure, const QString& caption) {
    // Must be set before the query below, since the factory looks for it.
    figure->setProperty(kCaptionProperty, caption);
    // Setting a label's text already made and kept the plain interface; the
    // next query makes the figure's.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(figure);
    if (made && !dynamic_cast<FigureInterface*>(made)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QString FigureReading(const QString& caption, const QString& value) {
    // The caption "&Total:" with an empty value reads "Total: blank". simplified() also turns line
    // breaks into single spaces.
    QString plainCaption = caption;
    plainCaption.remove(QLatin1Char('&'));
    plainCaption = plainCaption.simplified();
    const QString plainValue = value.simplified();
    return plainCaption + QLatin1Char(' ') + (plainValue.isEmpty() ? QStringLiteral("blank") : plainValue);
}

void InstallFigureAccessibility() { QAccessible::installFactory(&FigureFactory); }

}  // namespace vestora::widgets
