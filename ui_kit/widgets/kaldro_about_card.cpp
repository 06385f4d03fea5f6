/*
 * Lays out and paints a card of label and value pairs, side by side when it is wide enough and
 * stacked when not. The constructor's rows go into rows_, while the version row lives apart in
 * version_, so that it can come, change or go with the update scope and still stand last.
 * arrange() serves both measuring and placing, and paintEvent() finds the dividers from the
 * geometry it left behind. A change to the rows or the theme therefore runs arrange() before it
 * repaints.
 */
#include "ui_kit/widgets/kaldro_about_card.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/update/update_scope.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace kaldro {

namespace {
TextStyle rowStyle(const ThemeData &d) {
    TextStyle s = d.type.bodyMedium.withSize(15);
    s.height = 1.35;
    return s;
}
}  // namespace

KaldroAboutCard::KaldroAboutCard(QList<Row> rows, QWidget *parent) : QWidget(parent) {
    addKey(this, QStringLiteral("aboutCard"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const Row &row : rows) {
        // A missing value and one of nothing but spaces are treated alike: no row.
        const QString value = row.second.value_or(QString()).trimmed();
        if (!value.isEmpty()) addRow(row.first, value);
    }
    // A theme can change the text heights, so the rows are placed anew even when the card keeps
    // its size and gets no resize event.
    followTheme(this, [this] {
        arrange(width(), true);
        updateGeometry();
        update();
    });
}

void KaldroAboutCard::addRow(const QString &label, const QString &value) {
    auto *l = new KaldroText(label, [](const ThemeData &d) { return rowStyle(d).withColor(d.kaldro.neutrals.muted); }, this);
    auto *v = new KaldroText(value, [](const ThemeData &d) {
        return rowStyle(d).withWeight(600).withColor(d.kaldro.neutrals.ink);
    }, this);
    l->setWordWrap(true);
    v->setWordWrap(true);
    addKey(v, QStringLiteral("about-") + label);
    rows_.append(Shown{l, v});
}

QList<QPair<QString, QString>> KaldroAboutCard::shownRows() const {
    QList<QPair<QString, QString>> out;
    for (const Shown &row : rows_) out.append({row.label->text(), row.value->text()});
    if (version_) out.append({version_->label->text(), version_->value->text()});
    return out;
}

// Brings the version row in line with the scope found from the card's present place in the widget
// tree. Without a scope or with an empty version, text stays empty and a row shown earlier is
// removed. A build number below 1 is left out of the text.
void KaldroAboutCard::syncVersion() {
    std::optional<QString> text;
    if (const KaldroUpdate *update = KaldroUpdateScope::maybeOf(this)) {
        const KaldroAppInfo &info = update->info();
        if (!info.version.isEmpty())
            text = info.buildNumber < 1 ? info.version
                                        : KaldroStrings::of().versionAndBuild(info.version, info.buildNumber);
    }
    const std::optional<QString> shown = version_ ? std::optional(version_->value->text()) : std::nullopt;
    // Show events come again and again; an unchanged text keeps its widgets and the layout.
    if (text == shown) return;
    if (version_) {
        delete version_->label;
        delete version_->value;
        version_.reset();
    }
    if (text) {
        // addRow() appends to rows_, so the new pair is taken straight out again; left there it
        // would be listed and laid out twice.
        addRow(KaldroStrings::of().aboutVersion(), *text);
        version_ = rows_.takeLast();
        // Children added to a parent that is already visible stay hidden until they are shown.
        version_->label->show();
        version_->value->show();
    }
    arrange(width(), true);
    updateGeometry();
    update();
}

bool KaldroAboutCard::event(QEvent *event) {
    // A dialog's content is made before it stands in the window: look for the scope once it does.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) syncVersion();
    return QWidget::event(event);
}

bool KaldroAboutCard::sideBySideAt(int width) const { return width >= kSideBySideWidth * uiScale(this); }

int KaldroAboutCard::arrange(int width, bool apply) {
    QList<Shown> all = rows_;
    if (version_) all.append(*version_);
    const bool side = sideBySideAt(width);
    const int inner = std::max(0, width - 2 * kPaddingH);
    // At 400 px and text scale 1, inner is 368, the label takes 112 and the value 368 - 112 - 12 =
    // 244. Stacked, both get the full 368.
    const int labelWidth = side ? int(std::round(kLabelColumn * uiScale(this))) : inner;
    const int valueWidth = side ? std::max(0, inner - labelWidth - kColumnGap) : inner;
    int y = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i > 0) y += 1;  // the divider
        const Shown &row = all.at(i);
        const int lh = heightAt(row.label, labelWidth);
        const int vh = heightAt(row.value, valueWidth);
        const int top = y + kPaddingV;
        if (apply) {
            row.label->setGeometry(kPaddingH, top, labelWidth, lh);
            if (side)
                row.value->setGeometry(kPaddingH + labelWidth + kColumnGap, top, valueWidth, vh);
            else
                row.value->setGeometry(kPaddingH, top + lh + kStackGap, valueWidth, vh);
        }
        // With both texts 20 px high, a row takes 12 + 20 + 12 = 44 px side by side and 12 + 20 +
        // 2 + 20 + 12 = 66 stacked.
        y = top + (side ? std::max(lh, vh) : lh + kStackGap + vh) + kPaddingV;
    }
    return y;
}

// The cast is needed because arrange() is not const; with apply false it moves no widget.
int KaldroAboutCard::heightForWidth(int width) const { return const_cast<KaldroAboutCard *>(this)->arrange(width, false); }

QSize KaldroAboutCard::sizeHint() const {
    // The padding comes on top of the threshold, so at its hinted width the card is side by side:
    // 340 + 32 = 372 at scale 1.
    const int w = int(std::ceil(kSideBySideWidth * uiScale(this))) + 2 * kPaddingH;
    return {w, heightForWidth(w)};
}

// Lets a layout squeeze the card below the threshold, where the rows stack.
QSize KaldroAboutCard::minimumSizeHint() const { return {0, 0}; }

void KaldroAboutCard::resizeEvent(QResizeEvent *) { arrange(width(), true); }

void KaldroAboutCard::paintEvent(QPaintEvent *) {
    const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
    QPainter p(this);
    paintBox(p, QRectF(rect()), n.surface, kRadius, Border{1, n.line});
    QList<Shown> all = rows_;
    if (version_) all.append(*version_);
    // a divider in the fill colour under every row but the last
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        const QWidget *label = all.at(i).label;
        const QWidget *value = all.at(i).value;
        // QRect::bottom() is the last pixel inside, so + 1 steps past it and the padding leads to
        // the very pixel that arrange() left free between the rows.
        const int bottom = std::max(label->geometry().bottom(), value->geometry().bottom()) + 1 + kPaddingV;
        // Starts and ends 1 px inside, clear of the card's border.
        p.fillRect(QRect(1, bottom, width() - 2, 1), n.fill);
    }
}

}  // namespace kaldro
