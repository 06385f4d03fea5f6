#pragma once
// The root view's change of colours: when the palette or the light or dark form changes, the
// picture of the view as it stood is laid over it and fades out, so the new colours come in
// over the duration. Nothing is laid over under reduced motion or while the view is hidden; the
// widgets below take their new colours at once either way.

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace kaldro {

class ThemeService;

class KaldroThemeAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    // A child of view; follows the service's changes.
    KaldroThemeAnimation(QWidget *view, ThemeService *service, int durationMs = kDurationMs);

    // The fading picture while a change runs, else null.
    QWidget *overlay() const { return overlay_; }

private:
    void begin();

    QPointer<QWidget> view_;
    QPointer<ThemeService> service_;
    int durationMs_;
    QPointer<QWidget> overlay_;
    QVariantAnimation *fade_;
};

}  // namespace kaldro
