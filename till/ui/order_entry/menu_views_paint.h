#pragma once
// The faces of the menu views (a tile's body, its title and sizes, a price's box and texts) drawn
// once per look, texts and size into an image and then blitted: stroking antialiased rounded
// rectangles and drawing the glyphs were most of a frame of tiles, and a tile or price that only
// moves, is shown again or comes back with a later keystroke looks as it did. Away from the
// antialiased rims of borders and glyphs the pixels are those the painter would draw; on a rim
// they may differ by a rounding.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <functional>

class QPainter;

namespace tolvu {

struct FaceLook {
    // What the face depends on besides its size: colours, border widths, parts' places.
    std::array<quint32, 12> parts{};
    // The texts it shows, whole (what is elided follows from them and the size).
    QString texts;
    bool operator==(const FaceLook &) const = default;
};

// Draws what `draw` draws into a face of `size` at the painter's origin, from the image made for
// the same look, size and pixel ratio when there is one. Where the painter is scaled or placed
// off the pixel grid, `draw` draws straight onto it.
void paintFace(QPainter &painter, QSize size, const FaceLook &look, const std::function<void(QPainter &)> &draw);

// The same for texts over a plain colour: the image is drawn on that colour, as the glyphs are
// blended with what lies under them, and only the parts `shown` (the texts' boxes, where that
// colour lies under the face) are blitted.
void paintFaceOver(QPainter &painter, QSize size, const FaceLook &look, const QColor &backdrop,
                   const QList<QRectF> &shown, const std::function<void(QPainter &)> &draw);

// Packs a number with a fraction into a look's part.
quint32 lookPart(double value);

}  // namespace tolvu
