#pragma once
// A text of the menu views shaped once and drawn as QPainter::drawText draws it into the same
// box with the same flags, to the pixel: shaping the tile and row texts again on every paint was
// most of the cost of a search keystroke. It lays the text out again only when the text, the
// font, the flags or the box's size changed.

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <utility>

class QPainter;

namespace tolvu {

class LaidText {
public:
    // As painter.drawText(box, flags, text) in the painter's font and pen. Flags: Qt::AlignLeft,
    // Qt::AlignHCenter, the vertical alignments, Qt::TextWordWrap and Qt::TextSingleLine; any
    // other flag, direction or text goes to drawText itself.
    void draw(QPainter &painter, const QRectF &box, int flags, const QString &text);
    // As QFontMetricsF(font).boundingRect(QRectF(0, 0, width, huge), flags, text).height(); a
    // text measured and then drawn in the same font is shaped once.
    double height(const QFont &font, double width, int flags, const QString &text);

    // The text stands on one line well inside width, so that QFontMetricsF::elidedText would
    // give it back whole: a text that fits is then shaped once, for this and its paint.
    bool fitsOnOneLine(const QFont &font, double width, const QString &text);

private:
    struct Laid {
        QString text;
        QFont font;
        int flags = 0;  // those that shape and break the lines
        Qt::LayoutDirection direction = Qt::LeftToRight;
        double width = -1;
        double limit = -1;  // the box's height, past which no line is made
        double height = 0;
        double naturalWidth = 0;
        QList<std::pair<double, double>> heights;  // measured: width, height
        std::unique_ptr<QTextLayout> layout;
    };
    static bool handles(int flags, const QString &text);
    static void layOut(Laid &laid, const QFont &font, Qt::LayoutDirection direction, double width, double limit,
                       int flags, const QString &text);

    Laid laid_;
};

}  // namespace tolvu
