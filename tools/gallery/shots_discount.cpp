// Pictures of the discount dialog: a percent picked from a quick value with its reason, and an
// amount typed by hand.

#include "tools/gallery/gallery.h"

#include "till/core/async.h"
#include "till/ui/order_entry/discount_dialog.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QTest>

namespace tolvu::gallery {
namespace {

// Opens the discount dialog, waits up to five seconds for its value field, then switches to an
// amount if asked and fills in the value and the reason. Both pictures are one call of this with a
// different mode and value. The mode is switched before the value is typed, and a control that is
// not found is skipped.
void openWith(QWidget *w, const ShotForm &form, bool amount, const char *value) {
    fireAndForget(DiscountDialog::show(w));
    if (!QTest::qWaitFor([w] { return kaldro::findByKey(w, QStringLiteral("discountValue")); }, 5000)) return;
    if (amount) {
        if (QWidget *mode = kaldro::findByKey(w, QStringLiteral("discountMode-amount")))
            QTest::mouseClick(mode, Qt::LeftButton);
        // One turn of the event loop lets the click take effect before the field is looked up
        // again.
        QTest::qWait(0);
    }
    if (auto *field = qobject_cast<QLineEdit *>(kaldro::findByKey(w, QStringLiteral("discountValue"))))
        field->setText(QString::fromUtf8(value));
    if (auto *reason = qobject_cast<QLineEdit *>(kaldro::findByKey(w, QStringLiteral("discountReason"))))
        reason->setText(sample(form, "Гость ждал заказ 40 минут", "Қонақ тапсырысты 40 минут күтті"));
}

GALLERY_SHOT({.name = "discount/percent", .build = [](QWidget *w, const ShotForm &form) { openWith(w, form, false, "10"); }});
GALLERY_SHOT({.name = "discount/amount", .build = [](QWidget *w, const ShotForm &form) { openWith(w, form, true, "1 500"); }});

}  // namespace
}  // namespace tolvu::gallery
