/*
 * Puts a line edit inside a themed box that picks its border colour from the edit's focus. The
 * theme callback writes font and palette into the edit, so the edit is built before it is
 * registered. The event filter turns focus changes into repaints of the box.
 */
#include "till/ui/till_field.h"

#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/themed.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProxyStyle>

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

TillField::TillField(QWidget *parent)
    : KaldroBox(
          [this](const kaldro::ThemeData &d) {
              const bool focused = edit_ && edit_->hasFocus();
              return Look{d.input.fill, d.input.radius, focused ? d.input.focusedBorder : d.input.enabledBorder};
          },
          parent),
      edit_(nullptr) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setMinimumHeight(44);
    // Focus events go to the edit, not to this box; without the filter the border would keep its
    // old colour until something else repainted it.
    edit_->installEventFilter(this);
    row->addWidget(edit_);
    kaldro::followTheme(this, [this] {
        const auto data = kaldro::ThemeData::of(this);
        edit_->setFont(data->type.bodyLarge.font(kaldro::uiScale(this)));
        QPalette p = edit_->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, data->kaldro.neutrals.ink);
        edit_->setPalette(p);
        update();
    });
}

void TillField::setMasked(bool masked) {
    // A repeated call finds the style in place and keeps it; unmasking leaves it too, as normal
    // echo draws no password character.
    if (masked && !dynamic_cast<BulletStyle *>(edit_->style())) {
        auto *style = new BulletStyle;
        // QWidget::setStyle takes no ownership, so the edit is made the parent and frees the
        // style.
        style->setParent(edit_);
        edit_->setStyle(style);
    }
    // Password echo also keeps copy and drag out of the field.
    edit_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

bool TillField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return KaldroBox::eventFilter(watched, event);
}

}  // namespace tolvu
