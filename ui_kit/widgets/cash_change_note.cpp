/*
 * Shows the note a guest will pay with and the change to bring, as two stacked texts in an
 * attention-coloured box. The amounts are kept as given and parsed again in sync(), which
 * setAmounts() and the text follower both call. sync() also sets empty_, which the fill callback
 * reads, so a note without an amount is transparent and takes no height.
 */
#include "ui_kit/widgets/cash_change_note.h"

#include "ui_kit/i18n/guest_order_labels.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QVBoxLayout>

namespace kaldro {

CashChangeNote::CashChangeNote(const QString &cashChangeFrom, const QString &due, QWidget *parent)
    : KaldroBox(
          [this](const ThemeData &d) {
              return Look{.fill = empty_ ? QColor(Qt::transparent) : d.kaldro.attention.background, .radius = 14};
          },
          parent),
      cashChangeFrom_(cashChangeFrom),
      due_(due) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->setAlignment(Qt::AlignTop);
    main_ = new KaldroText([](const ThemeData &d) {
        return d.type.headlineSmall.withWeight(700).withColor(d.kaldro.attention.foreground);
    }, this);
    change_ = new KaldroText([](const ThemeData &d) {
        return d.type.titleMedium.withColor(d.kaldro.attention.foreground);
    }, this);
    main_->setWordWrap(true);
    change_->setWordWrap(true);
    addKey(main_, QStringLiteral("changeFrom"));
    addKey(change_, QStringLiteral("changeToTake"));
    column->addWidget(main_);
    column->addWidget(change_);
    followTexts(this, [this] { sync(); });
}

void CashChangeNote::setAmounts(const QString &cashChangeFrom, const QString &due) {
    if (cashChangeFrom == cashChangeFrom_ && due == due_) return;
    cashChangeFrom_ = cashChangeFrom;
    due_ = due;
    sync();
}

void CashChangeNote::sync() {
    const KaldroStrings &t = KaldroStrings::of();
    const std::optional<qint64> from = tiyn(cashChangeFrom_);
    // No amount to pay with: an empty item of no size (hiding the note itself would make a
    // window of one that has no parent yet).
    empty_ = !from;
    main_->setVisible(!empty_);
    // Hiding the texts alone would leave the margins as a blank strip 16 px high, so they go too.
    // QWIDGETSIZE_MAX lifts the height limit again when an amount comes back.
    layout()->setContentsMargins(empty_ ? QMargins() : QMargins(12, 8, 12, 8));
    setMaximumHeight(empty_ ? 0 : QWIDGETSIZE_MAX);
    update();
    if (!from) {
        // change_ may still hold the text of an earlier amount.
        change_->hide();
        return;
    }
    main_->setText(t.changeFrom(tenge(*from)));
    const std::optional<qint64> change = cashChangeTiyn(cashChangeFrom_, due_);
    change_->setVisible(change.has_value());
    // A change of zero is said in words instead of as an amount.
    if (change) change_->setText(*change == 0 ? t.noChange() : t.changeToTake(tenge(*change)));
}

}  // namespace kaldro
