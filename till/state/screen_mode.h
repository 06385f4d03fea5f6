#pragma once
// The arrangement of the order screen: the cashier's choice, or automatic (a mouse means computer).

#include "ui_kit/core/key_value_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvu {

enum class PosScreenMode { computer, tablet };

// The stored name of a mode, and back (exact names only; anything else is nothing).
QString screenModeName(PosScreenMode mode);
std::optional<PosScreenMode> screenModeFromName(const QString &name);

// Answers whether a mouse is connected. Offscreen Qt knows no devices, so tests set their own.
using PointerDetector = std::function<bool()>;
// Replaces the detector for the whole process; an empty one restores the system's.
void setPointerDetector(PointerDetector detector);
// computer when a mouse is connected, else tablet.
PosScreenMode detectScreenMode();

// The screen-mode choice, kept under "kaldro.pos.screenMode". Construction starts restoring it.
class PosScreenModeChoice : public QObject {
    Q_OBJECT
public:
    // store: must outlive the choice (the controller's LanguageStore).
    explicit PosScreenModeChoice(kaldro::KeyValueStore &store, QObject *parent = nullptr);

    // The cashier's choice; nothing means automatic.
    std::optional<PosScreenMode> value() const { return value_; }
    // The choice, else what the connected devices suggest right now (asked at every call).
    PosScreenMode mode() const { return value_ ? *value_ : detectScreenMode(); }

    // Sets the choice (nothing = automatic) and saves it; a restore still reading loses to it.
    QCoro::Task<void> choose(std::optional<PosScreenMode> mode);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> restore(QPointer<PosScreenModeChoice> self, kaldro::KeyValueStore *store);
    void setValue(std::optional<PosScreenMode> value);

    kaldro::KeyValueStore *store_;
    std::optional<PosScreenMode> value_;
    bool chosen_ = false;
};

}  // namespace tolvu
