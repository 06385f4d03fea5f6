// Pictures of the administrator's sign-in: every step of the sign-in screen, the code field,
// the enrolment views and the second-factor page.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "till/i18n/strings.h"
#include "till/ui/entry/login_screen.h"
#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_sign_in_screen.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/connect/screens/kaldro_code_field.h"
#include "ui_kit/connect/screens/kaldro_input.h"
#include "ui_kit/connect/screens/kaldro_second_factor.h"
#include "ui_kit/widgets/kaldro_totp_setup.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

// Builds pictures of sign-in and second-factor steps by driving the real widgets with canned
// replies that need no server. A shot picks the reply, a helper puts the screen into the window,
// and zero-length timers then type and click as a user would, because a later step exists only
// after the earlier one was answered. Where steps follow one another, timers are queued or nested
// in that order. The sample setup and backup codes are shared, so the standalone views, the
// second-factor page and the sign-in screen show the same values.
const kaldro::KaldroTotpSetup kSetup{
    QStringLiteral("otpauth://totp/Tolvu:%2B77071234567?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI&issuer=Tolvu"),
    QStringLiteral("JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP"), QStringLiteral("+7 707 123 45 67")};
// Shown by the standalone codes view, returned by the "/confirm" answer in instantCore and used
// for the sign-in codes step. The code-field shot types the first one as a literal of its own, so
// a change here does not reach it.
const QStringList kCodes{"4F7K-2M9Q", "8HZP-6W3T", "C2RX-9N4B", "Q7DM-3K8V", "X5TJ-7P2H",
                         "M9BW-4R6C", "H3NQ-8Z5K", "V6PC-2T7X", "K8RZ-5M3D", "T4WH-9Q2N"};

// Turns a task with a bool result into one without, for a launch that has no use for the result.
// The task is taken by value, so this coroutine's frame keeps it alive until it ends.
QCoro::Task<void> ignoreAnswer(QCoro::Task<bool> answer) { co_await std::move(answer); }

// Centres the content in a column at most 440 wide, with 40 kept free on either side: a window 800
// wide gives 440, one 400 wide gives 400 - 80 = 320. The width is read once, so the window must
// have its size before this call, and later resizing does not change the column. The layouts take
// the content over; the pointer returned is the one passed in.
QWidget *padded(QWidget *window, QWidget *content) {
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(40, 40, 40, 40);
    auto *column = new QWidget;
    column->setFixedWidth(std::min(440, window->width() - 80));
    auto *inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(content);
    inner->addStretch();
    box->addWidget(column, 0, Qt::AlignHCenter);
    return content;
}

// Has nothing to wait for, so the task is finished as soon as it runs. The value is a by-value
// parameter and lives in the coroutine's own frame.
QCoro::Task<QJsonValue> answer(QJsonValue value) { co_return value; }
// The co_return after the throw is never reached, but it makes this function a coroutine. Without
// it the exception would fly out of the call itself, and would not be kept in the task for whoever
// awaits it.
QCoro::Task<QJsonValue> refuse() {
    throw std::runtime_error("refused");
    co_return QJsonValue();
}

// A second-factor link that answers at once: the status given, the setup and codes above.
kaldro::KaldroCoreSecondFactor instantCore(QJsonObject status, bool failActions = false) {
    // Three callables make up the link: one reads the status, one carries out actions, one turns
    // an exception into text. The status is a captured copy, so each read gives the same answer,
    // even after a confirmed action. The last callable ignores what was thrown and gives the
    // no-connection text.
    return kaldro::KaldroCoreSecondFactor(
        [status](QString, std::optional<QUrlQuery>) { return answer(status); },
        [failActions](QString path, QJsonObject) {
            // Tested before the path, so a failing link refuses every action while the status
            // still loads. That lets a page open normally and fail only when something is pressed.
            if (failActions) return refuse();
            // Paths are matched by their ending, so whatever prefix the page puts in front does
            // not matter.
            if (path.endsWith(u"/setup"))
                return answer(QJsonObject{{"otpauthUri", kSetup.otpauthUri}, {"key", kSetup.key},
                                          {"account", kSetup.account}});
            // The request body is not looked at: any code typed counts as right and brings the
            // sample backup codes.
            if (path.endsWith(u"/confirm")) return answer(QJsonObject{{"backupCodes", QJsonArray::fromStringList(kCodes)}});
            // Any other action succeeds with an empty object.
            return answer(QJsonObject());
        },
        [](std::exception_ptr) { return kaldro::KaldroStrings::of().noConnection(); });
}

// Clicks through the widget's own mouse events, so the same handlers run as for a user. When no
// widget has the key nothing happens, and the picture then shows the step before.
void press(QWidget *root, const QString &key) {
    if (QWidget *w = kaldro::findByKeyIn(root, key)) QTest::mouseClick(w, Qt::LeftButton);
}

// Fills the window edge to edge with the page and returns it, so that callers can look up keys
// beneath it and tie their timers to its life.
QWidget *page(QWidget *window, kaldro::KaldroCoreSecondFactor core) {
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *p = new kaldro::KaldroSecondFactorPage(std::move(core));
    box->addWidget(p);
    return p;
}

GALLERY_SHOT({.name = "signIn/code-field",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *column = new QWidget;
                      auto *box = new QVBoxLayout(column);
                      box->setSpacing(32);
                      auto *app = new kaldro::KaldroCodeField;
                      app->setAllowBackup(true);
                      box->addWidget(app);
                      auto *failed = new kaldro::KaldroCodeField;
                      failed->setAllowBackup(true);
                      // Only the middle field carries an error, so the picture sets it beside a
                      // partly filled field and one switched to backup codes.
                      failed->setError(kaldro::KaldroStrings::of().wrongPhoneOrPassword());
                      box->addWidget(failed);
                      auto *backup = new kaldro::KaldroCodeField;
                      backup->setAllowBackup(true);
                      box->addWidget(backup);
                      padded(window, column);
                      // Typing waits for the event loop, after the fields have been put into the
                      // window. The window is the timer's context, so the callback is dropped if
                      // the window goes first, and with it the captured fields.
                      QTimer::singleShot(0, window, [app, backup] {
                          QTest::keyClicks(kaldro::findByKeyIn(app, "totpCode"), "1234");
                          // The switch has to be pressed before the next line, which looks up the
                          // backup entry by its key.
                          press(backup, "switchCodeKind");
                          QTest::keyClicks(kaldro::findByKeyIn(backup, "backupCode"), "4F7K-2M9Q");
                      });
                  },
              .widthMatters = false});

GALLERY_SHOT({.name = "signIn/totp-setup",
              .build = [](QWidget *window, const ShotForm &) { padded(window, new kaldro::KaldroTotpSetupView(kSetup)); },
              .widthMatters = false});

GALLERY_SHOT({.name = "signIn/backup-codes",
              .build = [](QWidget *window, const ShotForm &) { padded(window, new kaldro::KaldroBackupCodesView(kCodes)); },
              .widthMatters = false});

GALLERY_SHOT({.name = "secondFactor/off",
              .build = [](QWidget *window, const ShotForm &) { page(window, instantCore({{"enabled", false}})); }});

GALLERY_SHOT({.name = "secondFactor/on-required",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      page(window, instantCore({{"enabled", true}, {"required", true}, {"backupCodesLeft", 7}}));
                  }});

GALLERY_SHOT({.name = "secondFactor/unavailable",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      page(window, instantCore({{"enabled", false}, {"available", false}}));
                  }});

GALLERY_SHOT({.name = "secondFactor/setup",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      QWidget *p = page(window, instantCore({{"enabled", false}}));
                      // The click is put off until the event loop runs, and it is dropped if the
                      // page is deleted before that.
                      QTimer::singleShot(0, p, [p] { press(p, "turnOnSecondFactor"); });
                  }});

GALLERY_SHOT({.name = "secondFactor/codes",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      QWidget *p = page(window, instantCore({{"enabled", false}}));
                      QTimer::singleShot(0, p, [p] {
                          press(p, "turnOnSecondFactor");
                          // A second turn of the event loop lies between pressing the button and
                          // typing, giving the setup answer time to bring up the code field. No
                          // button is pressed after the six digits.
                          QTimer::singleShot(0, p, [p] {
                              QTest::keyClicks(kaldro::findByKeyIn(p, "totpCode"), "123456");
                          });
                      });
                  }});

GALLERY_SHOT({.name = "secondFactor/turn-off-failed",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      // The status says enabled, so turning off is on offer; the true at the end
                      // makes the action itself fail.
                      QWidget *p = page(window, instantCore({{"enabled", true}, {"backupCodesLeft", 9}}, true));
                      QTimer::singleShot(0, p, [p] {
                          // This press opens the form with the password and code fields, so it
                          // must come before they are looked up.
                          press(p, "turnOffSecondFactor");
                          QTest::keyClicks(kaldro::findByKeyIn(p, "offPassword"), "secret");
                          QTest::keyClicks(kaldro::findByKeyIn(p, "offCode"), "123456");
                          press(p, "confirmTurnOff");
                      });
                  }});

// The sign-in screen answering every attempt with the reply given, at once.
kaldro::KaldroSignInNext replyNow(std::optional<kaldro::KaldroSignInReply> reply) { co_return reply; }
// Hands back the given value as a finished task. An empty optional stands for no problem.
QCoro::Task<std::optional<kaldro::KaldroNewPasswordProblem>> problemNow(std::optional<kaldro::KaldroNewPasswordProblem> p) {
    co_return p;
}

// Seeds a store held in memory with the picture's language and waits for the restore to finish, so
// the caller gets a ready object. The result comes back as an owning pointer; release() gives up
// that ownership and setParent hands it to the window, which deletes the object later. Dropping
// the setParent call would leave it without an owner.
kaldro::KaldroLanguage *languageOf(QWidget *window, const ShotForm &form) {
    auto store = std::make_shared<tolvu::test::MemoryStore>();
    store->values.insert(kaldro::KaldroLanguage::langKey(), form.language);
    kaldro::KaldroLanguage *language =
        tolvu::test::await(kaldro::KaldroLanguage::restore(store, form.language)).release();
    language->setParent(window);
    return language;
}

// Carries the same id and name as the first entry in the signIn/choose picture.
kaldro::NetworkLink sushi() {
    kaldro::NetworkLink link;
    link.networkId = QStringLiteral("n1");
    link.name = QStringLiteral("Суши Мастер");
    link.serverUrl = QStringLiteral("https://sushi.example/api/v1");
    return link;
}

// The screen with its first attempt answered by `reply`; typed in and submitted once shown.
kaldro::KaldroSignInScreen *signInScreen(QWidget *window, const ShotForm &form, std::optional<kaldro::KaldroSignInReply> reply,
                                         bool network = false, bool submitNow = true) {
    const auto &t = kaldro::KaldroStrings::of();
    kaldro::KaldroSignInScreenFields fields;
    fields.title = QStringLiteral("Tolvu · Касса");
    fields.heading = t.bindTill();
    fields.intro = t.bindIntro();
    // The login and password are ignored, so each attempt gets the same reply, from a copy kept in
    // the callable.
    fields.submit = [reply](QString, QString) { return replyNow(reply); };
    // The network and its notMine callable are set together; without a network both stay unset.
    if (network) {
        fields.network = sushi();
        fields.notMine = [] {};
    }
    fields.service = [] {};
    fields.language = languageOf(window, form);
    auto *screen = new kaldro::KaldroSignInScreen(std::move(fields));
    // as the till's sign-in screen does
    kaldro::followTexts(screen, [screen] {
        // The strings are fetched afresh on each call. Using the reference taken above, or
        // captured text, could keep the heading in the earlier language after a change.
        const auto &now = kaldro::KaldroStrings::of();
        screen->setHeading(now.bindTill(), now.bindIntro());
    });
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(screen);
    // With submitNow false the screen stays on its first step and the reply is never asked for,
    // which is why such shots pass nullopt.
    if (submitNow)
        QTimer::singleShot(0, screen, [screen] {
            QTest::keyClicks(kaldro::findByKeyIn(screen, "login"), "87071234567");
            QTest::keyClicks(kaldro::findByKeyIn(screen, "password"), "temporary-1");
            press(screen, "signIn");
        });
    // Returned so that a shot can queue further steps; those run after the timer set above.
    return screen;
}

// Wraps a failure as a full reply. The pictures use two mixes: a wrong password is inline and not
// retryable, a lost connection is retryable and not inline.
kaldro::KaldroSignInReply failed(const QString &message, bool isInline, bool retryable) {
    return kaldro::KaldroSignInReply{kaldro::KaldroSignInFailed{message, isInline, retryable, false}};
}

GALLERY_SHOT({.name = "signIn/password",
              .build = [](QWidget *window, const ShotForm &form) { signInScreen(window, form, std::nullopt, false, false); }});

GALLERY_SHOT({.name = "signIn/password-network",
              .build = [](QWidget *window, const ShotForm &form) { signInScreen(window, form, std::nullopt, true, false); }});

GALLERY_SHOT({.name = "signIn/password-wrong",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      signInScreen(window, form, failed(kaldro::KaldroStrings::of().wrongPhoneOrPassword(), true, false));
                  }});

GALLERY_SHOT({.name = "signIn/password-offline",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      signInScreen(window, form, failed(kaldro::KaldroStrings::of().cannotReachTolvu(), false, true), true);
                  }});

GALLERY_SHOT({.name = "signIn/choose",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      kaldro::KaldroSignInChoose choose;
                      choose.networks = {kaldro::KaldroLoginNetwork{"n1", "Суши Мастер", {}, {}},
                                         kaldro::KaldroLoginNetwork{"n2", "Нонна", {}, {}},
                                         kaldro::KaldroLoginNetwork{"n3", "Кофейня на Абая", {}, {}}};
                      // The step gets working callables, but no network is picked in the picture,
                      // so this empty reply is never used.
                      choose.pick = [](int) { return replyNow(std::nullopt); };
                      choose.leave = [] {};
                      signInScreen(window, form, kaldro::KaldroSignInReply{choose});
                  }});

GALLERY_SHOT({.name = "signIn/code",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      kaldro::KaldroSignInCode code;
                      // Would refuse any code. The shot stops once the step is shown, so this is
                      // not reached.
                      code.submit = [](QString) {
                          return replyNow(failed(kaldro::KaldroStrings::of().wrongPhoneOrPassword(), true, false));
                      };
                      code.networkName = QStringLiteral("Суши Мастер");
                      signInScreen(window, form, kaldro::KaldroSignInReply{code});
                  }});

GALLERY_SHOT({.name = "signIn/enrol",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      kaldro::KaldroSignInEnrol enrol;
                      // The same sample as in the standalone setup picture, here inside the
                      // sign-in screen.
                      enrol.setup = kSetup;
                      enrol.confirm = [](QString) { return replyNow(std::nullopt); };
                      enrol.networkName = QStringLiteral("Суши Мастер");
                      signInScreen(window, form, kaldro::KaldroSignInReply{enrol});
                  }});

GALLERY_SHOT({.name = "signIn/codes",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      kaldro::KaldroSignInBackupCodes codes;
                      codes.codes = kCodes;
                      codes.finish = [] { return replyNow(std::nullopt); };
                      signInScreen(window, form, kaldro::KaldroSignInReply{codes});
                  }});

GALLERY_SHOT({.name = "signIn/forgot",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      // Nothing is submitted, so the forgot-password control of the first step is
                      // still there for the timer to press.
                      auto *screen = signInScreen(window, form, std::nullopt, false, false);
                      QTimer::singleShot(0, screen, [screen] { press(screen, "forgotPassword"); });
                  }});

GALLERY_SHOT({.name = "signIn/new-password",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      kaldro::KaldroSignInNewPassword step;
                      step.codeAsked = true;
                      step.networkName = QStringLiteral("Суши Мастер");
                      step.save = [](QString, std::optional<QString>) { return problemNow(std::nullopt); };
                      auto *screen = signInScreen(window, form, kaldro::KaldroSignInReply{step});
                      // Queued after the timer in signInScreen, so the login has been submitted by
                      // the time this one runs. The inner timer grants one more turn for the
                      // new-password step to appear before its fields are looked up.
                      QTimer::singleShot(0, screen, [screen] {
                          QTimer::singleShot(0, screen, [screen] {
                              // The two entries differ on purpose. As save reports no problem, a
                              // complaint in the picture has to come from the screen's own check.
                              QTest::keyClicks(kaldro::findByKeyIn(screen, "newPassword"), "short");
                              QTest::keyClicks(kaldro::findByKeyIn(screen, "newPasswordAgain"), "other");
                              press(screen, "saveNewPassword");
                          });
                      });
                  }});

GALLERY_SHOT({.name = "signIn/forget-device",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      // The dialog's strings are passed in for the picture's language. Its answer
                      // is dropped, as nobody presses a button here.
                      kaldro::kaldroLaunch(ignoreAnswer(tolvu::confirmUnbind(window, tolvu::stringsFor(form.language))));
                  }});

}  // namespace
}  // namespace tolvu::gallery
