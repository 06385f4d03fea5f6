/*
 * Stacks an entry field over an error text and can put a reveal button at the field's end. A tap
 * on that button only calls the owner's callback; the look changes when the owner then calls
 * setRevealed, which updates the echo mode, the icon and the tooltip together. This lets one
 * switch of the owner drive several inputs. Errors go through setError, which keeps the text and
 * the field's error state in step.
 */
#include "ui_kit/widgets/kaldro_input.h"

#include "ui_kit/connect/kaldro_entry.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kaldro {

namespace {
constexpr double kToggleIcon = 22;

KaldroIcon shownIcon() {
    return KaldroIcon::fromPath(
        "M12 4.5C7 4.5 2.73 7.61 1 12c1.73 4.39 6 7.5 11 7.5s9.27-3.11 11-7.5c-1.73-4.39-6-7.5-11-7.5zM12 17c-2.76 "
        "0-5-2.24-5-5s2.24-5 5-5 5 2.24 5 5-2.24 5-5 5zm0-8c-1.66 0-3 1.34-3 3s1.34 3 3 3 3-1.34 3-3-1.34-3-3-3z");
}

KaldroIcon hiddenIcon() {
    return KaldroIcon::fromPath(
        "M12 7c2.76 0 5 2.24 5 5 0 .65-.13 1.26-.36 1.83l2.92 2.92c1.51-1.26 2.7-2.89 3.43-4.75-1.73-4.39-6-7.5-11-7.5"
        "-1.4 0-2.74.25-3.98.7l2.16 2.16C10.74 7.13 11.35 7 12 7zM2 4.27l2.28 2.28.46.46C3.08 8.3 1.78 10.02 1 12c1.73 "
        "4.39 6 7.5 11 7.5 1.55 0 3.03-.3 4.38-.84l.42.42L19.73 22 21 20.73 3.27 3 2 4.27zM7.53 9.8l1.55 1.55c-.05.21"
        "-.08.43-.08.65 0 1.66 1.34 3 3 3 .22 0 .44-.03.65-.08l1.55 1.55c-.67.33-1.41.53-2.2.53-2.76 0-5-2.24-5-5 0-.79"
        ".2-1.53.53-2.2zm4.31-.78l3.15 3.15.02-.16c0-1.66-1.34-3-3-3l-.17.01z");
}

// The eye of a password input.
class RevealToggle : public KaldroPressable {
public:
    explicit RevealToggle(QWidget *parent) : KaldroPressable(parent) {
        setBorderRadius(10);
        // A click must not take the focus from the field being typed in, and Tab passes the button
        // by.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setShown(bool shown) {
        shown_ = shown;
        update();
    }
    QSize sizeHint() const override { return QSize(44, 44); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintContent(QPainter &painter) override {
        // Centres the icon: in the 44 px button it leaves 11 px on each side. The icon pictures
        // what a tap will do, not the present state, so a shown password gets hiddenIcon.
        const QRectF box((width() - kToggleIcon) / 2, (height() - kToggleIcon) / 2, kToggleIcon, kToggleIcon);
        (shown_ ? hiddenIcon() : shownIcon()).paint(painter, box, KaldroTheme::of(this).neutrals.secondary);
    }

private:
    bool shown_ = false;
};
}  // namespace

KaldroInput::KaldroInput(const QString &key, QWidget *parent) : QWidget(parent) {
    // The height hint is also the maximum, so spare height in a form goes elsewhere and does not
    // stretch the input.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    edit_ = new KaldroEntryField(QString(), this);
    addKey(edit_, key);
    column->addWidget(edit_);

    errorText_ = new KaldroText([](const ThemeData &d) { return d.input.error.withSize(13); }, this);
    errorText_->setWordWrap(true);
    // Derived from the field's key: an input with the key "pin" has its error text under
    // "pinError".
    errorText_->setObjectName(key + QStringLiteral("Error"));
    // A hidden widget takes neither height nor spacing in the column, so an input without an error
    // is just the field.
    errorText_->hide();
    column->addWidget(errorText_);

}

QString KaldroInput::text() const { return edit_->text(); }

void KaldroInput::setText(const QString &text) {
    // Equal text is not set again, so an owner that writes back what the field already holds
    // causes no second change.
    if (edit_->text() != text) edit_->setText(text);
}

void KaldroInput::setError(const std::optional<QString> &error, int maxLines) {
    // An empty text counts as no error, so error() never returns an empty string.
    const std::optional<QString> next = error && !error->isEmpty() ? error : std::nullopt;
    error_ = next;
    errorText_->setText(next.value_or(QString()));
    const QFontMetricsF fm(errorText_->font());
    // Limits the wrapped text to maxLines: at a line spacing of 16.5, three lines make 49.5,
    // rounded up to 50 so that the last line is not clipped. Further lines are cut off.
    errorText_->setMaximumHeight(int(std::ceil(fm.lineSpacing() * maxLines)));
    errorText_->setVisible(next.has_value());
    edit_->setError(next.has_value());
}

void KaldroInput::setHint(const QString &hint) { edit_->setPlaceholderText(hint); }

void KaldroInput::setTextStyle(Style style) { edit_->setTextStyle(std::move(style)); }

// The button is made on the first call only; a later call replaces the callback and ignores the
// key.
void KaldroInput::setRevealToggle(const QString &key, std::function<void()> onToggle) {
    if (!toggle_) {
        auto *toggle = new RevealToggle(edit_);
        addKey(toggle, key);
        toggle->setCursor(Qt::ArrowCursor);
        toggle_ = toggle;
        edit_->setTrailing(toggle);
    }
    toggle_->setOnTap(std::move(onToggle));
    // Brings the new button in line with the current state and, as revealed_ starts false, turns
    // the field into a masked one at once.
    setRevealed(revealed_);
}

void KaldroInput::setRevealed(bool shown) {
    revealed_ = shown;
    edit_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    // The cast holds because setRevealToggle is the one place that sets toggle_, and it stores a
    // RevealToggle. Without a button the echo mode still changes, and the state is kept for a
    // button added later.
    if (auto *toggle = static_cast<RevealToggle *>(toggle_)) {
        toggle->setShown(shown);
        const KaldroStrings &t = KaldroStrings::of();
        toggle->setToolTip(shown ? t.hidePassword() : t.showPassword());
        // The button shows only a picture, so screen readers get the tooltip's words as its name.
        toggle->setAccessibleName(toggle->toolTip());
    }
}

}  // namespace kaldro
