// Pictures of the entry screens: the logo in each layout, the entry frame, the PIN screen,
// branch choice, the unbound notice and the connection settings.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "ui_kit/brand/logo/tolvu_logo.h"
#include "ui_kit/connect/screens/kaldro_bind_screens.h"
#include "ui_kit/connect/screens/kaldro_connection_settings.h"
#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_network_mark.h"
#include "ui_kit/connect/screens/kaldro_pin_screen.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/themed.h"
#include "till/i18n/strings.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

// Puts one entry screen at a time into the given window, with canned replies in place of a server.
// The helpers build a screen, lay it edge to edge with fill() and return it, and the pictures then
// drive it by key presses, a picked branch or a started coroutine. Texts passed at construction
// are mostly registered with followTexts() as well, so that they are set again when the language
// changes. The window owns both the screen and its language object.
const QString kTitle = QStringLiteral("Tolvu · Касса");

// The form's language, owned by the window.
kaldro::KaldroLanguage *languageOf(QWidget *window, const ShotForm &form) {
    // The language is restored from a store in memory that holds the form's own language, so the
    // picture does not depend on settings saved on this machine. The value has to be in the store
    // before restore() reads it.
    auto store = std::make_shared<tolvu::test::MemoryStore>();
    store->values.insert(kaldro::KaldroLanguage::langKey(), form.language);
    // The wait is blocking, so the caller gets a finished object. release() gives up the unique
    // ownership and setParent() on the next line hands it to the window; nothing may return
    // between the two, or the object would leak.
    kaldro::KaldroLanguage *language = tolvu::test::await(kaldro::KaldroLanguage::restore(store, form.language)).release();
    language->setParent(window);
    return language;
}

// Call this once per window: Qt refuses a second layout on a widget that already has one. Adding
// the screen to the layout also makes it a child of the window, which then deletes it.
QWidget *fill(QWidget *window, QWidget *screen) {
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(screen);
    return screen;
}

GALLERY_SHOT({.name = "entry/logo",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *column = new QVBoxLayout(window);
                      column->setContentsMargins(40, 40, 40, 40);
                      column->setSpacing(32);
                      // Each app gets a row with the vertical logo and then the horizontal one at
                      // the same size of 48, so the two can be compared side by side.
                      for (auto app : {kaldro::TolvuApp::pos, kaldro::TolvuApp::business, kaldro::TolvuApp::kitchen}) {
                          auto *row = new QHBoxLayout;
                          row->setSpacing(48);
                          row->addWidget(new kaldro::TolvuLogo(app, kaldro::TolvuLayout::vertical, 48,
                                                               kaldro::KaldroLink::online, kTitle));
                          row->addWidget(new kaldro::TolvuLogo(app, kaldro::TolvuLayout::horizontal, 48,
                                                               kaldro::KaldroLink::online, kTitle));
                          // The stretch takes the spare width, so the logos stay together at the
                          // left.
                          row->addStretch();
                          column->addLayout(row);
                      }
                      // One more vertical logo, at 32 instead of 48, shows the mark at a smaller
                      // size.
                      column->addWidget(new kaldro::TolvuLogo(kaldro::TolvuApp::pos, kaldro::TolvuLayout::vertical,
                                                              32, kaldro::KaldroLink::online, kTitle));
                      column->addStretch();
                  },
              .widthMatters = false});

GALLERY_SHOT({.name = "entry/layout",
              .build = [](QWidget *window, const ShotForm &form) {
                  const auto &t = kaldro::KaldroStrings::of();
                  kaldro::NetworkLink link;
                  link.name = QStringLiteral("Арман");
                  // The mark sits in a widget of its own because the layout below takes a list of
                  // widgets, not layouts. The stretch keeps it at the left, and the bottom margin
                  // of 12 parts it from the label.
                  auto *markRow = new QWidget;
                  auto *row = new QHBoxLayout(markRow);
                  row->setContentsMargins(0, 0, 0, 12);
                  row->addWidget(new kaldro::KaldroNetworkMark(link));
                  row->addStretch();
                  auto *label = new kaldro::KaldroFieldLabel(t.branchAddress());
                  auto *field = new kaldro::KaldroEntryField(t.branchAddress());
                  // The strings are fetched anew inside the callback. Using the reference t from
                  // above would tie the callback to a local that is gone once the build returns.
                  kaldro::followTexts(field, [label, field] {
                      label->setText(kaldro::KaldroStrings::of().branchAddress());
                      field->setPlaceholderText(kaldro::KaldroStrings::of().branchAddress());
                  });
                  field->setText(QStringLiteral("192.168.1.5"));
                  // An empty widget of fixed height serves as the space between the field and the
                  // problem, again because the children are widgets.
                  auto *gap = new QWidget;
                  gap->setFixedHeight(14);
                  auto *problem = new kaldro::KaldroEntryProblem(t.noConnection(), [] {});
                  fill(window, new kaldro::KaldroEntryLayout(
                                   {.title = kTitle,
                                    .children = {markRow, label, field, gap, problem},
                                    .language = languageOf(window, form),
                                    .onService = [] {},
                                    .bottomLink = new kaldro::KaldroQuietLink(t.bindOtherPerson(), [] {}),
                                    .maxWidth = 400}));
              }});

// The PIN screen of a till on a network, answering with reply for any PIN.
kaldro::KaldroPinScreen *pinScreen(QWidget *window, const ShotForm &form, std::optional<kaldro::KaldroPinReply> reply,
                                   bool withNote = false) {
    kaldro::NetworkLink link;
    link.name = QStringLiteral("Арман");
    // The reply is captured by value, as the parameter is gone by the time a PIN is entered. The
    // coroutine reads it from the lambda object, so that object has to outlive a running answer. A
    // reply of nullopt stands for no result and is used where no outcome is pictured.
    auto *screen = new kaldro::KaldroPinScreen(
        {.title = kTitle,
         .place = QStringLiteral("Касса 1 · Абая, 10"),
         .link = link,
         .note = withNote ? std::optional<QString>(kaldro::KaldroStrings::of().noConnection()) : std::nullopt,
         .onPin = [reply](QString) -> QCoro::Task<std::optional<kaldro::KaldroPinReply>> { co_return reply; },
         .language = languageOf(window, form),
         .onService = [] {}});
    fill(window, screen);
    // The callback is registered just for pictures with a note; otherwise a change of language
    // would put a note on a screen meant to have none.
    if (withNote)
        kaldro::followTexts(screen, [screen] { screen->setNote(kaldro::KaldroStrings::of().noConnection()); });
    return screen;
}

// The keys go to the screen itself, not to a field, as from a keyboard. Return is sent when submit
// is set, and a picture that wants the reply from onPin needs it. toLatin1() suits digits but
// would lose other characters.
void typePin(kaldro::KaldroPinScreen *screen, const QString &digits, bool submit) {
    for (QChar c : digits) QTest::keyClick(screen, c.toLatin1());
    if (submit) QTest::keyClick(screen, Qt::Key_Return);
}

// The entry screens stand in a window of 1280 × 720 as a till's usually is; a few are shot
// taller as well, to show their whole column unscrolled.
GALLERY_SHOT({.name = "entry/pin-idle",
              .build = [](QWidget *window, const ShotForm &form) { pinScreen(window, form, std::nullopt); },
              .shows = {"pinDots", "pinSignIn"}});

// A low window: the content scrolls and the sign-in button keeps its margin under it.
GALLERY_SHOT({.name = "entry/pin-low",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      // The order of these steps matters. The posted events are delivered and the
                      // layout is activated first, so that the scroll area has its real size; the
                      // scrolling is then left to the next turn of the event loop. The maximum is
                      // read inside the timer, since a value read now could be out of date by
                      // then.
                      typePin(pinScreen(window, form, std::nullopt), QStringLiteral("1234"), false);
                      QCoreApplication::sendPostedEvents();
                      window->layout()->activate();
                      // The area is also the timer's context object, so the callback is dropped if
                      // the area is deleted first.
                      if (auto *area = window->findChild<QScrollArea *>())
                          QTimer::singleShot(0, area, [area] {
                              area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                          });
                  },
              .wide = {1270, 720},
              .widthMatters = false,
              .shows = {"pinSignIn"}});

GALLERY_SHOT({.name = "entry/pin-typed",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      // Four digits are typed without Return, so the note about the connection and
                      // the filled dots are seen together.
                      typePin(pinScreen(window, form, std::nullopt, true), QStringLiteral("1234"), false);
                  },
              .shows = {"pinSignIn"}});

// The server's refusal, in the till's language.
void refusedPin(QWidget *window, const ShotForm &form) {
    // The refusal comes from sample() in the form's language because it stands for a text sent by
    // the server. It is not registered with followTexts(), so a later change of language leaves it
    // as it was.
    typePin(pinScreen(window, form, kaldro::KaldroPinFailed{sample(form, "Неверный PIN", "PIN қате")}),
            QStringLiteral("0000"), true);
}

// After a refusal the column fits a till's window with the logo whole: the keys give the height.
GALLERY_SHOT({.name = "entry/pin-refused", .build = refusedPin, .shows = {"serviceLogo", "pinError", "pinSignIn"}});

// The same refusal with 1000 pixels of height, where the place line is expected as well as the
// error and the button.
GALLERY_SHOT({.name = "entry/pin-refused-tall",
              .build = refusedPin,
              .wide = {1280, 1000},
              .shows = {"pinPlace", "pinError", "pinSignIn"}});

GALLERY_SHOT({.name = "entry/pin-paused",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      using namespace std::chrono_literals;
                      // The pause is 125 seconds, which is 2 minutes and 5 seconds, so the
                      // remaining time has both minutes and a small count of seconds. The picture
                      // also requires that no pinError is shown: a pause has a notice of its own.
                      typePin(pinScreen(window, form, kaldro::KaldroPinPaused{125s}), QStringLiteral("0000"), true);
                  },
              .shows = {"pinPaused", "pinSignIn"},
              .hides = {"pinError"}});

// Builds the branch choice whose onBind gives the same answer for any branch and name: nullopt for
// success, or the error text. The texts are set twice, at construction and from the callback,
// which reads the strings again under its own t instead of keeping the outer reference.
kaldro::KaldroBindPlaceScreen *bindScreen(QWidget *window, const ShotForm &form, QList<kaldro::KaldroBindBranch> branches,
                                          std::optional<QString> error = std::nullopt) {
    const auto &t = kaldro::KaldroStrings::of();
    auto *screen = new kaldro::KaldroBindPlaceScreen(
        {.title = kTitle,
         .heading = t.bindTill(),
         .adminName = QStringLiteral("Айгерим Нурланова"),
         .branches = branches,
         .nameLabel = t.tillName(),
         .nameHint = t.tillNameHint(),
         .onBind = [error](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return error; },
         .onOtherPerson = [] {},
         .language = languageOf(window, form)});
    fill(window, screen);
    kaldro::followTexts(screen, [screen] {
        const auto &t = kaldro::KaldroStrings::of();
        screen->setTexts(t.bindTill(), t.tillName(), t.tillNameHint());
    });
    return screen;
}

// The second address is much longer than the others, and b2 is the branch that pickedBranch()
// selects, so the long text is seen in its chosen state.
const QList<kaldro::KaldroBindBranch> kBranches{
    {QStringLiteral("b1"), QStringLiteral("Абая, 10")},
    {QStringLiteral("b2"), QStringLiteral("Достык, 5 — зал на втором этаже, вход со двора")},
    {QStringLiteral("b3"), QStringLiteral("Сатпаева, 1")}};

void pickedBranch(QWidget *window, const ShotForm &form) { bindScreen(window, form, kBranches)->pick(QStringLiteral("b2")); }

// The list holds one branch and no pick() is made before bind().
void refusedBind(QWidget *window, const ShotForm &form) {
    auto *screen = bindScreen(window, form, {kBranches.front()},
                              sample(form, "Касса с таким названием уже есть", "Мұндай атаумен касса бар"));
    // The bind is started and not awaited. Its answer is the error captured in onBind, and the
    // pictures recognise the outcome by the bindProblem key.
    kaldro::kaldroLaunch(screen->bind());
}

GALLERY_SHOT({.name = "entry/bind-branch", .build = pickedBranch, .shows = {"bindBranch-b2"}});
GALLERY_SHOT({.name = "entry/bind-branch-tall", .build = pickedBranch, .wide = {1280, 900}, .shows = {"bind"}});
GALLERY_SHOT({.name = "entry/bind-problem", .build = refusedBind, .shows = {"bindProblem"}});
GALLERY_SHOT({.name = "entry/bind-problem-tall", .build = refusedBind, .wide = {1280, 900}, .shows = {"bindProblem", "bind"}});

// An empty list is a valid input, and the screen is expected to show a notice in place of the
// branches.
GALLERY_SHOT({.name = "entry/bind-no-branches",
              .build = [](QWidget *window, const ShotForm &form) { bindScreen(window, form, {}); },
              .shows = {"bindNoBranches"}});

// The unbound screen as the till keeps it: its heading follows the language.
void unbound(QWidget *window, const ShotForm &form) {
    // Also used by openSettings() as the screen beneath the settings page, so a change here alters
    // those pictures too.
    auto *screen = new kaldro::KaldroUnboundScreen({.title = kTitle,
                                                    .heading = kaldro::KaldroStrings::of().tillUnbound(),
                                                    .onBindAgain = [] {},
                                                    .language = languageOf(window, form)});
    fill(window, screen);
    kaldro::followTexts(screen, [screen] { screen->setHeading(kaldro::KaldroStrings::of().tillUnbound()); });
}

GALLERY_SHOT({.name = "entry/unbound",
              .build = unbound,
              .shows = {"unbound", "bindAgain"}});

// The page, its arguments named outside the awaited expression: this compiler destroys
// temporaries of a co_await's full expression twice.
QCoro::Task<void> settingsPage(QWidget *window, kaldro::KaldroLanguage *language, kaldro::KaldroSaveAddress answer) {
    // This local and the parameters live in the coroutine's frame, so they stay valid while the
    // page is awaited, even after openSettings() has returned. The window and the language are
    // bare pointers and must outlive the page; the language does so as a child of the window.
    const QString address = QStringLiteral("http://192.168.1.5:3000/api/v1");
    co_await kaldro::openKaldroConnectionSettings(window, address, language, std::move(answer), kaldro::TolvuApp::pos,
                                                  kTitle);
}

// The settings page over an entry screen, answering every save with error.
void openSettings(QWidget *window, const ShotForm &form, std::optional<QString> error, bool save) {
    // The entry screen goes in first, since it takes the window's layout, and the page is then
    // opened over it. The page gets a second language object, separate from the one that unbound()
    // made, though both start in the form's language.
    unbound(window, form);
    kaldro::KaldroLanguage *language = languageOf(window, form);
    // The error is captured by value because saving may finish after this function has returned.
    // With nullopt a save would count as accepted.
    kaldro::KaldroSaveAddress answer = [error](QString) -> QCoro::Task<std::optional<QString>> { co_return error; };
    kaldro::kaldroLaunch(settingsPage(window, language, std::move(answer)));
    if (save) {
        // The page is looked up straight after the launch, with no wait in between, so this relies
        // on the page being built before its coroutine first suspends. If it is not found, nothing
        // is saved and the picture shows no error.
        auto *screen = window->findChild<kaldro::KaldroConnectionSettingsScreen *>();
        if (screen) kaldro::kaldroLaunch(screen->save());
    }
}

GALLERY_SHOT({.name = "entry/connection-settings",
              .build = [](QWidget *window, const ShotForm &form) { openSettings(window, form, std::nullopt, false); },
              .shows = {"serverUrl", "serverUrlHelp", "saveConnection", "closeConnectionSettings"}});

// The till's text for a malformed address; and a long one, whose lines must not move the column.
GALLERY_SHOT({.name = "entry/connection-settings-error",
              .build = [](QWidget *window, const ShotForm &form) { openSettings(window, form, Strings::of().badAddress(), true); },
              .shows = {"serverUrl", "serverUrlHelp", "saveConnection"}});

GALLERY_SHOT({.name = "entry/connection-settings-long-error",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      // Adjacent literals are joined by the compiler, so sample() still receives
                      // two texts here, one per language. The comma between them is what parts the
                      // languages.
                      openSettings(window, form,
                                   sample(form,
                                          "Компьютер филиала не отвечает по этому адресу. Проверьте, что он включён и "
                                          "подключён к той же сети, что и касса, и попробуйте ещё раз",
                                          "Филиал компьютері бұл мекенжай бойынша жауап бермейді. Оның қосулы екенін және "
                                          "кассамен бір желіге қосылғанын тексеріп, қайталап көріңіз"),
                                   true);
                  },
              .shows = {"serverUrl", "serverUrlHelp", "saveConnection"}});

}  // namespace
}  // namespace tolvu::gallery
