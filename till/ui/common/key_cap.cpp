/*
 * Draws a fixed-size key cap whose colours are worked out anew by look() at each paint, so the
 * setters only store a value and ask for a repaint. The label and the theme can also change the
 * size, so those two paths tell the layout as well. sizeHint() and paintEvent() share textStyle()
 * and the same scale, which keeps the measured text and the drawn text in step.
 */
#include "till/ui/common/key_cap.h"

#include "ui_kit/brand/color_math.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/themed.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvu {

KeyCap::KeyCap(const QString &label, bool accent, bool onDark, bool active, QWidget *parent)
    : QWidget(parent), label_(label), accent_(accent), onDark_(onDark), active_(active) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    kaldro::followTheme(this, [this] {
        updateGeometry();
        update();
    });
}

void KeyCap::setLabel(const QString &label) {
    label_ = label;
    updateGeometry();
    update();
}

void KeyCap::setAccent(bool accent) {
    accent_ = accent;
    update();
}

void KeyCap::setActive(bool active) {
    active_ = active;
    update();
}

void KeyCap::setSurroundingColor(std::optional<QColor> colour) {
    surrounding_ = std::move(colour);
    update();
}

KeyCap::Look KeyCap::look() const {
    const kaldro::KaldroTheme t = kaldro::KaldroTheme::of(this);
    Look look;
    // On-dark wins over accent: with both set, the accent colours are not used.
    if (onDark_) {
        look.text = surrounding_.value_or(t.neutrals.surface);
        look.background = kaldro::withOpacity(look.text, 0.18);
    } else if (accent_) {
        look.text = kaldro::readableOn(t.action());
        look.background = t.action();
    } else {
        look.text = t.neutrals.secondary;
        look.background = t.neutrals.page;
        look.border = kaldro::Border{.width = 1, .color = t.neutrals.line};
    }
    // Runs after the background is chosen, so an inactive cap fades only its text. The colour's
    // own alpha is multiplied in: an opaque text goes to 0.6, a surrounding colour at 0.5 to 0.3.
    if (!active_) look.text = kaldro::withOpacity(look.text, look.text.alphaF() * 0.6);
    return look;
}

kaldro::TextStyle KeyCap::textStyle() const {
    kaldro::TextStyle s = kaldro::ThemeData::of(this)->type.labelSmall.withSize(12).withWeight(700).tracked();
    s.height = 1.2;
    return s;
}

QSize KeyCap::sizeHint() const {
    const kaldro::TextStyle s = textStyle();
    const double scale = kaldro::uiScale(this);
    const double w = QFontMetricsF(s.font(scale)).horizontalAdvance(label_) + 2 * kPaddingH;
    const double h = s.lineHeight(scale) + 2 * kPaddingV;
    // Rounded up so the label is not cut: a label 15.2 wide gives 27.2 and so 28, while one 10
    // wide gives 22 and is raised to 24.
    return QSize(int(std::ceil(std::max(kMinWidth, w))), int(std::ceil(std::max(kMinHeight, h))));
}

void KeyCap::paintEvent(QPaintEvent *) {
    const Look l = look();
    QPainter p(this);
    kaldro::paintBox(p, rect(), l.background, kRadius, l.border);
    p.setFont(textStyle().font(kaldro::uiScale(this)));
    p.setPen(l.text);
    p.drawText(rect(), Qt::AlignCenter, label_);
}

}  // namespace tolvu
