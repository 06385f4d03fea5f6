/*
 * Shapes a text once and reuses its lines for measuring and drawing. height, fitsOnOneLine and
 * draw share the single layout in laid_, and layOut decides how much of it must be redone:
 * nothing, the line breaks, or the shaping too. Measuring with no height limit and then drawing at
 * the same width, font and line flags reuses the lines when the box is high enough. Flags or
 * characters that handles refuses go to Qt's own functions.
 */
#include "till/ui/order_entry/menu_views_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <cmath>
#include <limits>

namespace tolvu {

namespace {

// The flags that change the lines themselves. Alignment is left out, as draw applies it by offset
// and a new alignment needs no new layout.
constexpr int kLineFlags = Qt::TextWordWrap | Qt::TextSingleLine;
constexpr int kKnownFlags = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter | Qt::AlignBottom |
                            Qt::TextWordWrap | Qt::TextSingleLine;

// The text as drawText lays it out: carriage returns are blanks, a line break is a blank on a
// single line and a line separator elsewhere.
QString shownText(const QString &text, bool singleLine) {
    QString out = text;
    for (QChar &c : out) {
        if (c == u'\r' || (singleLine && c == u'\n'))
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    return out;
}

}  // namespace

bool LaidText::handles(int flags, const QString &text) {
    if (flags & ~kKnownFlags) return false;
    // tabs and length variants take drawText's own road
    for (const QChar c : text)
        if (c == u'\t' || c == QChar(ushort(0x9c))) return false;
    return true;
}

// Brings laid up to date for these inputs. A new text, font, direction or line flag shapes again
// and drops the measured heights; a new width or limit only breaks the lines again in the existing
// layout.
void LaidText::layOut(Laid &laid, const QFont &font, Qt::LayoutDirection direction, double width, double limit, int flags,
                      const QString &text) {
    flags &= kLineFlags;
    const bool wrap = flags & Qt::TextWordWrap;
    const bool sameText = laid.layout && laid.text == text && laid.flags == flags && laid.direction == direction &&
                          laid.font == font;
    if (sameText && laid.width == width && laid.limit == limit) return;
    // Lines measured without a limit are the lines drawn where the box holds them all.
    if (sameText && laid.width == width && std::isinf(laid.limit) && laid.height <= limit) return;
    if (!sameText) {
        laid.text = text;
        laid.flags = flags;
        laid.font = font;
        laid.direction = direction;
        laid.layout = std::make_unique<QTextLayout>(shownText(text, flags & Qt::TextSingleLine), font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        laid.layout->setTextOption(option);
        laid.layout->setCacheEnabled(true);
        laid.heights.clear();
    }
    laid.width = width;
    laid.limit = limit;
    // Unwrapped text gets a line width far beyond usual boxes, so the box's width does not break
    // it.
    const double lineWidth = wrap ? std::max(0.0, width) : double(0x01000000);
    const double leading = QFontMetricsF(font).leading();
    double height = -leading;
    double widest = 0;
    QTextLayout &layout = *laid.layout;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        height += leading;
        // lines stand on whole pixels
        height = std::ceil(height);
        line.setPosition(QPointF(0., height));
        height += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
        // The line that reaches the limit is kept, so the last one may stick out of the box; draw
        // clips it.
        if (height >= limit) break;
    }
    layout.endLayout();
    laid.height = height;
    laid.naturalWidth = widest;
}

void LaidText::draw(QPainter &painter, const QRectF &box, int flags, const QString &text) {
    if (text.isEmpty() || painter.pen().style() == Qt::NoPen) return;
    // right to left turns the alignment round: drawText's own road
    if (!handles(flags, text) || painter.layoutDirection() == Qt::RightToLeft) {
        painter.drawText(box, flags, text);
        return;
    }
    layOut(laid_, painter.font(), painter.layoutDirection(), box.width(), box.height(), flags, text);
    // Negative when the text is higher than the box: 30 centred in 20 starts at -5 and is clipped
    // at both ends.
    double yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = box.height() - laid_.height;
    else if (flags & Qt::AlignVCenter)
        yoff = (box.height() - laid_.height) / 2;
    const double xoff = flags & Qt::AlignHCenter ? (box.width() - laid_.naturalWidth) / 2 : 0;
    const QRectF bounds(box.x() + xoff, box.y() + yoff, laid_.naturalWidth, laid_.height);
    // Clipping costs a save and restore, so it is set only when the text really leaves the box.
    const bool clip = !box.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    const QTextLayout &layout = *laid_.layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The layout itself is left-aligned; each line is centred here by its own advance.
        const double x = flags & Qt::AlignHCenter ? (box.width() - line.horizontalAdvance()) / 2 : 0;
        line.draw(&painter, QPointF(box.x() + x, box.y() + yoff));
    }
    if (clip) painter.restore();
}

bool LaidText::fitsOnOneLine(const QFont &font, double width, const QString &text) {
    // blanks at the ends count to the eliding but not to the width of the line
    if (text.isEmpty() || !handles(Qt::TextSingleLine, text) || text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r') return false;
    // With no limit on the height, a later single-line draw at this width can take over these
    // lines.
    layOut(laid_, font, Qt::LeftToRight, width, std::numeric_limits<double>::infinity(), Qt::TextSingleLine, text);
    // The spare unit keeps borderline texts out: a natural width of 99 in 100 does not count as
    // fitting.
    return laid_.layout->lineCount() == 1 && laid_.naturalWidth + 1 < width;
}

double LaidText::height(const QFont &font, double width, int flags, const QString &text) {
    if (text.isEmpty() || !handles(flags, text))
        return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
    // Laying out again shapes again: the heights measured are kept by width.
    const bool sameText = laid_.layout && laid_.text == text && laid_.flags == (flags & kLineFlags) &&
                          laid_.direction == Qt::LeftToRight && laid_.font == font;
    if (sameText)
        for (const auto &[at, measured] : std::as_const(laid_.heights))
            if (at == width) return measured;
    layOut(laid_, font, Qt::LeftToRight, width, std::numeric_limits<double>::infinity(), flags, text);
    laid_.heights.append({width, laid_.height});
    return laid_.height;
}

}  // namespace tolvu
