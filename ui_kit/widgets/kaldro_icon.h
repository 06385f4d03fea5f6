#pragma once
// A one-colour icon from a 24 × 24 SVG outline, painted in whatever colour the control
// asks for (the outline's own colour is ignored).

#include <QByteArray>
#include <QColor>
#include <QRectF>

class QPainter;

namespace kaldro {

class KaldroIcon {
public:
    KaldroIcon() = default;
    // The path data ("d") of a 24 × 24 outline.
    static KaldroIcon fromPath(QByteArray pathData);

    static KaldroIcon close();
    static KaldroIcon refresh();
    static KaldroIcon cloudOff();
    static KaldroIcon chevronDown();
    static KaldroIcon radioChecked();
    static KaldroIcon radioUnchecked();
    static KaldroIcon check();
    static KaldroIcon add();
    static KaldroIcon remove();
    static KaldroIcon backspaceOutlined();

    bool isNull() const { return path_.isEmpty(); }
    // Fills box (a square) with the icon in colour, sharp at the painter's pixel ratio.
    void paint(QPainter &painter, const QRectF &box, const QColor &colour) const;

    bool operator==(const KaldroIcon &other) const { return path_ == other.path_; }

private:
    QByteArray path_;
};

}  // namespace kaldro
