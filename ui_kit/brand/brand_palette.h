#pragma once
// The five brand colours of a network, all derived from its one brand colour.

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace kaldro {

struct BrandPalette {
    QColor color;       // the brand colour itself
    QColor soft;        // pale tint: quiet brand fills in the light theme
    QColor onSoft;      // dark shade readable on soft (contrast 7 wherever reachable)
    QColor darkAccent;  // light shade readable on the dark surface and on darkSoft (4.5)
    QColor darkSoft;    // dark tint: quiet brand fills in the dark theme

    static BrandPalette compute(const QColor &brand);
    // The palette of #15803D.
    static const BrandPalette &kaldro();

    // Needs all five colours as hex texts; one missing or unreadable gives nothing.
    static std::optional<BrandPalette> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const BrandPalette &other) const;
    bool operator!=(const BrandPalette &other) const { return !(*this == other); }
};

size_t qHash(const BrandPalette &palette, size_t seed = 0);

}  // namespace kaldro
