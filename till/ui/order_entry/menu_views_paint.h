#pragma once
// The rounded faces of the menu views (a tile's body, a price's box) drawn once per look and
// size into an image and then blitted: stroking antialiased rounded rectangles was a good part of
// a frame of tiles. Inside and outside the rim the pixels are those the painter would draw; on
// the antialiased rim they may differ by a rounding.

#include <QSize>

#include <array>
#include <functional>

class QPainter;

namespace tolvu {

struct FaceLook {
    // What the face depends on besides its size: colours, border widths, parts' places.
    std::array<quint32, 10> parts{};
    bool operator==(const FaceLook &) const = default;
};

// Draws what `draw` draws into a face of `size` at the painter's origin, from the image made for
// the same look, size and pixel ratio when there is one. Where the painter is scaled or placed
// off the pixel grid, `draw` draws straight onto it.
void paintFace(QPainter &painter, QSize size, const FaceLook &look, const std::function<void(QPainter &)> &draw);

// Packs a number with a fraction into a look's part.
quint32 lookPart(double value);

}  // namespace tolvu
