/*
 * Builds the till's window around the application: it places the hidden window on a screen, loads
 * the library, registers plug-ins, runs the entry and embeds the root view it set. Showing is left
 * to a zero-delay timer, so the event loop must run before the window appears. A native event
 * filter lives as long as the window and reapplies the title-bar theme when the colour mode
 * changes.
 */
#include "runner/host_window.h"

#include "runner/engine_host.h"
#include "runner/platform/platform.h"
#include "runner/plugins/keychain_storage.h"
#include "runner/plugins/url_launcher.h"
#include "runner/resources/app_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace tolvu::host {

// A default-constructed QSettings finds its storage by the organization and application names, so
// changing them changes where preferences are looked up.
void nameApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral(TOLVU_COMPANY_NAME));
    QCoreApplication::setOrganizationDomain(QStringLiteral(TOLVU_COMPANY_DOMAIN));
    QCoreApplication::setApplicationName(QStringLiteral(TOLVU_PRODUCT_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOLVU_VERSION_TEXT));
}

QString windowTitle() { return QStringLiteral("Tolvu \u00B7 \u041A\u0430\u0441\u0441\u0430"); }

// Follows the Windows colour mode while the program runs.
class HostWindow::ColourModeFilter final : public QAbstractNativeEventFilter {
public:
    explicit ColourModeFilter(HostWindow *window) : window_(window) {}
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override {
        if (window_ && platform::isColourModeChange(message)) window_->applyTitleBarTheme();
        // False lets Qt go on handling the message; the filter only observes.
        return false;
    }

private:
    QPointer<HostWindow> window_;
};

HostWindow::HostWindow(EngineHost &engine) : engine_(engine), colourFilter_(std::make_unique<ColourModeFilter>(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QCoreApplication::instance()->installNativeEventFilter(colourFilter_.get());
}

HostWindow::~HostWindow() {
    // Runs before colourFilter_ is destroyed, so the application never calls a dead filter;
    // instance() is null if the application went first.
    if (auto *app = QCoreApplication::instance()) app->removeNativeEventFilter(colourFilter_.get());
}

void HostWindow::setMinimumClientSize(int width, int height) {
    // Either value 0 means no minimum.
    if (width > 0 && height > 0) setMinimumSize(width, height);
    else setMinimumSize(0, 0);
}

QRect placedOnScreen(QRect wanted, QRect available, QSize minimum) {
    if (available.isEmpty()) return wanted;
    // The minimum is applied last and so wins: 1280 × 720 on a 1280 × 680 area with minimum 1024 ×
    // 700 becomes 1280 × 700.
    const QSize size = wanted.size().boundedTo(available.size()).expandedTo(minimum);
    const auto along = [](int at, int start, int length, int extent) {
        // The inner max keeps clamp's upper bound from falling below its lower one: for height 700
        // in 680 from 0, the bound is 0 rather than -20, and the window starts at 0.
        return std::clamp(at, start, std::max(start, start + length - extent));
    };
    return {QPoint(along(wanted.x(), available.x(), available.width(), size.width()),
                   along(wanted.y(), available.y(), available.height(), size.height())),
            size};
}

bool HostWindow::openWindow(const QString &title, QPoint origin, QSize size) {
    setWindowTitle(title);
    // a 1280 × 720 window at (10, 10) hangs off a 1280 × 720 screen: keep it whole on the one it starts on
    const QScreen *screen = QGuiApplication::screenAt(origin);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Reads minimumSize(), so setMinimumClientSize() has to be called before openWindow() to count
    // here.
    setGeometry(placedOnScreen(QRect(origin, size), screen ? screen->availableGeometry() : QRect(), minimumSize()));
    applyTitleBarTheme();
    if (!engine_.load()) return false;
    // Must precede run(), because the entry may look plug-ins up by name as soon as it starts.
    registerPlugins(engine_);
    if (!engine_.run()) return false;
    embedChild(engine_.rootView());
    // Shown once the entry's pending layout and polish have run.
    QTimer::singleShot(0, this, &HostWindow::reveal);
    return true;
}

void HostWindow::embedChild(QWidget *child) {
    content_ = child;
    // Adding to the layout makes the window the child's parent, and thus its owner.
    layout()->addWidget(child);
    layout()->activate();
    child->setFocus(Qt::OtherFocusReason);
}

void HostWindow::reveal() {
    if (startMaximized_) showMaximized();
    else showNormal();
    // content_ is a QPointer, null if the view was deleted before the timer fired.
    if (content_) content_->setFocus(Qt::ActiveWindowFocusReason);
    Q_EMIT revealed();
}

void HostWindow::applyTitleBarTheme() {
#ifdef Q_OS_WIN
    // winId() creates the native window if there is none yet, so the theme can be set while still
    // hidden.
    platform::ApplyTitleBarTheme(reinterpret_cast<void *>(winId()));
#endif
}

void registerPlugins(EngineHost &engine) {
    engine.plugins().add(std::make_unique<KeychainStorage>());
    engine.plugins().add(std::make_unique<DesktopUrlLauncher>());
}

}  // namespace tolvu::host
