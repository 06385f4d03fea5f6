#pragma once
// The till's main window: titled, sized in logical pixels, hidden until the
// application's root view is laid out, then shown maximized.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tolvu::host {

class EngineHost;

class HostWindow final : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(EngineHost &engine);
    ~HostWindow() override;

    void setMinimumClientSize(int width, int height);
    void setStartMaximized(bool on) { startMaximized_ = on; }

    // Creates the window hidden, starts the application inside it and schedules the
    // reveal. False when the application or its view cannot be had.
    bool openWindow(const QString &title, QPoint origin, QSize size);

    void reveal();
    QWidget *childContent() const { return content_; }

Q_SIGNALS:
    void revealed();

private:
    void embedChild(QWidget *child);
    void applyTitleBarTheme();

    class ColourModeFilter;
    EngineHost &engine_;
    QPointer<QWidget> content_;
    std::unique_ptr<ColourModeFilter> colourFilter_;
    bool startMaximized_ = false;
};

// Registers the host's plug-ins in their fixed order: secure storage, then URL launching.
void registerPlugins(EngineHost &engine);

// The window's normal place: the asked rectangle moved and cut so that it lies wholly on the
// available area of its screen, never below the minimum size (then it starts at the area's
// corner). An empty area leaves the rectangle as asked.
QRect placedOnScreen(QRect wanted, QRect available, QSize minimum);

inline constexpr auto kMutexName = "TolvuApp-pos";
QString windowTitle();
// Gives Qt the company and product names of the version resource; before anything reads the
// preferences.
void nameApplication();

}  // namespace tolvu::host
