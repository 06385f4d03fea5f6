#include "ui_kit/update/update_scope.h"

#include <QVariant>
#include <QWidget>

namespace kaldro {

namespace {
constexpr char kScopeProperty[] = "kaldroUpdate";
}

void KaldroUpdateScope::install(QWidget *window, KaldroUpdate *update) {
    window->setProperty(kScopeProperty, QVariant::fromValue(static_cast<QObject *>(update)));
    // an update that goes before its window leaves no scope behind
    QObject::connect(update, &QObject::destroyed, window, [window] { window->setProperty(kScopeProperty, QVariant()); });
}

KaldroUpdate *KaldroUpdateScope::maybeOf(const QWidget *screen) {
    if (!screen) return nullptr;
    const QObject *holder = screen->window();
    return qobject_cast<KaldroUpdate *>(holder->property(kScopeProperty).value<QObject *>());
}

}  // namespace kaldro
