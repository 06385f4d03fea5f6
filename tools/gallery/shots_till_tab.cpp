// Pictures of the till tab: an open session with its X report, the day without a session, the
// filter choice and the time range, the operations behind a row, a count that differs with its
// reason, and the Z report after a close.

#include "tools/gallery/gallery.h"

#include "tests/support/till_tab_day.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/till_desk/till_closing.h"
#include "till/ui/till_desk/till_screen.h"
#include "till/ui/till_desk/x_report_filters.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QPointer>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// Builds a live till tab for each picture: a test till served with a canned day, signed in, with a
// TillScreen laid over the whole window. Each shot makes a holder first, whose constructor returns
// once the tab's data has arrived or five seconds have passed, and then drives the screen through
// its state or by widget key. The window owns the holder as a child object, so the shots never
// delete it. The shots differ in whether a session is open and in what is clicked, typed or
// filtered before the picture is taken.
struct TabHolder : QObject {
    TabHolder(QWidget *window, const ShotForm &form, bool withSession)
        : QObject(window), till(std::make_unique<test::PosTill>(1, form.language)) {
        // The day must know whether its session is open before serve() hands it to the till, and
        // the till must be served before the screen is made and asks for its reports.
        test::TillTabDay day;
        day.open = withSession;
        day.serve(*till);
        till->user.insert("displayName", sample(form, "Айгерим Сапарова", "Айгерім Сапарова"));
        till->signedIn(QJsonObject{{"categories", QJsonArray{}}}, {QStringLiteral("order.create"), QStringLiteral("cash.operation")});
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new TillScreen(*till->controller);
        layout->addWidget(screen);
        (void)QTest::qWaitFor([this, withSession] {
            // Without a session only the day report and the cash operations are awaited; asking
            // for a session there as well would run out the full five seconds for each such
            // picture.
            return screen->state().dayReport && screen->state().cashOperations && (!withSession || screen->state().session);
        }, 5000);
    }
    // The screen works on the till's controller, so it has to go before the till. The destructor
    // body runs before the members are destroyed, which gives that order. If the window has
    // already deleted the screen, the QPointer is null and the delete does nothing.
    ~TabHolder() override { delete screen.data(); }
    std::unique_ptr<test::PosTill> till;
    QPointer<TillScreen> screen;
};

// Keeps events running until the condition holds, for at most five seconds. The result is dropped:
// a widget that never appears does not stop the build, and the picture is taken as it stands.
// Lambdas that return a widget pointer count as done once the pointer is not null.
void settle(const std::function<bool()> &done) { (void)QTest::qWaitFor(done, 5000); }

// The cashier scrolls to the closing block (the tab's reloads put its list back at the top, so
// the check scrolls each time it looks); then the count and its difference are seen whole.
QString closingInView(QWidget *window, const ShotForm &) {
    // Walks up from the closing block through its parents, so that each scroll area around it gets
    // its turn and nested ones work too.
    if (QWidget *block = kaldro::findByKey(window, QStringLiteral("tillClosing")))
        for (QWidget *up = block->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
                // The block's top measured from the visible part of the area. With a viewport 700
                // high and a top at 900, the bar moves on by 900 and the block lands at the upper
                // edge; a top of -50 moves it back by 50. The bar stops at its own limits, so near
                // the end of the page the block may rest lower.
                const int top = block->mapTo(area->viewport(), QPoint()).y();
                if (top < 0 || top + block->height() > area->viewport()->height())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + top);
            }
    QStringList problems;
    for (const char *key : {"tillCloseCounted", "tillCloseDifference"})
        if (QString p = shownWhole(window, QString::fromLatin1(key)); !p.isEmpty()) problems << p;
    // An empty string means that both fields are seen whole; otherwise the problems of both are
    // reported together.
    return problems.join(QStringLiteral("; "));
}

}  // namespace

GALLERY_SHOT({.name = "till-tab/session",
              .build = [](QWidget *window, const ShotForm &form) { new TabHolder(window, form, true); },
              .wide = {1440, 900},
              .compact = {800, 1400},
              .check = shownWhenWide({"tillClose"})});

// The smallest window the host allows: the columns keep their rows and the page scrolls.
GALLERY_SHOT({.name = "till-tab/small-window",
              .build = [](QWidget *window, const ShotForm &form) { new TabHolder(window, form, true); },
              .wide = {1280, 720},
              .compact = {800, 960},
              .check = shownWhenWide({"tillCloseCounted"})});

// No session here, so the closing button and the drawer button are listed as hidden.
GALLERY_SHOT({.name = "till-tab/day",
              .build = [](QWidget *window, const ShotForm &form) { new TabHolder(window, form, false); },
              .wide = {1440, 900},
              .compact = {800, 1400},
              .hides = {"tillClose", "openDrawer"}});

GALLERY_SHOT({.name = "till-tab/filtered",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TabHolder(window, form, true);
                  // The holder has already waited for the plain report, so the filter is applied
                  // to a loaded tab, and the wait below is for the second, filtered report alone.
                  holder->screen->setFilter(TillReportFilter().withOrderType(QStringLiteral("DELIVERY")));
                  settle([holder] { return holder->screen->state().filteredReport.has_value(); });
              },
              .wide = {1440, 900},
              .compact = {800, 1400},
              .check = shownWhenWide({"xReportFilteredNote"})});

GALLERY_SHOT({.name = "till-tab/filter-choice",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TabHolder(window, form, true);
                  auto *bar = holder->screen->findChild<XReportFilterBar *>();
                  // Nobody picks a cashier in a picture, so the choice is started without waiting
                  // for its result; the build goes on and waits for one of the options to show.
                  if (bar) fireAndForget(bar->chooseCashier());
                  settle([window] { return kaldro::findByKey(window, QStringLiteral("xFilterOption-u-2")); });
              },
              .wide = {1440, 900},
              .widthMatters = false});

GALLERY_SHOT({.name = "till-tab/time-range",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TabHolder(window, form, true);
                  auto *bar = holder->screen->findChild<XReportFilterBar *>();
                  if (bar) fireAndForget(bar->chooseTime());
                  settle([window] { return kaldro::findByKey(window, QStringLiteral("xTimeDone")); });
              },
              .wide = {1440, 900},
              .widthMatters = false});

GALLERY_SHOT({.name = "till-tab/drill-down",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TabHolder(window, form, true);
                  // The click goes to the row of the cash total; the wait is then for an operation
                  // listed behind it.
                  if (QWidget *row = kaldro::findByKey(window, QStringLiteral("sessionTotal-Наличные")))
                      QTest::mouseClick(row, Qt::LeftButton);
                  settle([window] { return kaldro::findByKey(window, QStringLiteral("tillOperation-op-1")); });
                  (void)holder;
              },
              .wide = {1440, 900},
              .widthMatters = false});

GALLERY_SHOT({.name = "till-tab/cash-operation",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TabHolder(window, form, true);
                  // The holder waits for the data, not for the widgets drawn from it, so the row
                  // itself is awaited before it is looked up and clicked.
                  settle([window] { return kaldro::findByKey(window, QStringLiteral("cashOp-co-1")); });
                  if (QWidget *row = kaldro::findByKey(window, QStringLiteral("cashOp-co-1")))
                      QTest::mouseClick(row, Qt::LeftButton);
                  settle([window] { return kaldro::findByKey(window, QStringLiteral("attachCashPhoto")); });
                  (void)holder;
              },
              .wide = {1440, 900},
              .widthMatters = false,
              .shows = {"cashOperationFacts", "attachCashPhoto", "cashOperationReprint", "cashOperationDone"}});

GALLERY_SHOT({.name = "till-tab/closing-difference",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TabHolder(window, form, true);
                  if (auto *edit = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("tillCloseCounted")))) {
                      edit->setText(QStringLiteral("57 000"));
                      // QLineEdit does not emit textEdited for setText(), only for a user's
                      // typing, so the signal is sent by hand for the tab to take the count as
                      // typed.
                      Q_EMIT edit->textEdited(edit->text());
                  }
                  (void)holder;
              },
              .wide = {1440, 900},
              .compact = {800, 1400},
              .check = closingInView});

GALLERY_SHOT({.name = "till-tab/z-report",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TabHolder(window, form, true);
                  const test::TillTabDay day;
                  // Starts from the same session the till tab shows and overwrites only what a
                  // close with a difference changes.
                  QJsonObject closed = day.session();
                  closed.insert("status", "NEEDS_REVIEW");
                  closed.insert("closingCounted", "57000.00");
                  // Amounts are reckoned in hundredths: 57000.00 counted is 5700000. If 56500.00
                  // were expected, the difference would be 5700000 - 5650000 = 50000, that is
                  // 500.00. It is computed from the day, so it stays right when the day's
                  // operations change.
                  closed.insert("closingDifference", test::TillTabDay::money(5700000 - day.expected()));
                  // The controller belongs to the holder's till, which lives as long as the
                  // window, so the pointer stays valid while the report is on show.
                  fireAndForget(showZReportThenClosed(window, holder->till->controller.get(),
                                                      TillSession::fromJson(closed)));
                  settle([window] { return kaldro::findByKey(window, QStringLiteral("zReportDone")); });
              },
              .wide = {1440, 900},
              .widthMatters = false});

}  // namespace tolvu::gallery
