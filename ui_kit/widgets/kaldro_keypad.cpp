/*
 * Draws two entry controls and passes their taps on through callbacks. The stepper runs each
 * change of value or callback through sync(), which rewrites the count and binds both buttons
 * anew; a tap only reports the wanted number, and the count moves when the owner calls setValue().
 * The keypad makes its keys once, in a fixed order that arrange() relies on by index, and press()
 * decides which callback a key goes to. Colours are read from the theme at paint time, so a theme
 * change needs no more than a repaint.
 */
#include "ui_kit/widgets/kaldro_keypad.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kaldro {

namespace {
constexpr double kStepIcon = 20;
constexpr double kStepRadius = 12;
constexpr double kKeyRadius = 12;
// Room on the left and on the right of the clear word, so the word has the key's width less 8 to
// fit in.
constexpr double kClearPadding = 4;
// These two strings are identities, not labels: press(), the accessible name and the painting
// compare against them, and the owner's onKey receives them as they stand. The words shown to the
// user come from KaldroStrings.
const QString kBack = QStringLiteral("back");
const QString kClear = QStringLiteral("clear");
}  // namespace

// ---- stepper ----

KaldroStepButton::KaldroStepButton(KaldroIcon icon, double size, QWidget *parent)
    : KaldroPressable(parent), icon_(std::move(icon)), size_(size) {
    setBorderRadius(kStepRadius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this, [this] { update(); });
}

// The size policy is Fixed, so the layout follows sizeHint(); updateGeometry() makes it ask again.
void KaldroStepButton::setSize(double size) {
    size_ = size;
    updateGeometry();
}

QColor KaldroStepButton::iconColour() const {
    const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
    return isActive() ? n.ink : n.strongLine;
}

// Rounds up so that a fractional size is not cut: 43.2 gives a side of 44.
QSize KaldroStepButton::sizeHint() const {
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

void KaldroStepButton::paintContent(QPainter &painter) {
    const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
    paintBox(painter, rect(), n.surface, kStepRadius, Border{.width = 1, .color = n.strongLine});
    // The centre is taken from a QRectF because QRect::center() works in whole pixels: a side of
    // 44 gives 22 here, not 21, and the icon runs from 12 to 32.
    const QPointF c = QRectF(rect()).center();
    icon_.paint(painter, QRectF(c.x() - kStepIcon / 2, c.y() - kStepIcon / 2, kStepIcon, kStepIcon), iconColour());
}

// Members are initialised in their declared order, with fields_ first, so buttonSize is read from
// fields_ after the move and not from the emptied parameter.
KaldroQuantityStepper::KaldroQuantityStepper(Fields fields, QWidget *parent)
    : QWidget(parent), fields_(std::move(fields)),
      less_(new KaldroStepButton(KaldroIcon::remove(), fields_.buttonSize, this)),
      count_(new KaldroText([](const ThemeData &d) {
          return d.type.titleMedium.withSize(17).withWeight(700).tracked().withColor(d.kaldro.neutrals.ink);
      }, this)),
      more_(new KaldroStepButton(KaldroIcon::add(), fields_.buttonSize, this)) {
    addKey(less_, fields_.lessKey);
    addKey(more_, fields_.moreKey);
    count_->setAlignment(Qt::AlignCenter);
    // A floor for the width keeps the plus button in place when the number gains a digit, as from
    // 9 to 10, while the digits still fit in it.
    count_->setMinimumWidth(int(kCountMinWidth));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(less_);
    row->addWidget(count_);
    row->addWidget(more_);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    followTexts(this, [this] {
        const KaldroStrings &t = KaldroStrings::of();
        less_->setToolTip(t.less());
        less_->setAccessibleName(t.less());
        more_->setToolTip(t.more());
        more_->setAccessibleName(t.more());
    });
    sync();
}

// Does not call onChanged, so an owner that answers a tap with setValue() starts no loop. The
// value is shown as given, even below min; the minus button is then simply off.
void KaldroQuantityStepper::setValue(int value) {
    fields_.value = value;
    sync();
}

void KaldroQuantityStepper::setOnChanged(std::function<void(int)> onChanged) {
    fields_.onChanged = std::move(onChanged);
    sync();
}

void KaldroQuantityStepper::sync() {
    count_->setText(QString::number(fields_.value));
    // With min 0, a value of 1 lets minus offer 0, and at 0 minus gets an empty handler. The
    // handlers read fields_ at the time of the tap, so they use the latest value and callback.
    const bool editable = bool(fields_.onChanged);
    // The owner passes the new value back; the stepper never changes it by itself.
    if (editable && fields_.value > fields_.min)
        less_->setOnTap([this] { fields_.onChanged(fields_.value - 1); });
    else
        less_->setOnTap({});
    // Plus has no upper limit here; an owner that needs one has to apply it in onChanged.
    if (editable)
        more_->setOnTap([this] { fields_.onChanged(fields_.value + 1); });
    else
        more_->setOnTap({});
}

// ---- keypad ----

KaldroKeypadKey::KaldroKeypadKey(QString text, QWidget *parent) : KaldroPressable(parent), text_(std::move(text)) {
    setBorderRadius(kKeyRadius);
    addKey(this, QStringLiteral("keypad-") + text_);
    followTheme(this, [this] { update(); });
    // The accessible name depends on the language for back and clear only. The repaint is needed
    // because the clear key also draws its word, while text_ itself stays the same in any
    // language.
    followTexts(this, [this] {
        const KaldroStrings &t = KaldroStrings::of();
        setAccessibleName(text_ == kBack ? t.eraseDigit() : text_ == kClear ? t.erase() : text_);
        update();
    });
}

void KaldroKeypadKey::paintContent(QPainter &painter) {
    const auto data = ThemeData::of(this);
    const KaldroNeutrals &n = data->kaldro.neutrals;
    const QRectF box = rect();
    paintBox(painter, box, n.page, kKeyRadius, Border{.width = 1, .color = n.line});
    // Back is drawn as an icon and leaves early, so the text path below handles only digits and
    // the clear word.
    if (text_ == kBack) {
        const double side = 24;
        KaldroIcon::backspaceOutlined().paint(
            painter, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), n.ink);
        return;
    }
    const double scale = uiScale(this);
    const TextStyle style = data->type.titleLarge.withSize(text_ == kClear ? 16 : 22).withWeight(600).tracked();
    QFont font = style.font(scale);
    QString text = text_;
    QRectF area = box;
    if (text_ == kClear) {
        // One line, shrunk until it fits between its paddings.
        text = KaldroStrings::of().erase();
        area = box.adjusted(kClearPadding, 0, -kClearPadding, 0);
        // Text width grows roughly in step with the pixel size, so one proportional step is
        // enough: a word 90 wide in an area of 60 takes an 18 pixel font down to 12. Rounding down
        // leans towards fitting, the lower bound of 1 keeps the pixel size valid for QFont, and
        // the test for a positive width avoids dividing by zero.
        const double natural = QFontMetricsF(font).horizontalAdvance(text);
        if (natural > area.width() && natural > 0)
            font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * area.width() / natural))));
    }
    painter.setFont(font);
    painter.setPen(n.ink);
    painter.drawText(area, Qt::AlignCenter, text);
}

KaldroKeypad::KaldroKeypad(std::function<void(const QString &)> onKey, double keyHeight, std::function<void()> onClear,
                           QWidget *parent)
    : QWidget(parent), onKey_(std::move(onKey)), keyHeight_(keyHeight), onClear_(std::move(onClear)) {
    // The order is a contract with arrange(): indexes 0 to 8 are the digits 1 to 9, 9 is "00", 10
    // is "0", 11 is back and 12 is clear. A key added or moved here needs the same change there.
    for (const QString &text : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                QStringLiteral("9"), QStringLiteral("00"), QStringLiteral("0"), kBack, kClear}) {
        auto *key = new KaldroKeypadKey(text, this);
        // The text is captured by value because the loop's list is gone by the time a key is
        // tapped.
        key->setOnTap([this, text] { press(text); });
        keys_.append(key);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    arrange();
}

// Looks for the exact key text, such as "00" or "back", and returns null when no key has it.
KaldroKeypadKey *KaldroKeypad::key(const QString &text) const {
    for (KaldroKeypadKey *key : keys_)
        if (key->text() == text) return key;
    return nullptr;
}

// Without an onClear callback the clear key is not lost: it falls through and reaches onKey as
// "clear".
void KaldroKeypad::press(const QString &text) {
    // A desktop till has no haptic engine: the click the platform would give is nothing here.
    if (text == kClear && onClear_) {
        // The call runs on a local copy, so the function object lives until it returns even if the
        // handler destroys the keypad and onClear_ with it.
        const std::function<void()> clear = onClear_;
        clear();
        return;
    }
    if (onKey_) {
        const std::function<void(const QString &)> onKey = onKey_;
        onKey(text);
    }
}

// Four rows, each a key plus its space above and below: a key height of 56 gives rows of 64 and a
// hint of 256 by 256.
QSize KaldroKeypad::sizeHint() const {
    const double row = keyHeight_ + 2 * kKeySpace;
    return QSize(int(std::ceil(4 * row)), int(std::ceil(4 * row)));
}

// The width may shrink to 4 * 2 * 4 + 40 = 72, but the height stays that of the hint, so the rows
// keep their key height.
QSize KaldroKeypad::minimumSizeHint() const { return QSize(int(std::ceil(4 * 2 * kKeySpace + 40)), sizeHint().height()); }

void KaldroKeypad::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

// At 400 by 256 the digits get 300 of the width in rows of 64. Key "5", index 4, has the cell at
// 100, 64 of 100 by 64 and so stands at 104, 68 with a size of 92 by 56.
void KaldroKeypad::arrange() {
    // Cells share the space exactly; each key stands kKeySpace inside its cell.
    const double w = width(), h = height();
    const double left = w * 3 / 4;
    const double rowH = h / 4;
    auto place = [](KaldroKeypadKey *key, double x, double y, double cw, double ch) {
        const QRectF cell(x + kKeySpace, y + kKeySpace, cw - 2 * kKeySpace, ch - 2 * kKeySpace);
        // Rounding happens only here, on the finished cell, so fractions do not add up from column
        // to column.
        key->setGeometry(QRect(int(std::round(cell.left())), int(std::round(cell.top())), int(std::round(cell.width())),
                               int(std::round(cell.height()))));
    };
    for (int i = 0; i < 9; ++i) place(keys_[i], (i % 3) * left / 3, (i / 3) * rowH, left / 3, rowH);
    place(keys_[9], 0, 3 * rowH, left / 3, rowH);
    place(keys_[10], left / 3, 3 * rowH, 2 * left / 3, rowH);
    place(keys_[11], left, 0, w - left, h / 2);
    place(keys_[12], left, h / 2, w - left, h / 2);
}

}  // namespace kaldro
