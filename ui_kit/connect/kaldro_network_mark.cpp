/*
 * Shows a network by its logo, or by its name or first letter when there is none, and asks before
 * the network is left. KaldroNetworkMark is a fixed square that holds a NetworkLogo child only
 * while the link carries logo bytes; otherwise it paints a letter itself. NetworkLogo falls back
 * to the name when the bytes cannot be decoded.
 */
#include "ui_kit/connect/kaldro_network_mark.h"

#include "ui_kit/brand/color_math.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>

namespace kaldro {

NetworkLogo::NetworkLogo(const QByteArray &logo, const QString &name, double height, QWidget *parent)
    : QWidget(parent), height_(height) {
    name_ = new KaldroText([](const ThemeData &d) {
        return d.type.titleMedium.withSize(15).withWeight(700).withColor(d.kaldro.neutrals.ink);
    }, this);
    name_->setWordWrap(false);
    setLogo(logo, name);
}

void NetworkLogo::setLogo(const QByteArray &logo, const QString &name) {
    name_->setText(name);
    setAccessibleName(name);
    // The same bytes are not decoded twice, except when no picture came of them. Empty or
    // unreadable bytes leave the image null, which brings the name into view.
    if (logo != bytes_ || image_.isNull()) {
        bytes_ = logo;
        // Decoding is immediate, so the old picture stands until the new one is there.
        image_ = QImage::fromData(logo);
    }
    name_->setVisible(image_.isNull());
    updateGeometry();
    update();
}

QSize NetworkLogo::sizeHint() const {
    if (image_.isNull() || image_.height() == 0) return QSize(name_->sizeHint().width(), int(std::ceil(height_)));
    // The width follows the picture's proportions: 300 by 100 px at a height of 40 gives 120 by
    // 40. The check above also keeps the division from meeting a zero height.
    return QSize(int(std::ceil(height_ * image_.width() / image_.height())), int(std::ceil(height_)));
}

void NetworkLogo::resizeEvent(QResizeEvent *event) {
    // The name on one line, cut with an ellipsis.
    name_->setGeometry(rect());
    // Cut from the accessible name, which holds the full text; cutting the label's own text would
    // never bring letters back when the widget widens.
    name_->setText(name_->fontMetrics().elidedText(accessibleName(), Qt::ElideRight, width()));
    QWidget::resizeEvent(event);
}

void NetworkLogo::paintEvent(QPaintEvent *) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // The picture is centred in whatever space is left over: 300 by 100 in a square of 60 becomes
    // 60 by 20, drawn at y 20.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, image_);
}

KaldroNetworkMark::KaldroNetworkMark(const NetworkLink &link, double size, QWidget *parent)
    : QWidget(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    // Comes after setFixedSize(), because a new logo child takes its geometry from rect().
    setLink(link);
    followTheme(this, [this] { update(); });
}

void KaldroNetworkMark::setLink(const NetworkLink &link) {
    letter_ = letterOf(link.name);
    setAccessibleName(link.name);
    if (link.logo && !link.logo->isEmpty()) {
        if (!logo_) {
            logo_ = new NetworkLogo(*link.logo, link.name, size_, this);
            logo_->setGeometry(rect());
            // A child added to a parent already on screen stays hidden until it is shown.
            logo_->show();
        } else {
            logo_->setLogo(*link.logo, link.name);
        }
    } else if (logo_) {
        delete logo_;
        logo_ = nullptr;
    }
    update();
}

QString KaldroNetworkMark::letterOf(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("K");
    // Cuts at a grapheme, not a QChar, so a letter with a combining accent or a surrogate pair
    // stays whole. " berlin" gives "B"; a blank name has already given "K".
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

QSize KaldroNetworkMark::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void KaldroNetworkMark::paintEvent(QPaintEvent *) {
    if (logo_) return;
    QPainter p(this);
    const KaldroTheme theme = KaldroTheme::of(this);
    const QColor fill = theme.palette.color;
    paintBox(p, QRectF(0, 0, size_, size_), fill, size_ * kRadiusShare);
    TextStyle style = ThemeData::of(this)->type.titleLarge.withSize(20).withWeight(700);
    // A scale of 1.0 keeps the letter in proportion to the tile, whose size is fixed too.
    p.setFont(style.font(1.0));
    p.setPen(readableOn(fill));
    p.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, letter_);
}

QCoro::Task<bool> confirmLeaveNetwork(QWidget *context, std::optional<QString> networkName) {
    // The name is copied into the builder, and the texts are looked up when the sheet is built.
    const RouteBuilder builder = [networkName](KaldroRoute *route) -> QWidget * {
        const KaldroStrings &t = KaldroStrings::of();
        auto *note = new KaldroNote(networkName ? t.switchNetworkNamed(*networkName) : t.switchNetworkText());
        note->setObjectName(QStringLiteral("switchNetworkNote"));
        auto *leave = new KaldroButton(t.disconnect(), KaldroButtonKind::danger);
        leave->setObjectName(QStringLiteral("confirmLeaveNetwork"));
        leave->setExpand(true);
        leave->setOnPressed([route] { route->pop(true); });
        return new KaldroSheet(t.switchNetworkTitle(), {note}, leave);
    };
    const std::optional<bool> answer = co_await showKaldroSheet<bool>(context, builder, true);
    // Only the button pops true; a sheet closed without an answer counts as staying.
    co_return answer.value_or(false);
}

}  // namespace kaldro
