#pragma once
// The branch's stop list at the till: whole categories, dishes (the stopped ones, or those a
// search finds) and modifiers, each with its state and a button to stop it or put it back on
// sale. Stopping asks a reason; returning a dish or a category asks to confirm; returning a
// modifier is immediate. Every change goes through the controller, which reloads the menu.

#include "till/models/menu.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvu {

class PosController;

class ModifierStopsDialog {
public:
    // Completes when the dialog closes.
    static QCoro::Task<void> show(QWidget *screen, PosController *controller);
};

// The single-dish change: true when the dish's stop state changed and the note was shown.
QCoro::Task<bool> changeDishStop(QWidget *screen, PosController *controller, MenuVariantRef variant);

// A question with a "back" answer and one filled confirming action (its key given), and the
// text that explains it when given; true only when confirmed.
QCoro::Task<bool> confirmAction(QWidget *screen, QString title, QString confirmLabel, QString confirmKey,
                                std::optional<QString> text = std::nullopt);

}  // namespace tolvu
