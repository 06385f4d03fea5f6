/*
 * Draws the till's input box, its labelled form and its chips from the current theme. TillInputBox
 * puts a frameless, transparent QLineEdit inside a painted box and watches it through an event
 * filter, so focus changes repaint the border. TillField stacks a label, such a box and, on
 * request, a counter. TillChip measures and paints itself, and keeps its size when selected.
 */
#include "till/ui/common/till_field.h"

#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>

#include <cmath>

namespace tolvu {

namespace {
// Qt draws a password with the style's character; ours is the bullet on every platform.
class BulletStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
}  // namespace

// The style is installed at the first masking and stays after unmasking, where it does no harm:
// the password character matters only in the password echo mode. The cast keeps a later masking
// from adding a second one. QWidget::setStyle takes no ownership, so the edit is made the style's
// parent and deletes it.
void TillInputBox::setMasked(bool masked) {
    if (masked && !dynamic_cast<BulletStyle *>(edit_->style())) {
        auto *style = new BulletStyle;
        style->setParent(edit_);
        edit_->setStyle(style);
    }
    // Password echo also keeps copy and drag out of the field.
    edit_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

using namespace kaldro;

// Relies on the box layout that the constructor attaches. Index 0 puts the icon ahead of the edit
// and of any icon set earlier.
void TillInputBox::setLeadingIcon(kaldro::KaldroIcon icon, std::function<QColor(const kaldro::KaldroTheme &)> colour) {
    static_cast<QBoxLayout *>(layout())->insertWidget(
        0, new kaldro::KaldroIconView(std::move(icon), 20, std::move(colour), this));
}

// Each call appends another label, so it is meant to be called once per field.
void TillInputBox::setSuffix(const QString &suffix) {
    auto *unit = new kaldro::KaldroText(suffix, [this](const ThemeData &d) {
        return (large_ ? d.type.headlineSmall.withWeight(700) : d.type.bodyLarge).withColor(d.kaldro.neutrals.secondary);
    }, this);
    layout()->addWidget(unit);
}

TillInputBox::TillInputBox(QWidget *parent)
    : KaldroBox(
          [this](const ThemeData &d) {
              const bool focused = edit_ && edit_->hasFocus();
              return Look{.fill = d.input.fill,
                          .radius = d.input.radius,
                          .border = focused ? d.input.focusedBorder : d.input.enabledBorder};
          },
          parent) {
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setMinimumHeight(44);
    edit_->installEventFilter(this);
    // a leading icon goes in before the edit
    layouting::Row{.spacing = 6, .margins = layouting::Margins::symmetric(12, 4), .items = {edit_}}.attachTo(this);
    followTheme(this, [this] { restyle(); });
}

void TillInputBox::setLarge(bool large) {
    large_ = large;
    restyle();
}

// Sets what the edit cannot take from the box around it: font, height and colours. The base colour
// is transparent so that the box's own fill shows behind the text. The closing update repaints the
// box itself.
void TillInputBox::restyle() {
    const auto data = ThemeData::of(this);
    const TextStyle style = large_ ? data->type.headlineSmall.withWeight(700) : data->type.bodyLarge;
    edit_->setFont(style.font(uiScale(this)));
    edit_->setMinimumHeight(large_ ? 52 : 44);
    QPalette p = edit_->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, data->kaldro.neutrals.ink);
    p.setColor(QPalette::PlaceholderText, data->kaldro.neutrals.muted);
    edit_->setPalette(p);
    update();
}

// Only observes: the event goes on to the base class, and its answer decides whether the edit
// receives it. The border look reads hasFocus when it is evaluated, so a focus change needs just a
// repaint.
bool TillInputBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
        if (event->type() == QEvent::MouseButtonPress && onTap_) onTap_();
    }
    return KaldroBox::eventFilter(watched, event);
}

TillField::TillField(const QString &label, const QString &key, QWidget *parent) : QWidget(parent) {
    label_ = new KaldroText(label, [](const ThemeData &d) { return d.input.floatingLabel; });
    label_->setWordWrap(true);
    box_ = new TillInputBox;
    addKey(box_->edit(), key);
    layouting::Column{.spacing = 6, .items = {label_, box_}}.attachTo(this);
}

void TillField::setLabel(const QString &label) { label_->setText(label); }

void TillField::showCounter(int maxLength) {
    // Comes before the count because QLineEdit cuts text that is too long: 8 characters under a
    // limit of 5 become 5, and the counter starts at 5/5.
    edit()->setMaxLength(maxLength);
    if (!counter_) {
        counter_ = new KaldroText([](const ThemeData &d) { return d.input.helper; });
        counter_->setAlignment(Qt::AlignRight);
        layout()->addWidget(counter_);
        connect(edit(), &QLineEdit::textChanged, counter_, [this, maxLength] {
            counter_->setText(QString::number(edit()->text().size()) + u'/' + QString::number(maxLength));
        });
    }
    counter_->setText(QString::number(edit()->text().size()) + u'/' + QString::number(maxLength));
}

TillChip::TillChip(const QString &label, std::function<void()> onTap, QWidget *parent)
    : KaldroPressable(parent), label_(label) {
    setBorderRadius(20);
    // Tapping a chip leaves the keyboard focus where it was, for example in an amount field.
    setFocusPolicy(Qt::NoFocus);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this, [this] {
        updateGeometry();
        update();
    });
}

void TillChip::setLabel(const QString &label) {
    if (label == label_) return;
    label_ = label;
    updateGeometry();
    update();
}

// Needs no updateGeometry, unlike setLabel, since sizeHint does not depend on the selection.
void TillChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

TextStyle TillChip::style() const {
    const auto data = ThemeData::of(this);
    TextStyle s = data->chip.label.withWeight(selected_ ? 600 : 500);
    s.color = selected_ ? KaldroTheme::of(this).onAction() : KaldroTheme::of(this).neutrals.ink;
    return s;
}

// Always measures at weight 600, the selected one, so a chip does not change width when its text
// turns bolder. A label 50.4 px wide gives 50.4 + 28 = 78.4, rounded up to 79. The height is at
// least 40: text 20 high stays at 40, text 30 high needs 42.
QSize TillChip::sizeHint() const {
    const double scale = uiScale(this);
    const QFontMetricsF metrics(style().withWeight(600).font(scale));
    return QSize(int(std::ceil(metrics.horizontalAdvance(label_) + 2 * kPadding)),
                 int(std::ceil(std::max(kHeight, metrics.height() + 12))));
}

void TillChip::paintContent(QPainter &painter) {
    const KaldroTheme t = KaldroTheme::of(this);
    // The half-pixel inset centres the 1 px border line on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
        paintBox(painter, box, t.action(), borderRadius());
    } else {
        paintBox(painter, box, t.neutrals.surface, borderRadius(), Border{.width = 1, .color = t.neutrals.strongLine});
    }
    const TextStyle s = style();
    painter.setFont(s.font(uiScale(this)));
    QColor ink = s.color;
    // Fades the label alone; the box keeps its full colours.
    if (!isActive()) ink.setAlphaF(0.38);
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter, label_);
}

}  // namespace tolvu
