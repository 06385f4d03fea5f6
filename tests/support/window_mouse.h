#pragma once
// Presses and releases at a window's point with a timestamp of the test's choosing, through
// the window system's way in: Qt finds the widget under the point and tells a double click
// from two clicks by the timestamps, as it does for a real mouse.

#include <QPoint>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace tolvu::test {

inline void mouseAt(QWindow *window, QPoint at, QEvent::Type type, int timestamp) {
    const bool press = type == QEvent::MouseButtonPress;
    qt_handleMouseEvent(window, at, window->mapToGlobal(at), press ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
                        type, Qt::NoModifier, timestamp);
    // QTest's own clicks come later than these, never as their double click
    QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, timestamp + 1000);
}

// A click: a press, and its release 20 ms later.
inline void clickAt(QWindow *window, QPoint at, int timestamp) {
    mouseAt(window, at, QEvent::MouseButtonPress, timestamp);
    mouseAt(window, at, QEvent::MouseButtonRelease, timestamp + 20);
}

}  // namespace tolvu::test
