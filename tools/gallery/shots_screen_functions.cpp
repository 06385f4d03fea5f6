// Pictures of the till's common screen functions: the notes at the window's foot, the reason
// dialog, the print preview and the about dialog; and the guest's cash change note.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/pos_till.h"
#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/ui/common/pos_about.h"
#include "till/ui/common/screen_functions.h"
#include "tests/support/update_support.h"
#include "ui_kit/update/update_scope.h"
#include "ui_kit/widgets/cash_change_note.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// Builds pictures of messages and dialogs by calling the till's real screen functions on a window
// the gallery passes in. Each build callable is plain and returns at once, so a dialog task is
// started with fireAndForget and left open, since no one in the picture will answer it. Sample
// text is put into a dialog straight after it is started. The about dialog also needs a whole test
// till, which hangs on the window so that it outlasts the build call.
std::exception_ptr offline() { return std::make_exception_ptr(OfflineException(QStringLiteral("refused"))); }

// The field must already exist when this runs, which is why its callers start askReason on the
// line before. If the key is missing or belongs to something other than a QLineEdit, the cast
// gives null and the text is dropped without a word.
void typeInto(QWidget *window, const QString &text) {
    auto *field = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("reason")));
    if (field) field->setText(text);
}

// A signed-in till that lives as long as the shot's window.
struct TillHolder : QObject {
    // Passing the window up as QObject parent is what ties the lifetime: deleting the window
    // deletes the holder, and the holder's unique_ptr then deletes the till.
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    std::unique_ptr<test::PosTill> till;
};

GALLERY_SHOT({.name = "screenfns/note-error",
              .build = [](QWidget *window, const ShotForm &) { showError(window, offline()); }});

GALLERY_SHOT({.name = "screenfns/note-info",
              .build = [](QWidget *window, const ShotForm &) {
                  // The text is looked up inside the build callable, so it is read when the
                  // picture is made and not when the shot is declared.
                  showInfo(window, Strings::of().previewNote());
              }});

GALLERY_SHOT({.name = "screenfns/note-recorded",
              .build = [](QWidget *window, const ShotForm &) {
                  showOperationRecorded(window, OperationRecorded(QStringLiteral("payment:a1"), nullptr));
              }});

GALLERY_SHOT({.name = "screenfns/note-over-dialog",
              .build = [](QWidget *window, const ShotForm &) {
                  // The dialog is started before the error is raised, so the note has to find its
                  // place with a dialog already open. Swapping the two calls would picture another
                  // case.
                  fireAndForget(askReason(window, Strings::of().reason()));
                  showError(window, offline());
              }});

GALLERY_SHOT({.name = "screenfns/reason-empty",
              .build = [](QWidget *window, const ShotForm &) {
                  fireAndForget(askReason(window, Strings::of().cancelOrder()));
              }});

GALLERY_SHOT({.name = "screenfns/reason-too-short",
              .build = [](QWidget *window, const ShotForm &form) {
                  fireAndForget(askReason(window, Strings::of().cancelOrder()));
                  // The samples are two and three letters long, to bring out the dialog's state
                  // for a reason that is too brief.
                  typeInto(window, sample(form, "ок", "жоқ"));
              }});

GALLERY_SHOT({.name = "screenfns/reason-typing",
              .build = [](QWidget *window, const ShotForm &form) {
                  fireAndForget(askReason(window, Strings::of().dishStopTitle(sample(form, "Лагман", "Лағман")),
                                          Strings::of().modifierStopReason()));
                  typeInto(window, sample(form, "Закончилось тесто, будет к 18:00", "Қамыр бітті, 18:00-ге дейін болады"));
              }});

GALLERY_SHOT({.name = "screenfns/print-preview",
              .build = [](QWidget *window, const ShotForm &) {
                  QStringList lines{QStringLiteral("        КУХНЯ"),
                                    QStringLiteral("Заказ №128 · В зале · Стол 4"),
                                    QStringLiteral("12.03 14:05      Кассир: Айгерим"),
                                    QStringLiteral("--------------------------------")};
                  // Gives 28 lines for 14 dishes, so with the four lines above and the rule below
                  // the document has 33. The quantity runs 2, 3, 1 and round again: i = 1 gives 1
                  // % 3 + 1 = 2, i = 3 gives 1.
                  for (int i = 1; i <= 14; ++i)
                      lines << QStringLiteral("%1 x Лагман с говядиной").arg(i % 3 + 1)
                            << QStringLiteral("    + острый соус");
                  lines << QStringLiteral("--------------------------------");
                  fireAndForget(showPrintPreview(window, PrintDocument{QStringLiteral("kitchen"), lines}));
              }});

GALLERY_SHOT({.name = "screenfns/about",
              .build = [](QWidget *window, const ShotForm &) {
                  // On the heap and owned by the window, because the dialog still uses the
                  // controller after this callable has returned.
                  auto *holder = new TillHolder(window);
                  holder->till = std::make_unique<test::PosTill>(1);
                  test::PosTill &till = *holder->till;
                  till.user = QJsonObject{{"displayName", "Айгерим Сейткали"}};
                  // Wraps a code and a name in the nested form of a role assignment, an object
                  // whose "role" holds both.
                  const auto assigned = [](const char *code, const char *name) {
                      return QJsonObject{{"role", QJsonObject{{"code", code}, {"name", name}}}};
                  };
                  till.profile = QJsonObject{
                      {"roleAssignments", QJsonArray{assigned("CASHIER", "Кассир"), assigned("CITY_ADMIN", "x")}}};
                  // Comes after the user and the profile are filled in, so that both are in place
                  // when the sign-in runs.
                  till.signedIn();
                  // Put on the window before the dialog opens, so the version is there by the time
                  // the dialog is built.
                  test::scopeIn(window, test::versionOnlyUpdate(QStringLiteral("0.1.0"), 42, window));
                  fireAndForget(showPosAbout(window, till.controller.get()));
              }});

GALLERY_SHOT({.name = "screenfns/cash-change-note",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *column = new QVBoxLayout(window);
                      column->setContentsMargins(40, 40, 40, 40);
                      column->setSpacing(16);
                      // The three notes cover the three outcomes: 20000 against 12450.50 leaves
                      // 7549.50 over, 5000 against 5000.00 is even although the strings differ,
                      // and 5000 against 6200 is 1200 short.
                      column->addWidget(new kaldro::CashChangeNote(QStringLiteral("20000"), QStringLiteral("12450.50")));
                      column->addWidget(new kaldro::CashChangeNote(QStringLiteral("5000"), QStringLiteral("5000.00")));
                      column->addWidget(new kaldro::CashChangeNote(QStringLiteral("5000"), QStringLiteral("6200")));
                      // Takes up the spare height, so the notes stay together at the top.
                      column->addStretch();
                  },
              .widthMatters = false});

}  // namespace
}  // namespace tolvu::gallery
