/*
 * Reads text scale, reduced motion and colour scheme from Windows, and hands out fixed defaults on
 * other platforms. No facts are kept between reads. Watching installs a native event filter on the
 * application; its callback carries no values, so the receiver has to call read() again.
 */
#include "ui_kit/theme/display_settings.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <QSettings>
#include <QTimer>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace kaldro {

namespace {

#ifdef Q_OS_WIN
// Windows keeps the text size as a percentage, 100 to 225.
constexpr int kLeastTextScale = 100;
constexpr int kGreatestTextScale = 225;

double windowsTextScale() {
    const QSettings key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"), QSettings::NativeFormat);
    bool ok = false;
    const int percent = key.value(QStringLiteral("TextScaleFactor")).toInt(&ok);
    // A missing or non-numeric value leaves ok false and, like a number out of range, gives 1.0; a
    // stored 150 gives 1.5.
    if (!ok || percent < kLeastTextScale || percent > kGreatestTextScale) return 1.0;
    return percent / 100.0;
}

bool windowsReducedMotion() {
    BOOL animate = TRUE;
    // A failed query counts as full motion.
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) return false;
    return animate == FALSE;
}

Brightness windowsBrightness() {
    const QSettings key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                        QSettings::NativeFormat);
    const QVariant light = key.value(QStringLiteral("AppsUseLightTheme"));
    // Validity is checked first because a missing value also converts to 0 and would read as dark.
    return light.isValid() && light.toInt() == 0 ? Brightness::dark : Brightness::light;
}

// Every one of the three changes arrives as WM_SETTINGCHANGE at the top-level windows.
class SettingChangeFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit SettingChangeFilter(std::function<void()> changed) : changed_(std::move(changed)) {}
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        // Only for this event type does message point to a MSG, so the check must come before the
        // cast.
        if (eventType != "windows_generic_MSG") return false;
        if (static_cast<const MSG *>(message)->message != WM_SETTINGCHANGE) return false;
        // One change comes to every window: read once, after the burst.
        if (!pending_) {
            pending_ = true;
            // Runs once control is back in the event loop; until then pending_ swallows further
            // messages. With this as context, the call is dropped if the filter is destroyed
            // first.
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                changed_();
            });
        }
        // False lets the message go on to its window.
        return false;
    }

private:
    std::function<void()> changed_;
    bool pending_ = false;
};

class WindowsDisplaySettings final : public DisplaySettings {
public:
    ~WindowsDisplaySettings() override {
        if (filter_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
    }
    DisplayFacts read() const override { return {windowsTextScale(), windowsReducedMotion(), windowsBrightness()}; }
    void watch(std::function<void()> changed) override {
        // A second call keeps the first callback and ignores the new one. Without an application
        // nothing is stored, so a later call can still succeed.
        if (filter_ || !QCoreApplication::instance()) return;
        filter_ = std::make_unique<SettingChangeFilter>(std::move(changed));
        QCoreApplication::instance()->installNativeEventFilter(filter_.get());
    }

private:
    std::unique_ptr<SettingChangeFilter> filter_;
};
#endif

}  // namespace

std::unique_ptr<DisplaySettings> platformDisplaySettings() {
#ifdef Q_OS_WIN
    return std::make_unique<WindowsDisplaySettings>();
#else
    return std::make_unique<FixedDisplaySettings>();
#endif
}

}  // namespace kaldro
