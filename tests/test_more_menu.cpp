// The more-menu and the PIN dialog offscreen against a real HTTP server: the entries and their
// keys for each permission, the settings entries that change in place and leave the menu open,
// and the PIN dialog's rules: the code step after the server asks for it, masking, the errors it
// shows, and fields that do not outlive the dialog.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/more_menu.h"
#include "ui_kit/core/theme_choice.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using test::at;
using test::FakeResponse;

// Builds a signed-in till with a small window, opens the menu or the PIN dialog on it and works
// the controls through their keys as a cashier would. Opening either one returns a pending result
// that completes only on closing, so a test keeps it, acts, and awaits it last. Server answers are
// registered before the click that sends the request, and the recorded requests are read
// afterwards. Two table tests need no window: they check the entry lists and the PIN rules
// directly. This declaration lets a FakeResponse travel in a test table's column.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

namespace {

// The full set of rights for the menuIds row that checks how all the optional entries combine in
// one list.
const QStringList kAll{QStringLiteral("order.create"), QStringLiteral("stoplist.manage"), QStringLiteral("cash.operation"),
                       QStringLiteral("operation.approve"), QStringLiteral("assembly.override")};

// A signed-in till and a window with one anchor at its top right, where the more button sits.
struct MenuTill {
    // The till is signed in before any widget exists, because the menu entries are derived from
    // the controller's permissions. The default right alone gives the basic menu with no optional
    // entry.
    explicit MenuTill(const QStringList &rights = {QStringLiteral("order.create")}) {
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, rights);
        window = std::make_unique<QWidget>();
        new kaldro::ThemeService(window.get(), test::testDisplay(1.0, true));
        auto *row = new QHBoxLayout(window.get());
        row->setAlignment(Qt::AlignTop | Qt::AlignRight);
        anchor = new QWidget;
        anchor->setFixedSize(40, 40);
        // Adding the anchor to the layout makes it a child of the window, which then owns it; the
        // raw pointer is only for access.
        row->addWidget(anchor);
        window->resize(1024, 900);
        window->show();
        // The event loop runs until the window is really up, since a menu is placed against this
        // anchor.
        QTRY_VERIFY(anchor->isVisible());
    }
    // Routes still open above the window are closed while it and the controller exist, then the
    // window goes. A test that ends early with a menu or dialog open is cleaned up here too.
    ~MenuTill() {
        kaldro::RouteStack::of(window.get())->closeAbove(window.get());
        window.reset();
    }
    PosController &pos() { return *till.controller; }
    template <typename W = QWidget>
    W *find(const QString &key) const {
        // The cast gives null both for a missing key and for a widget of another type, so one null
        // check covers both cases.
        return qobject_cast<W *>(kaldro::findByKey(window.get(), key));
    }
    // Controls that come after a change are shown by their layout a moment later.
    void click(const QString &key) const {
        // On a timeout the macro records the key and leaves this function, so no click is sent to
        // a null widget.
        QTRY_VERIFY2(find(key), qPrintable(key));
        QWidget *w = find(key);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // The menu counts as open as long as a widget with its key can be found under the window.
    bool menuOpen() const { return find(QStringLiteral("moreMenu")) != nullptr; }

    // Declared before the window and so destroyed after it: widgets that refer to the controller
    // go first.
    test::PosTill till{1};
    std::unique_ptr<QWidget> window;
    QWidget *anchor = nullptr;
};

// Keeps the order of the items, so a comparison checks the places of the entries as well as their
// presence.
QStringList ids(const QList<PosMenuItem> &items) {
    QStringList out;
    for (const PosMenuItem &i : items) out << i.id;
    return out;
}

// The keys of the menu's rows and settings entries, top to bottom.
QStringList shownKeys(QWidget *menu) {
    // These entries are not pressable rows themselves, so they are picked by object name.
    static const QStringList settings{"languageSwitch", "themeSwitch", "screenMode"};
    QList<QWidget *> rows;
    // The search goes through all levels below the menu. Segments inside a switch are left out, or
    // one languageSwitch would add a row for each language. isVisibleTo drops widgets hidden
    // within the menu.
    for (QWidget *w : menu->findChildren<QWidget *>())
        if (w->isVisibleTo(menu) && (qobject_cast<kaldro::KaldroPressable *>(w) || settings.contains(w->objectName())) &&
            !qobject_cast<kaldro::KaldroSegmentButton *>(w))
            rows << w;
    // findChildren follows the object tree, not the screen. Rows can have different parents, so
    // their positions are first mapped to the menu's own coordinates.
    std::sort(rows.begin(), rows.end(),
              [menu](QWidget *a, QWidget *b) { return a->mapTo(menu, QPoint()).y() < b->mapTo(menu, QPoint()).y(); });
    QStringList out;
    for (QWidget *w : rows) out << w->objectName();
    return out;
}

// The server's refusal that asks for the second-factor code (or another field).
FakeResponse validationOf(const char *field) {
    // The refused field sits in details.fields as a list of objects; validationOf("code") gives
    // [{"field": "code"}]. The dialog has to look there, as the error code is the same for every
    // field.
    const QJsonObject details{{"fields", QJsonArray{QJsonObject{{"field", field}}}}};
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", "VALIDATION_FAILED"}, {"message", "Проверьте поля"}, {"details", details}}}},
        400);
}

// The count is in QChars, as in a masked QLineEdit: bullets(4) is what a four-digit PIN shows.
QString bullets(qsizetype n) { return QString(n, QChar(0x2022)); }

}  // namespace

// Each test builds its own till and window, so answers, open routes and settings do not carry over
// from one row to the next.
class TestMoreMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots, so texts are laid out with the kit's fonts when
    // settingsKeepMenuOpen measures widths.
    void initTestCase() { kaldro::loadKaldroFonts(); }

    // Each permission brings its own entries, in their places, with their keys; the settings
    // entries follow, and the lock closes the compact menu only.
    void entriesPerPermission_data() {
        // The expected lists hold widget keys, not ids, and the two menus name the same entry
        // differently: reloadMenu in the wide one is menu-reload in the compact one.
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QStringList>("wide");
        QTest::addColumn<QStringList>("compact");
        const QStringList settings{"languageSwitch", "themeSwitch", "screenMode"};
        // "none" means no right beyond order.create, which every row includes.
        QTest::newRow("none") << QStringList{"order.create"}
                              << QStringList{"reloadMenu", "ertSettings", "courierCash", "offlinePin", "secondFactorMenu",
                                             "aboutApp"} + settings
                              << QStringList{"menu-preorders", "printQueue", "menu-ert", "menu-courierCash", "tillItem",
                                             "menu-reload", "offlinePinItem", "secondFactorItem"} +
                                     settings + QStringList{"lockTill"};
        // The extra entry goes between the ert and courier cash entries, so a check for its mere
        // presence would miss a wrong place.
        QTest::newRow("assembly.override") << QStringList{"order.create", "assembly.override"}
                                           << QStringList{"reloadMenu", "ertSettings", "unfinishedOrders", "courierCash",
                                                          "offlinePin", "secondFactorMenu", "aboutApp"} + settings
                                           << QStringList{"menu-preorders", "printQueue", "menu-ert", "menu-unfinished",
                                                          "menu-courierCash", "tillItem", "menu-reload",
                                                          "offlinePinItem", "secondFactorItem"} +
                                                  settings + QStringList{"lockTill"};
        QTest::newRow("cash.operation") << QStringList{"order.create", "cash.operation"}
                                        << QStringList{"reloadMenu", "ertSettings", "courierCash", "supplierPayment",
                                                       "offlinePin", "secondFactorMenu", "aboutApp"} + settings
                                        << QStringList{"menu-preorders", "printQueue", "menu-ert", "menu-courierCash",
                                                       "supplierPaymentItem", "tillItem", "menu-reload",
                                                       "offlinePinItem", "secondFactorItem"} +
                                               settings + QStringList{"lockTill"};
        // This entry has the same key in both menus but different neighbours: it follows
        // courierCash in the wide one and menu-reload in the compact one.
        QTest::newRow("stoplist.manage") << QStringList{"order.create", "stoplist.manage"}
                                         << QStringList{"reloadMenu", "ertSettings", "courierCash", "modifierStopsItem",
                                                        "offlinePin", "secondFactorMenu", "aboutApp"} + settings
                                         << QStringList{"menu-preorders", "printQueue", "menu-ert", "menu-courierCash",
                                                        "tillItem", "menu-reload", "modifierStopsItem",
                                                        "offlinePinItem", "secondFactorItem"} +
                                                settings + QStringList{"lockTill"};
        QTest::newRow("operation.approve") << QStringList{"order.create", "operation.approve"}
                                           << QStringList{"reloadMenu", "ertSettings", "courierCash", "offlinePin",
                                                          "secondFactorMenu", "approvalPinMenu", "aboutApp"} + settings
                                           << QStringList{"menu-preorders", "printQueue", "menu-ert",
                                                          "menu-courierCash", "tillItem", "menu-reload",
                                                          "offlinePinItem", "secondFactorItem", "approvalPinItem"} +
                                                  settings + QStringList{"lockTill"};
    }
    void entriesPerPermission() {
        QFETCH(QStringList, rights);
        QFETCH(QStringList, wide);
        QFETCH(QStringList, compact);
        MenuTill t(rights);
        // A new store holds no earlier choice, so no theme saved elsewhere can affect the result.
        // Restoring is asynchronous and has to finish before the controller gets the pointer.
        const std::unique_ptr<kaldro::KaldroThemeChoice> themes =
            test::await(kaldro::KaldroThemeChoice::restore(std::make_shared<test::MemoryStore>()));
        t.pos().setThemeChoice(themes.get());
        // Both menus open on the same window one after the other, which works only because each
        // pass waits for its menu to be gone.
        for (const bool isCompact : {false, true}) {
            QList<PosMenuItem> items = isCompact ? compactMenuItems(t.pos()) : wideMenuItems(t.pos());
            auto shown = showMoreMenu(t.anchor, t.pos(), items);
            QTRY_VERIFY(t.menuOpen());
            // The comparison is exact, so an entry too many fails just like a missing or misplaced
            // one.
            QCOMPARE(shownKeys(t.find(QStringLiteral("moreMenu"))), isCompact ? compact : wide);
            // every row hands its own id to the handler
            t.click(items.last().key);
            // Only the last item of the list is clicked. With no extra right that is about in the
            // wide menu and secondFactor in the compact one, where the settings and lockTill are
            // drawn below it without being items of the list.
            QCOMPARE(test::await(std::move(shown)), std::optional<QString>(items.last().id));
            QTRY_VERIFY(!t.menuOpen());
        }
        QVERIFY(!ids(wideMenuItems(t.pos())).contains(QStringLiteral("lock")));
        // The controller was given a plain pointer, and themes is destroyed before t because it
        // was declared later. Clearing the pointer keeps the controller from holding a dead object
        // during its own teardown.
        t.pos().setThemeChoice(nullptr);
    }

    // Language, theme and arrangement change in place: the menu stays open and gives no id.
    void settingsKeepMenuOpen() {
        MenuTill t;
        const std::unique_ptr<kaldro::KaldroThemeChoice> themes =
            test::await(kaldro::KaldroThemeChoice::restore(std::make_shared<test::MemoryStore>()));
        t.pos().setThemeChoice(themes.get());
        auto shown = showMoreMenu(t.anchor, t.pos(), wideMenuItems(t.pos()));
        QTRY_VERIFY(t.menuOpen());
        // the switches are as wide as the entries, and the theme's three segments keep to one row
        auto *themeSwitch = t.find<kaldro::KaldroSegmented>(QStringLiteral("themeSwitch"));
        QVERIFY(themeSwitch);
        // The arrangement depends on the width the switch gets from its layout, so it is waited
        // for rather than read once.
        QTRY_COMPARE(themeSwitch->arrangement(), kaldro::KaldroSegmented::Arrangement::row);
        QWidget *entry = t.find(QStringLiteral("reloadMenu"));
        // The padding counts on both sides: a switch that fills its entry is narrower than a plain
        // row by exactly twice kPadding.
        QCOMPARE(themeSwitch->width() + 2 * SettingsMenuEntry::kPadding, entry->width());
        QVERIFY(entry->width() >= SettingsMenuEntry::kWidth);
        t.click(QStringLiteral("language.kk"));
        QTRY_COMPARE(t.pos().language().value(), QStringLiteral("kk"));
        t.click(QStringLiteral("theme.dark"));
        QTRY_COMPARE(themes->mode(), kaldro::KaldroThemeMode::dark);
        // The screenNow line belongs to the automatic mode: it is there at first, goes when tablet
        // is fixed and returns with auto.
        QVERIFY(t.find(QStringLiteral("screenNow"))->isVisible());
        t.click(QStringLiteral("screenMode-tablet"));
        QTRY_COMPARE(t.pos().screenMode().value(), std::optional<PosScreenMode>(PosScreenMode::tablet));
        QTRY_VERIFY(!t.find(QStringLiteral("screenNow")));
        t.click(QStringLiteral("screenMode-auto"));
        // Automatic is stored as an empty optional, not as a mode of its own.
        QTRY_COMPARE(t.pos().screenMode().value(), std::optional<PosScreenMode>());
        QTRY_VERIFY(t.find(QStringLiteral("screenNow")));
        QVERIFY(t.menuOpen());
        // A pending result shows that none of the clicks above was taken as a choice of an entry.
        QVERIFY(!shown.isReady());
        // Escape goes to whichever widget has the focus, so there must be one before the key is
        // sent.
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Dismissing the menu completes the result with an empty optional, which callers can tell
        // from any id.
        QCOMPARE(test::await(std::move(shown)), std::optional<QString>());
        t.pos().setThemeChoice(nullptr);
    }

    // The two kinds differ in path and length: the approval PIN must have six digits, while four
    // are enough for the cashier's. Everything else in the step must be the same.
    void pinCodeStep_data() {
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("pin");
        QTest::newRow("cashier PIN") << false << "/me/offline-pin" << "4821";
        QTest::newRow("approval PIN") << true << "/me/approval-pin" << "482193";
    }
    // The server asks for the code: the field comes with the focus and no error; save waits for
    // a code; the same refusal with the code shown is an error; then the save goes through.
    void pinCodeStep() {
        QFETCH(bool, approval);
        QFETCH(QString, path);
        QFETCH(QString, pin);
        MenuTill t;
        // The three answers are used up in the order they were added: the first asks for the code,
        // the second refuses again with the code sent, the third accepts.
        t.till.core.on("PUT", at(path), validationOf("code"));
        t.till.core.on("PUT", at(path), validationOf("code"));
        t.till.core.on("PUT", at(path), FakeResponse::empty());
        auto shown = OfflinePinDialog::show(t.window.get(), t.pos(), approval);
        QTRY_VERIFY(t.find(QStringLiteral("newPin")));
        // These pointers stay in use through all three attempts, so the dialog must keep its
        // widgets and not rebuild the form when the code field comes.
        auto *pinField = t.find<QLineEdit>(QStringLiteral("newPin"));
        auto *password = t.find<QLineEdit>(QStringLiteral("pinPassword"));
        auto *save = t.find<kaldro::KaldroButton>(QStringLiteral("savePin"));
        QVERIFY(pinField && password && save);
        QTRY_VERIFY(pinField->hasFocus());
        QVERIFY(!t.find(QStringLiteral("pinCode")));
        // The keys go in one by one, as from a keyboard, to test the field's limit; setText below
        // then replaces the result with the row's own PIN.
        QTest::keyClicks(pinField, "1234567");
        QCOMPARE(pinField->text(), QStringLiteral("123456"));  // a seventh digit is not taken
        pinField->setText(pin);
        QCOMPARE(pinField->displayText(), bullets(pin.size()));
        // A complete PIN is not enough while the password is empty.
        QVERIFY(!save->isActive());
        password->setText(QStringLiteral("тайна 1"));
        // Seven characters: five letters, a blank and a digit. The Cyrillic letters take two bytes
        // each in UTF-8, so counting bytes would give 12.
        QCOMPARE(password->displayText(), bullets(7));
        QVERIFY(save->isActive());

        t.click(QStringLiteral("savePin"));
        QTRY_VERIFY(t.find(QStringLiteral("pinCode")));
        auto *code = t.find<QLineEdit>(QStringLiteral("pinCode"));
        QTRY_VERIFY(code->hasFocus());
        // The one-time code stays readable, unlike the PIN and the password above.
        QCOMPARE(code->echoMode(), QLineEdit::Normal);
        QVERIFY(!kaldro::KaldroNoteBar::of(t.window.get())->isShowing());
        QVERIFY(!save->isActive());
        QJsonObject body = t.till.core.requestsTo("PUT", at(path)).last().json();
        // The whole body is compared, so the first request must not carry a code key, not even an
        // empty one. The outer parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        QCOMPARE(body, (QJsonObject{{"pin", pin}, {"password", QStringLiteral("тайна 1")}}));

        // The blanks around the code are deliberate: they are cut from what is sent, while the
        // field keeps them as typed.
        code->setText(QStringLiteral(" 123456 "));
        QVERIFY(save->isActive());
        t.click(QStringLiteral("savePin"));
        // The answer is the same as the first one; what makes it an error now is that the code
        // field was already shown.
        QTRY_VERIFY(kaldro::KaldroNoteBar::of(t.window.get())->isShowing());
        QCOMPARE(kaldro::KaldroNoteBar::of(t.window.get())->note()->look, kaldro::KaldroNoteLook::error);
        QCOMPARE(t.till.core.requestsTo("PUT", at(path)).last().json().value("code"), QStringLiteral("123456"));
        // the dialog stays with every field as typed
        QTRY_VERIFY(save->isActive());
        QCOMPARE(pinField->text(), pin);
        QCOMPARE(password->text(), QStringLiteral("тайна 1"));
        QCOMPARE(code->text(), QStringLiteral(" 123456 "));

        t.click(QStringLiteral("savePin"));
        // true means the PIN was saved; the other tests get false when the dialog is cancelled.
        QCOMPARE(test::await(std::move(shown)), true);
        // One request per click: neither the code step nor an error sends the form again by
        // itself.
        QCOMPARE(t.till.core.requestsTo("PUT", at(path)).size(), 3);
        // The note bar belongs to the window, so the message is still readable after the dialog
        // has gone, and it has replaced the earlier error.
        QCOMPARE(kaldro::KaldroNoteBar::of(t.window.get())->note()->text, Strings::of().pinSaved());
        QVERIFY(!t.find(QStringLiteral("newPin")));
    }

    void pinErrors_data() {
        QTest::addColumn<FakeResponse>("answer");
        // This has the same error code and status as the request for a second factor; only the
        // field name differs, so the dialog may not go by VALIDATION_FAILED alone.
        QTest::newRow("another field refused") << validationOf("pin");
        QTest::newRow("wrong password") << FakeResponse::json(
            QJsonObject{{"error", QJsonObject{{"code", "INVALID_CREDENTIALS"}, {"message", "Неверный пароль"}}}}, 401);
        // The connection ends without a reply, so there is no error body to read and the dialog
        // must still show an error.
        QTest::newRow("no answer") << FakeResponse::dropped();
    }
    // Any other failure is shown; the code field does not come, the input stays.
    void pinErrors() {
        QFETCH(FakeResponse, answer);
        MenuTill t;
        t.till.core.on("PUT", at("/me/offline-pin"), answer);
        auto shown = OfflinePinDialog::show(t.window.get(), t.pos(), false);
        QTRY_VERIFY(t.find(QStringLiteral("newPin")));
        // Four digits and a one-character password are just enough to make save active.
        t.find<QLineEdit>(QStringLiteral("newPin"))->setText(QStringLiteral("4821"));
        t.find<QLineEdit>(QStringLiteral("pinPassword"))->setText(QStringLiteral("p"));
        t.click(QStringLiteral("savePin"));
        QTRY_VERIFY(kaldro::KaldroNoteBar::of(t.window.get())->isShowing());
        QCOMPARE(kaldro::KaldroNoteBar::of(t.window.get())->note()->look, kaldro::KaldroNoteLook::error);
        QVERIFY(!t.find(QStringLiteral("pinCode")));
        QCOMPARE(t.find<QLineEdit>(QStringLiteral("newPin"))->text(), QStringLiteral("4821"));
        QTRY_VERIFY(t.find<kaldro::KaldroButton>(QStringLiteral("savePin"))->isActive());
        // A failed save must not complete the result, or the caller would take the dialog as
        // closed while it is still on screen.
        QVERIFY(!shown.isReady());
        t.click(QStringLiteral("cancelPin"));
        QCOMPARE(test::await(std::move(shown)), false);
    }

    void pinClearedOnClose_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel") << false;
        QTest::newRow("Esc") << true;
    }
    // Closing empties the PIN, the password and the code, and a new dialog starts over without
    // the code step.
    void pinClearedOnClose() {
        // Both ways out must clear the fields and give false; the rest of the test does not depend
        // on which one was taken.
        QFETCH(bool, escape);
        MenuTill t;
        // The refusal brings up the code field, so that closing has all three fields to empty.
        t.till.core.on("PUT", at("/me/offline-pin"), validationOf("code"));
        auto shown = OfflinePinDialog::show(t.window.get(), t.pos(), false);
        QTRY_VERIFY(t.find(QStringLiteral("newPin")));
        QList<QLineEdit *> fields{t.find<QLineEdit>(QStringLiteral("newPin")),
                                  t.find<QLineEdit>(QStringLiteral("pinPassword"))};
        fields[0]->setText(QStringLiteral("4821"));
        fields[1]->setText(QStringLiteral("p"));
        t.click(QStringLiteral("savePin"));
        QTRY_VERIFY(t.find(QStringLiteral("pinCode")));
        // The code field can join the list only now, as it does not exist before the server's
        // answer.
        fields << t.find<QLineEdit>(QStringLiteral("pinCode"));
        fields[2]->setText(QStringLiteral("123456"));
        // QSignalSpy cannot be copied or moved into the vector, hence the pointers. The spies
        // start after the fields are filled, so they record only what closing changes.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QLineEdit *field : fields) spies.push_back(std::make_unique<QSignalSpy>(field, &QLineEdit::textChanged));
        if (escape)
            QTest::keyClick(fields[2], Qt::Key_Escape);
        else
            t.click(QStringLiteral("cancelPin"));
        QCOMPARE(test::await(std::move(shown)), false);
        // The recorded signals are read instead of the fields, which may already be gone with the
        // dialog. The check for an empty spy comes first because last() needs an element.
        for (const auto &spy : spies) {
            QVERIFY(!spy->isEmpty());
            QCOMPARE(spy->last().at(0).toString(), QString());
        }
        // Without this wait, the search for newPin after the next show could find the old dialog's
        // field and pass on the wrong widget.
        QTRY_VERIFY(!t.find(QStringLiteral("newPin")));

        auto again = OfflinePinDialog::show(t.window.get(), t.pos(), false);
        QTRY_VERIFY(t.find(QStringLiteral("newPin")));
        QCOMPARE(t.find<QLineEdit>(QStringLiteral("newPin"))->text(), QString());
        QCOMPARE(t.find<QLineEdit>(QStringLiteral("pinPassword"))->text(), QString());
        // The first dialog had reached the code step, so this shows that the step is kept per
        // dialog and not on the controller.
        QVERIFY(!t.find(QStringLiteral("pinCode")));
        t.click(QStringLiteral("cancelPin"));
        QCOMPARE(test::await(std::move(again)), false);
    }

    // The ids the handler is given, with every permission and with none.
    void menuIds_data() {
        // Where entriesPerPermission compares keys, this compares ids, which the two menus share:
        // ertSettings and menu-ert both stand for ert.
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QStringList>("wide");
        QTest::addColumn<QStringList>("compact");
        QTest::newRow("none") << QStringList{"order.create"}
                              << QStringList{"reload", "ert", "courierCash", "offlinePin", "secondFactor", "about"}
                              << QStringList{"preorders", "print", "ert", "courierCash", "till", "reload",
                                             "offlinePin", "secondFactor"};
        // With all rights at once the optional entries must keep the places they have alone. The
        // compact list also shows that the lock is not one of its items.
        QTest::newRow("all") << kAll
                             << QStringList{"reload", "ert", "unfinished", "courierCash", "supplierPayment",
                                            "modifierStops", "offlinePin", "secondFactor", "approvalPin", "about"}
                             << QStringList{"preorders", "print", "ert", "unfinished", "courierCash", "supplierPayment",
                                            "till", "reload", "modifierStops", "offlinePin", "secondFactor",
                                            "approvalPin"};
    }
    void menuIds() {
        QFETCH(QStringList, rights);
        // The lists depend on the controller alone, so a till without a window is enough.
        test::PosTill till(1);
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, rights);
        QFETCH(QStringList, wide);
        QFETCH(QStringList, compact);
        QCOMPARE(ids(wideMenuItems(*till.controller)), wide);
        QCOMPARE(ids(compactMenuItems(*till.controller)), compact);
    }

    // The columns are the arguments of OfflinePinDialog::valid in their order, followed by the
    // expected answer.
    void pinRules_data() {
        QTest::addColumn<bool>("approval");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("codeShown");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("3 digits") << false << "123" << "p" << false << "" << false;
        QTest::newRow("4 digits") << false << "1234" << "p" << false << "" << true;
        QTest::newRow("6 digits") << false << "123456" << "p" << false << "" << true;
        QTest::newRow("no password") << false << "1234" << "" << false << "" << false;
        // A password is taken as typed, so two blanks count, whereas the same two blanks in the
        // code field count as nothing.
        QTest::newRow("spaces are a password") << false << "1234" << "  " << false << "" << true;
        // The PIN is not trimmed either: four digits with a blank in front are refused, not
        // repaired.
        QTest::newRow("leading space") << false << " 1234" << "p" << false << "" << false;
        QTest::newRow("letter") << false << "12a4" << "p" << false << "" << false;
        // Digits of other scripts are refused, so a check based on QChar::isDigit would be too
        // wide here.
        QTest::newRow("other script's digits") << false << QString::fromUtf8("١٢٣٤") << "p" << false << "" << false;
        QTest::newRow("approval 5") << true << "12345" << "p" << false << "" << false;
        QTest::newRow("approval 6") << true << "123456" << "p" << false << "" << true;
        // The code matters only once it has been asked for; the rows above are valid with an empty
        // one because codeShown is false.
        QTest::newRow("code asked, blank") << false << "1234" << "p" << true << "  " << false;
        QTest::newRow("code asked, typed") << false << "1234" << "p" << true << "123456" << true;
    }
    void pinRules() {
        QFETCH(bool, approval);
        QFETCH(QString, pin);
        QFETCH(QString, password);
        QFETCH(bool, codeShown);
        QFETCH(QString, code);
        QFETCH(bool, valid);
        // The rule is a static function of its arguments, so its edge cases can be tried without
        // opening a dialog or a server round trip.
        QCOMPARE(OfflinePinDialog::valid(approval, pin, password, codeShown, code), valid);
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the slots.
QTEST_MAIN(TestMoreMenu)
#include "test_more_menu.moc"
