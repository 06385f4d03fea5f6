// Pictures of the till desk's gates: the till opening (counts that match, a shortage below the
// float, blind with another cashier's cash, a balance that did not load), the shift-required
// screen with the check-in code and with the pairing hint, its two dialogs, and the shared pieces.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/pos_till.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/checkin_point.h"
#include "till/ui/till_desk/shift_required_screen.h"
#include "till/ui/till_desk/till_components.h"
#include "till/ui/till_desk/till_open_screen.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// Builds pictures of the till desk's screens on top of a test till with canned server answers. A
// shot describes the opening data, the holder turns it into answers, signs the till in and lays
// out the window, and the real screen is then built on the holder's controller. Loading runs
// through the event loop, so the helpers wait for it to end before they look up fields or open
// dialogs. The window owns the holder, and the holder deletes its screens ahead of the till they
// refer to.
struct Opening {
    // Becomes the "items" list of the financial accounts answer; not used when loadFails is set.
    QJsonArray accounts = {};
    QJsonObject shift = {};
    // Turns only the accounts answer into a 500 error. The shift and the past sessions still load.
    bool loadFails = false;
};

// A till signed in to r-1 living as long as the shot's window; its screens stand in that window.
struct TillHolder : QObject {
    TillHolder(QWidget *window, const ShotForm &form, const Opening &opening)
        : QObject(window), till(std::make_unique<test::PosTill>(1, form.language)) {
        // The answers from here on are in place before signedIn(), so that requests made during
        // sign-in already meet them.
        till->shiftAnswer = test::FakeResponse::json(opening.shift);
        const test::FakeResponse accounts =
            opening.loadFails ? test::FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "INTERNAL"}}}}, 500)
                              : test::FakeResponse::json(QJsonObject{{"items", opening.accounts}});
        till->core.on("GET", test::at("/financial-accounts"), accounts);
        // One past session, closed with 20000.00 counted, the same sum as the float and the
        // balance in the equal and shortage pictures.
        till->core.on("GET", test::at("/till-sessions"),
                      test::FakeResponse::json(QJsonObject{
                          {"items", QJsonArray{QJsonObject{{"id", "ts-0"},
                                                           {"status", "CLOSED"},
                                                           {"openedAt", "2026-12-20T03:00:00Z"},
                                                           {"closingCounted", "20000.00"},
                                                           {"mixupHints", QJsonArray{}}}}}}));
        till->user.insert("displayName", "Данияр Ахметов");
        till->signedIn();
        // Created on the window, which therefore owns it; the holder keeps only a guarded pointer.
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // the screens go before the till they show
    ~TillHolder() override { qDeleteAll(shown); }
    // The reference is good only while the holder lives, so whatever is built on it should be
    // given to add().
    PosController &pos() { return *till->controller; }
    // Placing a screen also records it for the destructor. One put into the layout directly would
    // be left to the window and could outlive the till.
    void add(QWidget *screen) {
        shown.append(screen);
        layout->addWidget(screen);
    }

    // The destructor's body runs before members are destroyed, so the till is still whole while
    // the screens are being deleted.
    std::unique_ptr<test::PosTill> till;
    QPointer<QVBoxLayout> layout;
    // Guarded pointers, because the window is the parent of these screens too. One that is already
    // gone reads as null, and deleting null does nothing, so no screen is deleted twice.
    QList<QPointer<QWidget>> shown;
};

// A null balance leaves the key out altogether, which is how the blind picture is told that the
// expected sum is not known; account("20000.00") includes it.
QJsonObject account(const char *balance) {
    QJsonObject a{{"id", "fa-1"}, {"name", "Касса"}, {"type", "CASH_REGISTER"}};
    if (balance) a.insert("balance", balance);
    return a;
}

// The float equals the balance used below, so a count of 20000 matches both and 15000 falls 5000
// short of both.
const QJsonObject kClosedTill{{"sessionRequired", true}, {"floatAmount", "20000.00"}};

// Keeps the event loop running until the condition holds, for five seconds at most. The result is
// dropped on purpose: on a timeout the shot goes on and shows the screen as it stands.
void settle(const std::function<bool()> &done) { (void)QTest::qWaitFor(done, 5000); }

TillOpenScreen *openingOn(QWidget *window, const ShotForm &form, const Opening &opening, const QString &typed,
                          const QString &reason = {}) {
    auto *holder = new TillHolder(window, form, opening);
    auto *screen = new TillOpenScreen(holder->pos());
    holder->add(screen);
    // The fields are looked up only after loading has ended, since the screen may not have them
    // before that.
    settle([screen] { return !screen->loading(); });
    if (auto *count = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("tillOpenCounted"))))
        count->setText(typed);
    // Looked up after the count is set, so a reason field that appears only because of the count
    // is found as well. When there is none, the cast gives null and the step is skipped.
    if (auto *field = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("tillOpenReason"))))
        field->setText(reason);
    return screen;
}

GALLERY_SHOT({.name = "till-desk/open-equal",
              .build = [](QWidget *window, const ShotForm &form) {
                  openingOn(window, form, {.accounts = {account("20000.00")}, .shift = kClosedTill}, "20000");
              }});

GALLERY_SHOT({.name = "till-desk/open-shortage",
              .build = [](QWidget *window, const ShotForm &form) {
                  // 15000 counted against 20000.00 gives a shortage of 5000, so a reason is typed
                  // too.
                  openingOn(window, form, {.accounts = {account("20000.00")}, .shift = kClosedTill}, "15000",
                            sample(form, "Сдали размен в банк", "Ұсақ ақшаны банкке тапсырдық"));
              }});

GALLERY_SHOT({.name = "till-desk/open-blind-custody",
              .build = [](QWidget *window, const ShotForm &form) {
                  // A copy, so adding the custody entry leaves the shared constant as it was for
                  // the other pictures.
                  QJsonObject shift = kClosedTill;
                  shift.insert("custody", QJsonObject{{"userId", "u-other"}, {"name", "Мадина Ержанова"},
                                                      {"amount", "23500.00"}});
                  openingOn(window, form, {.accounts = {account(nullptr)}, .shift = shift}, "");
              }});

GALLERY_SHOT({.name = "till-desk/open-load-failed",
              .build = [](QWidget *window, const ShotForm &form) {
                  // The accounts are left out, as the failed answer would not carry them anyway.
                  openingOn(window, form, {.shift = kClosedTill, .loadFails = true}, "");
              }});

ShiftRequiredScreen *shiftOn(QWidget *window, const ShotForm &form, bool paired) {
    auto *holder = new TillHolder(window, form, {.shift = QJsonObject{{"required", true}}});
    if (paired) {
        // The token is written, and the write awaited, before the screen is built, so the screen
        // finds the till paired from the start.
        test::await(holder->till->secrets->write(QStringLiteral("checkinPointToken"), QStringLiteral("pt-1")));
        // The refresh time is counted from the till's own test clock, 17 seconds ahead, so it does
        // not depend on the day the picture is made.
        holder->till->core.on(
            "GET", test::at("/shift-qr/current"),
            test::FakeResponse::json(QJsonObject{{"qr", "tolvu-shift:r-1:7f3a9c21d04e5b86"},
                                                 {"restaurantId", "r-1"},
                                                 {"restaurantName", "Абай"},
                                                 {"refreshAt", holder->till->clock.at.addSecs(17).toUTC().toString(Qt::ISODate)}}));
    }
    auto *screen = new ShiftRequiredScreen(holder->pos());
    holder->add(screen);
    CheckinPoint *point = &holder->pos().point();
    // An unpaired till has no code to wait for, so there only the loading counts; asking for a
    // code as well would run into the full timeout.
    settle([point, paired] { return point->loaded() && (!paired || point->code()); });
    return screen;
}

GALLERY_SHOT({.name = "till-desk/shift-code",
              .build = [](QWidget *window, const ShotForm &form) { shiftOn(window, form, true); },
              .wide = {1280, 900},
              .compact = {800, 1400}});

GALLERY_SHOT({.name = "till-desk/shift-unpaired",
              .build = [](QWidget *window, const ShotForm &form) { shiftOn(window, form, false); },
              .wide = {1280, 900},
              .compact = {800, 1400}});

GALLERY_SHOT({.name = "till-desk/pair-dialog",
              .build = [](QWidget *window, const ShotForm &form) {
                  ShiftRequiredScreen *screen = shiftOn(window, form, false);
                  // Not awaited, since the task goes on while the dialog is open. The wait below
                  // ends once the dialog's field can be found.
                  fireAndForget(screen->panel()->pair());
                  settle([window] { return kaldro::findByKey(window, QStringLiteral("pointPairingCode")); });
                  if (auto *edit = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("pointPairingCode"))))
                      edit->setText(QStringLiteral("POINT-2026"));
              }});

GALLERY_SHOT({.name = "till-desk/phone-dead-dialog",
              .build = [](QWidget *window, const ShotForm &form) {
                  ShiftRequiredScreen *screen = shiftOn(window, form, false);
                  fireAndForget(screen->phoneDead());
                  // Waits for the send button, the sign that the dialog is up; nothing is pressed.
                  settle([window] { return kaldro::findByKey(window, QStringLiteral("phoneDeadSend")); });
              }});

GALLERY_SHOT({.name = "till-desk/components",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TillHolder(window, form, {.shift = QJsonObject{}});
                  auto *page = new QWidget;
                  auto *column = new QVBoxLayout(page);
                  column->setContentsMargins(24, 24, 24, 24);
                  column->setSpacing(16);
                  column->addWidget(new BranchTopBar(holder->pos()));
                  // One value just under zero and one well above it, so the box is shown for both
                  // directions of a difference.
                  column->addWidget(new DifferenceBox(Money(-1)));
                  column->addWidget(new DifferenceBox(Money(350000)));
                  auto *close = new kaldro::KaldroButton(sample(form, "Закрыть кассу", "Кассаны жабу"));
                  auto *give = new kaldro::KaldroButton(sample(form, "Передать", "Тапсыру"), kaldro::KaldroButtonKind::secondary);
                  // The empty handlers give both buttons something to call, although pressing them
                  // does nothing.
                  for (kaldro::KaldroButton *b : {close, give}) b->setOnPressed([] {});
                  column->addWidget(new TillStrip(kaldro::KaldroStatus::success, kaldro::KaldroIcon::check(),
                                                  sample(form, "Касса открыта", "Касса ашық"), sample(form, "Данияр Ахметов · с 09:00", "Данияр Ахметов · 09:00-ден"),
                                                  {close, give}));
                  // as the dialogs that hold them make them, opened in the picture's language
                  const Strings &s = stringsFor(form.language);
                  column->addWidget(new OperationFacts({{s.amount(), Money(1250000).format()},
                                                        {s.postedBy(), QStringLiteral("Данияр Ахметов")}}));
                  // A fixed date and time, so the picture does not change from one run to the
                  // next.
                  const QDateTime at(QDate(2026, 12, 21), QTime(14, 5));
                  column->addWidget(new MixupNotice(holder->pos(), {{"p-1", "o-7", 7, "Kaspi QR", Money(500000), Money(499000), at}}));
                  // as the till screens hold them: a column as tall as its content, scrolling
                  auto *content = new QWidget;
                  auto *outer = new QVBoxLayout(content);
                  outer->setContentsMargins(0, 0, 0, 0);
                  outer->addWidget(page);
                  // Collects spare height below the page, so the pieces are not pulled apart in a
                  // tall window.
                  outer->addStretch();
                  QScrollArea *area = kaldro::kaldroScrollArea(content);
                  // Lets the content follow the width of the viewport, where it would otherwise
                  // keep its own size.
                  area->setWidgetResizable(true);
                  // Goes through the holder because the top bar and the mixup notice inside were
                  // built on its controller and have to be deleted before the till.
                  holder->add(area);
              },
              .wide = {1280, 900},
              .compact = {800, 1100}});

}  // namespace
}  // namespace tolvu::gallery
