/*
 * Draws a ring with a 100 degree arc that a timer moves round, and builds a page with one such
 * ring in its centre. Each tick only advances angle_ and asks for a repaint; painting reads the
 * angle and takes its colours from the theme data, or from the palette when there is none.
 */
#include "ui_kit/widgets/kaldro_progress.h"

#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kaldro {

KaldroCircularProgress::KaldroCircularProgress(QWidget *parent) : QWidget(parent) {
    setFixedSize(48, 48);
    if (KaldroMotion::of(this, 1) > 0) {
        auto *turn = new QTimer(this);
        connect(turn, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 12) % 360;
            update();
        });
        turn->start(33);
    }
}

void KaldroCircularProgress::paintEvent(QPaintEvent *) {
    const auto *theme = ThemeService::of(this);
    const auto data = theme ? theme->data() : nullptr;
    const QColor ink = data ? data->progress.color : palette().color(QPalette::Highlight);
    const QColor track = data ? data->progress.circularTrack : palette().color(QPalette::Mid);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(QPen(track, 4));
    p.drawEllipse(ring);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise from three o'clock: angle_ 12 starts the arc
    // at 78, just right of the top.
    p.drawArc(ring, (90 - angle_) * 16, -100 * 16);
}

QWidget *kaldroProgressPage(const QString &key) {
    auto *page = new QWidget;
    page->setObjectName(key);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new KaldroCircularProgress(page), 0, Qt::AlignCenter);
    return page;
}

}  // namespace kaldro
