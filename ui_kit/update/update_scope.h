#pragma once
// What the screens read of the self-update module: the running app's version, from the update
// controller that the update scope puts around the whole window. Only the version is here; the
// update's checks, bars and installer come with their own module.

#include <QObject>
#include <QString>

class QWidget;

namespace kaldro {

struct KaldroAppInfo {
    QString version;
    int buildNumber = 0;
};

class KaldroUpdate : public QObject {
    Q_OBJECT
public:
    explicit KaldroUpdate(KaldroAppInfo info, QObject *parent = nullptr) : QObject(parent), info_(std::move(info)) {}
    const KaldroAppInfo &info() const { return info_; }

private:
    KaldroAppInfo info_;
};

// Puts `update` around the window: every screen and dialog in it finds it.
class KaldroUpdateScope {
public:
    static void install(QWidget *window, KaldroUpdate *update);
    // The update controller around the screen's window; null outside any scope.
    static KaldroUpdate *maybeOf(const QWidget *screen);
};

}  // namespace kaldro
