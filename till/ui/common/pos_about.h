#pragma once
// The till's about dialog: who is signed in, with which roles, at which branch, and which
// version runs. It reads the controller when it opens and does not follow it.

#include <QCoro/QCoroTask>

class QWidget;

namespace tolvu {

class PosController;

QCoro::Task<void> showPosAbout(QWidget *screen, PosController *controller);

}  // namespace tolvu
