/*
 * Softens a theme change by fading out a picture of the old look. When the service announces a
 * recolouring, begin grabs the view, lays the picture over it and starts an animation that takes
 * its opacity from 1 to 0, so the view beneath gradually shows through. This relies on the signal
 * coming before the new colours are applied. At most one picture is up at a time, held in
 * overlay_.
 */
#include "ui_kit/theme/theme_animation.h"

#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"

#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace kaldro {

namespace {

// The old picture, drawn ever fainter; taps and keys go to the view below.
class FadingPicture : public QWidget {
public:
    FadingPicture(QPixmap picture, QWidget *parent) : QWidget(parent), picture_(std::move(picture)) {
        setObjectName(QStringLiteral("themeFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(rect(), picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1;
};

}  // namespace

KaldroThemeAnimation::KaldroThemeAnimation(QWidget *view, ThemeService *service, int durationMs)
    : QObject(view), view_(view), service_(service), durationMs_(durationMs), fade_(new QVariantAnimation(this)) {
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setEasingCurve(KaldroMotion::curve());
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The cast relies on begin putting nothing but a FadingPicture into overlay_.
        if (auto *picture = static_cast<FadingPicture *>(overlay_.data())) picture->setOpacity(value.toDouble());
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] { delete overlay_.data(); });
    if (service) connect(service, &ThemeService::aboutToRecolour, this, &KaldroThemeAnimation::begin);
}

void KaldroThemeAnimation::begin() {
    const int ms = KaldroMotion::of(view_, durationMs_);
    if (!view_ || ms <= 0 || !view_->isVisible() || view_->size().isEmpty()) return;
    // A change during a fade starts from what shows now, the fading picture included.
    const QPixmap picture = view_->grab();
    // Stopping early does not emit finished, so the old picture has to be deleted here.
    fade_->stop();
    delete overlay_.data();
    auto *overlay = new FadingPicture(picture, view_);
    overlay->setGeometry(view_->rect());
    overlay->show();
    overlay->raise();
    overlay_ = overlay;
    fade_->setDuration(ms);
    fade_->start();
}

}  // namespace kaldro
