/*
 * Turns an app, a layout and a light or dark form into a list of shapes in drawing units, and
 * paints that list scaled to a widget's height. On a paint event the widget looks up its drawing,
 * and the painter maps drawing units to pixels and has each outline text parsed into a path on
 * first use. Drawings and parsed paths sit in two process-wide maps that all logos share. Neither
 * map drops an entry, so the references handed out stay valid while later ones are added. Changes
 * of link or title pass through one refresh step, which renews the accessible name and asks for a
 * repaint.
 */
#include "ui_kit/brand/tolvu_logo.h"

#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/themed.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <algorithm>
#include <map>
#include <tuple>
#include <optional>

namespace kaldro {

namespace {
#include "ui_kit/brand/tolvu_outlines.inc"

constexpr quint32 kMainLight = 0x15171C, kMainDark = 0xFFFFFF;
constexpr quint32 kSecondLight = 0x5B5F68, kSecondDark = 0xC9CCD2;
// Both dots touch the top of the bounds exactly: 116.1 - 82 = 34.1. Moving them up or enlarging
// the radius needs new bounds in artOf, or the dots leave the box.
constexpr QPointF kWordmarkDot{760.4, 116.1};
constexpr QPointF kStatusDot{2527.6, 116.1};
constexpr double kDotRadius = 82;

struct AppArt {
    QRectF horizontal, vertical;
    const char *nameHorizontal;
    const char *nameVertical;
};

// The boxes are the extents of the finished artwork in drawing units, so they must change together
// with the outlines. Heights differ by app, which is why the widget scales by the wordmark row and
// not by the box.
AppArt artOf(TolvuApp app) {
    const auto box = [](double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); };
    switch (app) {
        case TolvuApp::business:
            return {box(77.8, 34.1, 5152.2, 805.8), box(77.8, 34.1, 2618.0, 1334.8), kBusinessHorizontal,
                    kBusinessVertical};
        case TolvuApp::kitchen:
            return {box(77.8, 34.1, 4425.2, 908.2), box(77.8, 34.1, 2618.0, 1421.4), kKitchenHorizontal,
                    kKitchenVertical};
        // Leaves the switch for the return below, so that every path returns a value without a
        // default case.
        case TolvuApp::pos:
            break;
    }
    return {box(77.8, 34.1, 4447.8, 806.3), box(77.8, 34.1, 2618.0, 1335.3), kPosHorizontal, kPosVertical};
}

// Shapes are painted in list order, later ones on top. The status dot stays out of the list
// because its colour and opacity are given at each paint, while the drawing itself is cached.
TolvuDrawing makeDrawing(TolvuApp app, TolvuLayout layout, bool dark) {
    const AppArt art = artOf(app);
    const quint32 main = dark ? kMainDark : kMainLight;
    const quint32 second = dark ? kSecondDark : kSecondLight;
    const bool horizontal = layout == TolvuLayout::horizontal;
    TolvuDrawing d;
    d.bounds = horizontal ? art.horizontal : art.vertical;
    d.shapes.push_back({kWordmark, main, 1});
    d.shapes.push_back({TolvuCircle{kWordmarkDot, kDotRadius}, main, 1});
    if (horizontal) d.shapes.push_back({QRectF(QPointF(2768, 256), QPointF(2782, 800)), second, 0.45});
    d.shapes.push_back({horizontal ? art.nameHorizontal : art.nameVertical, second, 1});
    d.dotCentre = kStatusDot;
    d.dotRadius = kDotRadius;
    return d;
}

// Reads the outline's tokens one at a time: command letters and numbers; everything
// else only separates them.
class Tokens {
public:
    // Reads the first token at once: the class always holds one token of lookahead, and the parser
    // decides by looking at it before taking it.
    explicit Tokens(QStringView text) : text_(text) { advance(); }

    bool atEnd() const { return !command_ && !number_; }
    std::optional<QChar> command() const { return command_; }
    bool isNumber() const { return number_.has_value(); }
    // Call only when isNumber() is true, as the value is read without a check.
    double takeNumber() {
        const double v = *number_;
        advance();
        return v;
    }
    void skip() { advance(); }

private:
    static bool isCommand(QChar c) { return QStringView(u"MLHVQCZ").contains(c); }
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    // At most one of command_ and number_ is set afterwards; both empty means the end of the text.
    // Lower-case letters are not commands and are passed over like blanks.
    void advance() {
        command_.reset();
        number_.reset();
        while (pos_ < text_.size()) {
            const QChar c = text_[pos_];
            if (isCommand(c)) {
                command_ = c;
                ++pos_;
                return;
            }
            if (auto end = numberEnd(pos_)) {
                number_ = text_.mid(pos_, *end - pos_).toDouble();
                pos_ = *end;
                return;
            }
            ++pos_;
        }
    }

    // An optional "-", digits with at most one "." among them, ending in a digit.
    std::optional<qsizetype> numberEnd(qsizetype from) const {
        qsizetype i = from;
        if (text_[i] == u'-') ++i;
        bool point = false;
        std::optional<qsizetype> lastDigit;
        for (; i < text_.size(); ++i) {
            const QChar c = text_[i];
            if (isDigit(c)) {
                lastDigit = i;
            } else if (c == u'.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (!lastDigit) return std::nullopt;
        return *lastDigit + 1;
    }

    QStringView text_;
    qsizetype pos_ = 0;
    std::optional<QChar> command_;
    std::optional<double> number_;
};

[[noreturn]] void notDrawn(const QString &command, QStringView text) {
    throw TolvuPathError(QStringLiteral("TolvuLogo: the command «%1» is not drawn").arg(command), text.toString());
}
}  // namespace

// The top byte of argb is masked off, so transparency comes from opacity alone.
QColor TolvuShape::colour() const {
    QColor c = QColor::fromRgb(argb & 0xFFFFFF);
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

const TolvuDrawing &tolvuDrawing(TolvuApp app, TolvuLayout layout, bool dark) {
    static std::map<std::tuple<TolvuApp, TolvuLayout, bool>, TolvuDrawing> table;
    const auto key = std::make_tuple(app, layout, dark);
    auto it = table.find(key);
    // Map nodes do not move on insertion, which TolvuPainter relies on: it keeps a pointer to the
    // drawing.
    if (it == table.end()) it = table.emplace(key, makeDrawing(app, layout, dark)).first;
    return it->second;
}

TolvuPathError::TolvuPathError(const QString &message, QString source)
    : std::runtime_error(message.toStdString()), source_(std::move(source)) {}

QPainterPath parseTolvuPath(QStringView text) {
    QPainterPath path;
    // With the winding rule, overlapping contours of one direction stay filled, and a hole needs a
    // contour running the other way. Qt's default, odd-even, would cut holes at overlaps.
    path.setFillRule(Qt::WindingFill);
    Tokens tokens(text);
    QString current;
    QPointF point(0, 0);
    QPointF start(0, 0);
    const auto number = [&] {
        if (!tokens.isNumber()) notDrawn(current, text);
        return tokens.takeNumber();
    };
    const auto pointArg = [&] {
        // Read x in a statement of its own: the order in which arguments are evaluated is not
        // fixed, and both calls consume a token.
        const double x = number();
        return QPointF(x, number());
    };
    // A command stays current until the next letter, so its arguments may repeat: "H 10 20" draws
    // to x = 10, then to x = 20.
    while (!tokens.atEnd()) {
        if (auto c = tokens.command()) {
            current = *c;
            tokens.skip();
            // A letter closes, or starts a command that reads numbers.
            if (current != u"Z" && !tokens.isNumber()) notDrawn(current, text);
        }
        if (current.isEmpty()) notDrawn(current, text);
        const QChar c = current[0];
        if (c == u'M') {
            point = start = pointArg();
            path.moveTo(point);
            // Further pairs after a move are lines: "M 0 0 10 0" moves to (0, 0) and draws to (10,
            // 0).
            current = QStringLiteral("L");
        } else if (c == u'L') {
            point = pointArg();
            path.lineTo(point);
        } else if (c == u'H') {
            point.setX(number());
            path.lineTo(point);
        } else if (c == u'V') {
            point.setY(number());
            path.lineTo(point);
        } else if (c == u'Q') {
            const QPointF control = pointArg();
            point = pointArg();
            path.quadTo(control, point);
        } else if (c == u'C') {
            const QPointF c1 = pointArg();
            const QPointF c2 = pointArg();
            point = pointArg();
            path.cubicTo(c1, c2, point);
        } else {  // Z
            path.closeSubpath();
            // A following H or V takes its other coordinate from the start of the closed contour.
            point = start;
            // Numbers after a Z would close the same path forever.
            if (tokens.isNumber()) notDrawn(current, text);
        }
    }
    return path;
}

namespace {
std::map<QString, QPainterPath> &pathCache() {
    static std::map<QString, QPainterPath> cache;
    return cache;
}
}  // namespace

const QPainterPath &tolvuPath(const QString &text) {
    auto &cache = pathCache();
    auto it = cache.find(text);
    // The text is parsed before anything is inserted, so one that throws leaves no entry and
    // throws again on the next call.
    if (it == cache.end()) it = cache.emplace(text, parseTolvuPath(text)).first;
    return it->second;
}

int tolvuPathCacheSize() { return int(pathCache().size()); }

void TolvuPainter::paint(QPainter &painter, QSizeF box) const {
    const TolvuDrawing &d = *drawing_;
    // Also keeps the scale below from dividing by zero.
    if (d.bounds.isEmpty() || box.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Scale comes before translate because Qt applies the later call to the coordinates first: a
    // left edge of 77.8 becomes 0 and is then scaled. Swapped, the offset would be taken in
    // pixels.
    painter.scale(box.width() / d.bounds.width(), box.height() / d.bounds.height());
    painter.translate(-d.bounds.left(), -d.bounds.top());
    for (const TolvuShape &shape : d.shapes) {
        painter.setBrush(shape.colour());
        if (const auto *outline = std::get_if<const char *>(&shape.form)) {
            painter.drawPath(tolvuPath(QString::fromUtf8(*outline)));
        } else if (const auto *rect = std::get_if<QRectF>(&shape.form)) {
            painter.drawRect(*rect);
        } else {
            const auto &circle = std::get<TolvuCircle>(shape.form);
            painter.drawEllipse(circle.centre, circle.radius, circle.radius);
        }
    }
    QColor dot = dotColour_;
    // Replaces the alpha of the given colour; the two are not multiplied.
    dot.setAlphaF(float(std::clamp(dotOpacity_, 0.0, 1.0)));
    painter.setBrush(dot);
    painter.drawEllipse(d.dotCentre, d.dotRadius, d.dotRadius);
    painter.restore();
}

TolvuLogo::TolvuLogo(TolvuApp app, TolvuLayout layout, double height, KaldroLink link, const QString &title,
                     QWidget *parent)
    : QWidget(parent), app_(app), layout_(layout), height_(height), link_(link), title_(title),
      blink_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    blink_->setDuration(kBlinkMs);
    blink_->setStartValue(1.0);
    blink_->setEndValue(kBlinkLow);
    blink_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(blink_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    followTheme(this, [this] { refresh(); });
    followTexts(this, [this] { refresh(); });
}

QColor TolvuLogo::dotColor(bool dark) { return dark ? QColor(0x22, 0xC5, 0x5E) : QColor(0x15, 0x80, 0x3D); }

void TolvuLogo::setLink(KaldroLink link) {
    // An unchanged link returns early, so repeated reports of the same state do not rewind the
    // animation.
    if (link_ == link) return;
    link_ = link;
    refresh();
}

void TolvuLogo::setTitle(const QString &title) {
    if (title_ == title) return;
    title_ = title;
    refresh();
}

bool TolvuLogo::isDark() const { return KaldroTheme::of(this).isDark(); }

const TolvuDrawing &TolvuLogo::drawing() const { return tolvuDrawing(app_, layout_, isDark()); }

// The height given is that of the wordmark row, not of the whole box. For pos in the vertical
// layout at 76.59, k is 0.1 and the box is 254.02 by 130.12.
QSizeF TolvuLogo::boxSize() const {
    const double k = height_ / kRowUnits;
    const QRectF b = tolvuDrawing(app_, layout_, false).bounds;  // both forms share the bounds
    return QSizeF(b.width() * k, b.height() * k);
}

// An animation stopped midway keeps the opacity it had reached; the fixed 1 applies once it is
// also rewound.
double TolvuLogo::dotOpacity() const {
    return blink_->state() == QAbstractAnimation::Stopped && blink_->currentTime() == 0
               ? 1.0
               : blink_->currentValue().toDouble();
}

// Rounded up so that no edge is clipped: 254.02 by 130.12 becomes 255 by 131.
QSize TolvuLogo::sizeHint() const {
    const QSizeF box = boxSize();
    return QSize(int(std::ceil(box.width())), int(std::ceil(box.height())));
}

void TolvuLogo::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Paints into the unrounded box, so the proportions stay exact and the spare fraction of a
    // pixel is left at the right and bottom.
    TolvuPainter(drawing(), dotColor(isDark()), dotOpacity()).paint(painter, boxSize());
}

void TolvuLogo::showEvent(QShowEvent *event) {
    resetBlink();
    QWidget::showEvent(event);
}

void TolvuLogo::refresh() {
    setAccessibleName(title_ + QStringLiteral(", ") + kaldroLinkLabel(link_));
    resetBlink();
    updateGeometry();
    update();
}

void TolvuLogo::resetBlink() {
    // Stopping leaves the current time where it was, so the rewind is needed for dotOpacity() to
    // return to 1.
    blink_->stop();
    blink_->setCurrentTime(0);
}

}  // namespace kaldro
