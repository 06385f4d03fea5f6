// Pictures of the till hand-over: the offer with its receivers (chosen, none, a failed load,
// a count refused in its field), the take (the count handed over, a surplus with the reason,
// the server's count and comment), the decline, and the banner of the main screen.

#include "tools/gallery/gallery.h"
#include "tools/gallery/gallery_input.h"

#include "tests/support/branch_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/till_desk/handover_dialog.h"
#include "till/ui/till_desk/take_till_dialog.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// A cashier at branch r-1 with session s-1 open, living as long as the shot's window.
struct TillHolder : QObject {
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    // Null until tillOn() fills it, which happens right after the holder is made. Deleting the
    // holder deletes the till.
    std::unique_ptr<test::BranchTill> till;
};

// Builds the server's record of one waiting hand-over, from u2 to u1 for session s-1, with
// 48500.00 counted by the giver. The two arguments add fields that a shot may want.
QJsonObject pending(const char *handedOver = nullptr, const char *comment = nullptr) {
    QJsonObject o{{"id", "h-1"},
                  {"fromSessionId", "s-1"},
                  {"fromUserId", "u2"},
                  {"fromName", "Ерлан Сейткали"},
                  {"toUserId", "u1"},
                  {"toName", "Айгерим"},
                  {"fromCounted", "48500.00"},
                  {"status", "PENDING"}};
    // A null pointer leaves the key out altogether instead of sending a null or an empty value.
    if (handedOver) o.insert("handedOver", handedOver);
    if (comment) o.insert("fromComment", comment);
    return o;
}

// Makes a signed-in till whose server answers are fixed, and returns its controller. The reference
// stays good until the window is destroyed. The receivers answer is what sets the offer shots
// apart, and the hand-over is what varies between the take shots.
PosController &tillOn(QWidget *window, const ShotForm &form, const test::FakeResponse &receivers,
                      const QJsonObject &handover = pending()) {
    // The holder has no parent on purpose. A QWidget deletes its children before destroyed is
    // emitted, so the till goes after the dialogs that use its controller. As a child created
    // first, it would be deleted before them.
    auto *holder = new TillHolder(nullptr);
    QObject::connect(window, &QObject::destroyed, [holder] { delete holder; });
    holder->till = std::make_unique<test::BranchTill>(form.language);
    test::BranchTill &till = *holder->till;
    // The answers are set before signedIn(), so a request made while signing in already finds
    // them.
    till.pendingAnswer = test::items({handover});
    till.core.on("GET", test::at("/restaurants/r-1/till-handovers/receivers"), receivers);
    // The session id is the same s-1 that pending() names and that the offer dialog is opened
    // with.
    till.signedIn(QJsonObject{{"tillSession", QJsonObject{{"id", "s-1"}}}});
    return *till.controller;
}

// The ids matter to the shots: they choose u3 or u2 from this list.
test::FakeResponse someReceivers() {
    return test::items({QJsonObject{{"userId", "u2"}, {"name", "Ерлан Сейткали"}},
                        QJsonObject{{"userId", "u3"}, {"name", "Мадина Ержанова"}},
                        QJsonObject{{"userId", "u4"}, {"name", "Данияр Ахметов"}}});
}

// Pairs a status of 500 with a JSON error body, so the receivers request fails with a message.
test::FakeResponse serverDown() {
    return test::FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", "INTERNAL"}, {"message", "Сервер не ответил, попробуйте ещё раз"}}}},
        500);
}

// Opens the offer without waiting for it to be closed, then runs the event loop until the dialog
// exists and has its receivers, for at most five seconds. The result can be null, so callers that
// use it check first.
HandoverDialog *offerOn(QWidget *window, PosController &pos) {
    fireAndForget(HandoverDialog::show(window, &pos, QStringLiteral("s-1")));
    // Assigned inside the wait, so each poll searches the window again. After a timeout it holds
    // the last result.
    HandoverDialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = window->findChild<HandoverDialog *>()) && dialog->receivers(); },
                          5000);
    return dialog;
}

// Dereferences the pending hand-over, so the controller must already hold one. The shots get
// theirs from tillOn(), whose default argument supplies it.
void takeOn(QWidget *window, PosController &pos) {
    fireAndForget(TakeTillDialog::show(window, &pos, *pos.till().pendingHandover()));
}

GALLERY_SHOT({.name = "handover/offer",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form, someReceivers());
                  HandoverDialog *dialog = offerOn(window, pos);
                  typeInto(window, "handoverCounted", QStringLiteral("48500"));
                  if (dialog) dialog->choose(QStringLiteral("u3"));
                  typeInto(window, "handoverComment", sample(form, "Размен в левом отсеке, 5 000 мелочью", "Ұсақ ақша сол жақ бөлікте, 5 000 тиынмен"));
              }});

GALLERY_SHOT({.name = "handover/offer-nobody",
              .build = [](QWidget *window, const ShotForm &form) {
                  // An empty list is a successful answer with nobody in it, unlike the failed
                  // request of the next shot.
                  PosController &pos = tillOn(window, form, test::items({}));
                  offerOn(window, pos);
              }});

GALLERY_SHOT({.name = "handover/offer-load-failed",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form, serverDown());
                  // offerOn() waits for receivers, and this load is meant to fail, so the shot
                  // opens the dialog itself and waits for the error. It checks visibility too,
                  // because the widget can exist while hidden.
                  fireAndForget(HandoverDialog::show(window, &pos, QStringLiteral("s-1")));
                  (void)QTest::qWaitFor([&] { return kaldro::findByKey(window, QStringLiteral("handoverLoadError")) &&
                                                     kaldro::findByKey(window, QStringLiteral("handoverLoadError"))->isVisible(); },
                                        5000);
              }});

GALLERY_SHOT({.name = "handover/offer-count-refused",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form, someReceivers());
                  HandoverDialog *dialog = offerOn(window, pos);
                  typeInto(window, "handoverCounted", QStringLiteral("-48500"));
                  if (dialog) {
                      // A receiver is chosen before sending, so the negative count is the only
                      // entry left to refuse.
                      dialog->choose(QStringLiteral("u2"));
                      fireAndForget(dialog->send());
                  }
              }});

GALLERY_SHOT({.name = "handover/take",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form, someReceivers());
                  takeOn(window, pos);
                  // Equals the 48500.00 of pending(), so there is no difference to explain.
                  typeInto(window, "takeCounted", QStringLiteral("48500"));
              }});

GALLERY_SHOT({.name = "handover/take-surplus",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form, someReceivers(),
                                              pending("49700.00", "Размен в левом отсеке, сверху чек Kaspi"));
                  takeOn(window, pos);
                  // 49800 is 100 above the 49700.00 handed over and 1300 above the giver's count,
                  // so it is a surplus against either figure. The reason follows because it
                  // explains that difference.
                  typeInto(window, "takeCounted", QStringLiteral("49800"));
                  typeInto(window, "takeReason", sample(form, "Нашлась купюра под лотком", "Науаның астынан купюра табылды"));
              }});

GALLERY_SHOT({.name = "handover/decline",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form, someReceivers());
                  takeOn(window, pos);
                  (void)QTest::qWaitFor([&] { return kaldro::findByKey(window, QStringLiteral("declineTill")); }, 5000);
                  // The decline takes two steps: the button must be there before it is pressed,
                  // and the reason field is looked for only after that press.
                  press(window, "declineTill");
                  (void)QTest::qWaitFor([&] { return kaldro::findByKey(window, QStringLiteral("declineReason")); },
                                        5000);
                  typeInto(window, "declineReason", sample(form, "Я сегодня не на кассе", "Мен бүгін кассада емеспін"));
              }});

GALLERY_SHOT({.name = "handover/banner",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form, someReceivers());
                  auto *column = new QVBoxLayout(window);
                  column->setContentsMargins(0, 0, 0, 0);
                  column->addWidget(new TakeTillBanner(pos, window));
                  // Takes the spare height, so the banner keeps its own height at the top edge.
                  // The shot sets its own low window sizes because it shows just this strip.
                  column->addStretch(1);
              },
              .wide = {1280, 160},
              .compact = {480, 200}});

}  // namespace
}  // namespace tolvu::gallery
