/*
 * Walks a user through signing in, one page at a time: phone and password, a choice of network, a
 * one-time code, one-time code set-up, backup codes, help with a forgotten password, and a new
 * password. The pages are built once into a stack, and the awaited answer to a user's action
 * decides in apply() which one shows next. attempt() launches settle(), which awaits the work,
 * lowers busy_ and hands the Outcome to apply(). Members such as step_, busy_, failure_ and the
 * last reply of each kind hold the state, and sync() writes it to the widgets, directly or through
 * goTo(). build() must come before sync() and retext(), which use the widgets without checking
 * them.
 */
#include "ui_kit/connect/screens/kaldro_sign_in_screen.h"

#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_network_mark.h"
#include "ui_kit/connect/phone.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_phone_field.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/connect/screens/kaldro_code_field.h"
#include "ui_kit/connect/screens/kaldro_input.h"
#include "ui_kit/widgets/kaldro_totp_setup.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace kaldro {

namespace {

using Step = KaldroSignInScreen::Step;
using Outcome = std::optional<std::variant<KaldroSignInReply, KaldroNewPasswordProblem>>;

// Wraps a sign-in reply into the Outcome that settle() awaits, so that sign-in steps and password
// saving share one path. No reply becomes an empty Outcome, which apply() takes as having no
// further page to show.
QCoro::Task<Outcome> outcomeOf(KaldroSignInNext next) {
    std::optional<KaldroSignInReply> reply = co_await std::move(next);
    if (!reply) co_return std::nullopt;
    co_return Outcome(std::in_place, std::move(*reply));
}

// The same wrapping for saving a new password: a problem becomes the second alternative of the
// variant, and no problem an empty Outcome.
QCoro::Task<Outcome> outcomeOfSave(QCoro::Task<std::optional<KaldroNewPasswordProblem>> next) {
    std::optional<KaldroNewPasswordProblem> problem = co_await std::move(next);
    if (!problem) co_return std::nullopt;
    co_return Outcome(std::in_place, std::move(*problem));
}

KaldroIcon chevron() { return KaldroIcon::fromPath("M10 6 8.59 7.41 13.17 12l-4.58 4.59L10 18l6-6z"); }

// An empty widget of fixed height, used as spacing between the children of a page. Each space
// needs a call of its own, since a widget can stand in only one place.
QWidget *gap(int height) {
    auto *w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// Made without a label: retext() or sync() fills it in, so that it follows the language. The key
// becomes the object name.
KaldroButton *button(KaldroButtonKind kind, const QString &key) {
    auto *b = new KaldroButton(QString(), kind);
    b->setExpand(true);
    b->setObjectName(key);
    return b;
}

// A network of a choice: its mark, its name and a chevron.
class NetworkEntry : public KaldroPressable {
public:
    // The entry only reports the tap; which network it stands for is held by the onTap closure
    // that rebuildNetworks() passes in.
    NetworkEntry(const KaldroLoginNetwork &network, std::function<void()> onTap, QWidget *parent = nullptr)
        : KaldroPressable(parent) {
        // The same radius as the surface inside, so that the pressable's shape and the drawn
        // border share their corners.
        setBorderRadius(14);
        auto *content = new KaldroBox([](const ThemeData &d) {
            return KaldroBox::Look{d.kaldro.neutrals.surface, 14, Border{1, d.kaldro.neutrals.line}};
        });
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        NetworkLink link;
        link.networkId = network.id;
        link.name = network.name;
        link.logo = network.logo;
        row->addWidget(new KaldroNetworkMark(link, 40));
        auto *name = new KaldroText(network.name, [](const ThemeData &d) {
            return d.type.titleMedium.withSize(16).withWeight(600).withColor(d.kaldro.neutrals.ink);
        });
        name->setWordWrap(true);
        // The stretch of 1 gives the name all the spare width, so a long name wraps and the
        // chevron keeps its place at the end of the row.
        row->addWidget(name, 1);
        row->addWidget(new KaldroIconView(chevron(), 22, [](const KaldroTheme &t) { return t.neutrals.muted; }));
        setChild(content);
        setOnTap(std::move(onTap));
    }
};

}  // namespace

// The submit callback is moved out of fields first, so build() must not read fields.submit; it
// uses only the app, title, language and service entries. The network, heading and notMine are
// copied here and reach the widgets through sync().
KaldroSignInScreen::KaldroSignInScreen(KaldroSignInScreenFields fields, QWidget *parent)
    : QWidget(parent),
      submit_(std::move(fields.submit)),
      network_(fields.network),
      notMine_(fields.notMine),
      heading_(fields.heading),
      intro_(fields.intro) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    box->addWidget(stack_);
    build(fields);
    followTexts(this, [this] { retext(); });
}

// A pick that is under way or has succeeded leaves picked_ true, and then leave is not called, so
// the chosen sign-in is kept. A failed pick sets it back to false, and closing the screen leaves
// again.
KaldroSignInScreen::~KaldroSignInScreen() {
    // Gone while the choice stands (the window closed, the till moved on): the networks already
    // signed in for it are signed out of, as Back does.
    if (step_ == Step::choose && !picked_ && chooseReply_ && chooseReply_->leave) chooseReply_->leave();
}

// The exchange marks the first showing even when no focus is given, so hiding and showing the
// screen again later does not pull the focus back to the phone field.
void KaldroSignInScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Here, not when built: focus given before the screen stands in its window is lost.
    if (std::exchange(shownOnce_, true)) return;
    if (step_ == Step::password && kaldroHasHardKeyboard()) login_->edit()->setFocus(Qt::OtherFocusReason);
}

KaldroEntryLayout *KaldroSignInScreen::layoutOf(Step step) const { return layouts_.value(int(step)); }

// Builds one heading block and records its parts in headers_. Every page calls this for a block of
// its own, as a widget cannot stand in several pages; sync() then writes the same heading and
// network to all of them.
QWidget *KaldroSignInScreen::header() {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(8);
    Header h;
    h.heading = new KaldroText([](const ThemeData &d) {
        return d.type.headlineSmall.withSize(26).withWeight(700).withColor(d.kaldro.neutrals.ink);
    });
    h.heading->setWordWrap(true);
    h.heading->setObjectName(QStringLiteral("signInHeading"));
    column->addWidget(h.heading);
    h.intro = new KaldroText([](const ThemeData &d) {
        TextStyle s = d.type.bodyMedium.withSize(15).withColor(d.kaldro.neutrals.secondary);
        s.height = 1.4;
        return s;
    });
    h.intro->setWordWrap(true);
    h.intro->setObjectName(QStringLiteral("signInSubtitle"));
    column->addWidget(h.intro);
    h.networkRow = new QWidget;
    // Shares its key with the intro above. sync() shows the intro without a network and this row
    // with one, so only one of the two is visible within a header.
    addKey(h.networkRow, QStringLiteral("signInSubtitle"));
    auto *row = new QHBoxLayout(h.networkRow);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(12);
    // Without a network the mark starts from an empty link, hidden together with its row. Later
    // links come from setNetwork(), because sync() updates only the name.
    h.mark = new KaldroNetworkMark(network_.value_or(NetworkLink{}), 40);
    row->addWidget(h.mark);
    h.networkName = new KaldroText([](const ThemeData &d) {
        return d.type.titleMedium.withSize(17).withWeight(600).withColor(d.kaldro.neutrals.ink);
    });
    h.networkName->setWordWrap(true);
    row->addWidget(h.networkName, 1);
    column->addWidget(h.networkRow);
    headers_.append(h);
    return box;
}

// Hands the created labels back through the out pointers, still without text. title must point
// somewhere; a null text means a page with a title alone, as for the backup codes.
QWidget *KaldroSignInScreen::titleBlock(const QString &key, KaldroText **title, KaldroText **text) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 18);
    column->setSpacing(6);
    *title = new KaldroText([](const ThemeData &d) {
        return d.type.titleLarge.withSize(20).withWeight(700).withColor(d.kaldro.neutrals.ink);
    });
    (*title)->setWordWrap(true);
    column->addWidget(*title);
    if (text) {
        *text = new KaldroText([](const ThemeData &d) {
            TextStyle s = d.type.bodyMedium.withSize(15).withColor(d.kaldro.neutrals.secondary);
            s.height = 1.4;
            return s;
        });
        (*text)->setWordWrap(true);
        if (!key.isEmpty()) (*text)->setObjectName(key);
        column->addWidget(*text);
    }
    return box;
}

// Creates every page and its widgets, leaving most texts to retext() and sync(). The closures
// reach widgets through this rather than by copying pointers, so a field may refer to one that is
// created further down.
void KaldroSignInScreen::build(const KaldroSignInScreenFields &fields) {
    // Adds a page to both layouts_ and stack_. goTo() and layoutOf() find a page by int(step), so
    // the calls of make below must stay in the numeric order of Step: password, choose, code,
    // enrol, codes, forgot, new password.
    const auto make = [this, &fields](QList<QWidget *> children, bool first) {
        KaldroEntryLayoutFields f;
        f.app = fields.app;
        f.title = fields.title;
        f.language = fields.language;
        f.maxWidth = 400;
        f.children = std::move(children);
        // Only the password page carries the service action and the link for a network that is not
        // the user's own, so notMineLink_ is created exactly once.
        if (first) {
            f.onService = fields.service;
            notMineLink_ = new KaldroQuietLink(QString(), {}, false);
            addKey(notMineLink_, QStringLiteral("notMyNetwork"));
            f.bottomLink = notMineLink_;
        }
        auto *layout = new KaldroEntryLayout(std::move(f));
        layouts_.append(layout);
        stack_->addWidget(layout);
    };
    // retext() assigns the label texts by position in labels_, so a label created between two
    // others shifts the texts of those after it unless the list there changes too.
    const auto label = [this]() {
        auto *l = new KaldroFieldLabel(QString());
        labels_.append(l);
        return l;
    };
    // The network line of the code, enrol and new password pages. All of them go into
    // networkLines_ and get the same text from sync(), which takes the name from the reply of the
    // current step.
    const auto networkLine = [this]() {
        auto *line = new KaldroText([](const ThemeData &d) {
            return d.type.labelLarge.withSize(14).withWeight(600).withColor(d.kaldro.neutrals.secondary);
        });
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("codeNetwork"));
        line->setContentsMargins(0, 0, 0, 8);
        networkLines_.append(line);
        return line;
    };
    // Registers the title and text under their string keys in texts_, where retext() looks them
    // up. An empty textKey means no text label is made, and nothing is registered for it.
    const auto block = [this](const QString &titleKey, const QString &textKey, const QString &objectKey) {
        KaldroText *title = nullptr;
        KaldroText *text = nullptr;
        QWidget *box = titleBlock(objectKey, &title, textKey.isEmpty() ? nullptr : &text);
        texts_.insert(titleKey, title);
        if (text) texts_.insert(textKey, text);
        return box;
    };
    // Only the password page passes a retry, which submits the same fields again. The others leave
    // it empty, and sync() touches a retry button only on the password page.
    const auto problem = [](const QString &key, std::function<void()> retry = {}) {
        auto *p = new KaldroEntryProblem(QString(), std::move(retry));
        if (!key.isEmpty()) addKey(p, key);
        return p;
    };

    // password
    KaldroFieldLabel *phoneLabel = label();
    login_ = new KaldroInput(QStringLiteral("login"));
    login_->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText |
                                        Qt::ImhNoAutoUppercase);
    KaldroPhoneField::attach(login_->edit());
    connect(login_->edit(), &QLineEdit::returnPressed, this, [this] { password_->edit()->setFocus(); });
    KaldroFieldLabel *passwordLabel = label();
    password_ = new KaldroInput(QStringLiteral("password"));
    // showPasswords_ is shared: this toggle and the one on the new password page flip the same
    // flag, and sync() applies it to the password, the new password and its repeat together.
    password_->setRevealToggle(QStringLiteral("showPassword"), [this] {
        showPasswords_ = !showPasswords_;
        sync();
    });
    // Enter takes the same way as the button. submit() checks busy_, the step and empty fields
    // itself, so no caller has to.
    connect(password_->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
    passwordProblem_ = problem(QString(), [this] { submit(); });
    signIn_ = button(KaldroButtonKind::main, QStringLiteral("signIn"));
    signIn_->setOnPressed([this] { submit(); });
    forgot_ = new KaldroQuietLink(QString(), [this] {
        // Cleared before leaving, so that a refusal from an earlier attempt no longer stands on
        // the password page when the user comes back from the help.
        failure_.reset();
        goTo(Step::forgot);
    }, true);
    addKey(forgot_, QStringLiteral("forgotPassword"));
    make({header(), phoneLabel, login_, gap(14), passwordLabel, password_, withGapAbove(passwordProblem_, 14), gap(20),
          signIn_, gap(8), forgot_},
         true);

    // choose
    networkList_ = new QWidget;
    auto *list = new QVBoxLayout(networkList_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    chooseProblem_ = problem(QString());
    chooseBack_ = button(KaldroButtonKind::secondary, QStringLiteral("chooseBack"));
    chooseBack_->setOnPressed([this] { back(); });
    make({header(), block("chooseNetworkTitle", "chooseNetworkText", QString()), networkList_,
          withGapAbove(chooseProblem_, 14), gap(20), chooseBack_},
         false);

    // code
    codeField_ = new KaldroCodeField;
    addKey(codeField_, QStringLiteral("signInCode"));
    codeField_->setAllowBackup(true);
    codeField_->setAutofocus(true);
    // codeReply_ stays after a refused code, so the next code typed goes to the submit of the same
    // reply until a new code reply replaces it.
    codeField_->setOnCode([this](QString code) {
        if (codeReply_) attempt(outcomeOf(codeReply_->submit(std::move(code))));
    });
    codeProblem_ = problem(QString());
    codeBack_ = button(KaldroButtonKind::secondary, QStringLiteral("codeBack"));
    codeBack_->setOnPressed([this] { back(); });
    make({header(), networkLine(), block("codeTitle", "codeText", QString()), codeField_, withGapAbove(codeProblem_, 14),
          gap(20), codeBack_},
         false);

    // enrol
    setupView_ = new KaldroTotpSetupView;
    enrolField_ = new KaldroCodeField;
    addKey(enrolField_, QStringLiteral("enrolCode"));
    enrolField_->setOnCode([this](QString code) {
        if (enrolReply_) attempt(outcomeOf(enrolReply_->confirm(std::move(code))));
    });
    enrolProblem_ = problem(QString());
    enrolBack_ = button(KaldroButtonKind::secondary, QStringLiteral("codeBack"));
    enrolBack_->setOnPressed([this] { back(); });
    make({header(), networkLine(), block("enrolTitle", "enrolText", QString()), setupView_, gap(20), enrolField_,
          withGapAbove(enrolProblem_, 14), gap(20), enrolBack_},
         false);

    // codes
    codesView_ = new KaldroBackupCodesView;
    codesSaved_ = button(KaldroButtonKind::main, QStringLiteral("backupSaved"));
    // codesReply_ is emptied when a failure resets the sign-in, and finish is then no longer
    // called from here.
    codesSaved_->setOnPressed([this] {
        if (codesReply_) attempt(outcomeOf(codesReply_->finish()));
    });
    make({header(), block("backupTitle", QString(), QString()), codesView_, gap(20), codesSaved_}, false);

    // forgot
    forgotBack_ = button(KaldroButtonKind::secondary, QStringLiteral("forgotBack"));
    forgotBack_->setOnPressed([this] { goTo(Step::password); });
    make({header(), block("forgotTitle", "forgotText", QStringLiteral("forgotPasswordHelp")), forgotBack_}, false);

    // new password
    KaldroFieldLabel *newLabel = label();
    newPassword_ = new KaldroInput(QStringLiteral("newPassword"));
    newPassword_->setRevealToggle(QStringLiteral("showNewPassword"), [this] {
        showPasswords_ = !showPasswords_;
        sync();
    });
    // Enter walks through the form: new password, repeat, then the code if one is asked for,
    // otherwise straight to save().
    connect(newPassword_->edit(), &QLineEdit::returnPressed, this, [this] { repeat_->edit()->setFocus(); });
    rules_ = new KaldroText([](const ThemeData &d) {
        return d.type.bodyMedium.withSize(13).withColor(d.kaldro.neutrals.muted);
    });
    rules_->setWordWrap(true);
    rules_->setObjectName(QStringLiteral("newPasswordRules"));
    KaldroFieldLabel *repeatLabel = label();
    repeat_ = new KaldroInput(QStringLiteral("newPasswordAgain"));
    connect(repeat_->edit(), &QLineEdit::returnPressed, this, [this] {
        if (newPasswordCode_)
            newCode_->edit()->setFocus();
        else
            save();
    });
    // Label, input and the 14 pixels above them share one box, so that hiding it in sync() leaves
    // no gap on the page when no code is asked for.
    codeBox_ = new QWidget;
    auto *codeColumn = new QVBoxLayout(codeBox_);
    codeColumn->setContentsMargins(0, 14, 0, 0);
    codeColumn->setSpacing(0);
    KaldroFieldLabel *codeLabel = label();
    codeColumn->addWidget(codeLabel);
    newCode_ = new KaldroInput(QStringLiteral("newPasswordCode"));
    newCode_->edit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    connect(newCode_->edit(), &QLineEdit::returnPressed, this, [this] { save(); });
    codeColumn->addWidget(newCode_);
    newPasswordProblem_ = problem(QStringLiteral("newPasswordProblem"));
    saveNewPassword_ = button(KaldroButtonKind::main, QStringLiteral("saveNewPassword"));
    saveNewPassword_->setOnPressed([this] { save(); });
    newPasswordBack_ = button(KaldroButtonKind::secondary, QStringLiteral("newPasswordBack"));
    newPasswordBack_->setOnPressed([this] { back(); });
    // Drops the message of one field as soon as the user types in it. textEdited is not sent for
    // text set by code, so clearing the inputs does not come through here. The names are the keys
    // of fieldMessages_ that sync() and newPasswordMessages() use, and they differ from the object
    // names: the repeat is "repeat", not "newPasswordAgain".
    const auto forget = [this](KaldroInput *input, const QString &name) {
        connect(input->edit(), &QLineEdit::textEdited, this, [this, name] {
            if (fieldMessages_.remove(name) > 0) sync();
        });
    };
    forget(newPassword_, QStringLiteral("newPassword"));
    forget(repeat_, QStringLiteral("repeat"));
    forget(newCode_, QStringLiteral("code"));
    make({header(), networkLine(), block("newPasswordTitle", "newPasswordText", QStringLiteral("newPasswordTitle")),
          newLabel, newPassword_, gap(6), rules_, gap(14), repeatLabel, repeat_, codeBox_,
          withGapAbove(newPasswordProblem_, 14), gap(20), saveNewPassword_, gap(8), newPasswordBack_},
         false);
}

// The marks are updated here because sync() writes only the network's name and visibility. Without
// a network they get an empty link, and sync() hides the row and shows the intro instead.
void KaldroSignInScreen::setNetwork(const std::optional<NetworkLink> &network) {
    network_ = network;
    for (const Header &h : headers_) h.mark->setLink(network.value_or(NetworkLink{}));
    sync();
}

void KaldroSignInScreen::setHeading(const QString &heading, const QString &intro) {
    heading_ = heading;
    intro_ = intro;
    sync();
}

// An empty function hides the link; sync() reads notMine_ for both its visibility and its action.
void KaldroSignInScreen::setNotMine(std::function<void()> notMine) {
    notMine_ = std::move(notMine);
    sync();
}

void KaldroSignInScreen::attempt(QCoro::Task<Outcome> work) { kaldroLaunch(settle(std::move(work))); }

// The work has started already; busy is raised by the caller just before, so that a second
// tap meanwhile does nothing.
QCoro::Task<void> KaldroSignInScreen::settle(QCoro::Task<Outcome> work) {
    // The screen can be destroyed while the work is awaited. After the await no member may be
    // touched until this pointer has been checked, on the failing path as well, which is why the
    // catch only sets a local flag.
    QPointer<KaldroSignInScreen> self(this);
    Outcome outcome;
    bool failed = false;
    try {
        outcome = co_await std::move(work);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    busy_ = false;
    if (failed) {
        // The operations answer with replies; anything thrown still must not leave the screen
        // stuck: what was typed stays, and the failure shows.
        failure_ = KaldroSignInFailed{KaldroStrings::of().serverError(), false, false, false};
        // The choice is open again, so destroying the screen from here on calls leave once more.
        picked_ = false;
        sync();
        co_return;
    }
    apply(outcome);
}

// Turns an answer into the next page. settle() has already lowered busy_, so the sync() reached
// from here, mostly through goTo(), enables the inputs again. Replies are stored before goTo(),
// because sync() reads them for the network line.
void KaldroSignInScreen::apply(const Outcome &outcome) {
    // Nothing further is asked: the page stays as it is and only the busy state is taken off the
    // widgets.
    if (!outcome) {
        sync();
        return;
    }
    if (const auto *problem = std::get_if<KaldroNewPasswordProblem>(&*outcome)) {
        fieldMessages_ = problem->fields;
        problemMessage_ = problem->message;
        const bool codeNamed = fieldMessages_.contains(QStringLiteral("code"));
        // A problem that names the code opens the code box even if the reply had not asked for
        // one; otherwise its message would sit on a hidden field. It is set before goTo(), whose
        // sync() shows the box.
        if (codeNamed) newPasswordCode_ = true;
        goTo(Step::newPassword);
        // Only after goTo(): until its sync() has run, the input is still disabled from the save
        // and its box may be hidden, and a disabled widget does not take focus.
        if (codeNamed) newCode_->edit()->setFocus();
        return;
    }
    const KaldroSignInReply &reply = std::get<KaldroSignInReply>(*outcome);
    // Starts the new password form empty, without messages from an earlier round. password_ is
    // left alone on purpose of the comparison in save(), which takes its text as the temporary
    // password.
    if (const auto *next = reply.as<KaldroSignInNewPassword>()) {
        newPasswordReply_ = *next;
        newPasswordCode_ = next->codeAsked;
        fieldMessages_.clear();
        problemMessage_.reset();
        newPassword_->setText(QString());
        repeat_->setText(QString());
        newCode_->setText(QString());
        goTo(Step::newPassword);
        if (kaldroHasHardKeyboard()) newPassword_->edit()->setFocus();
    } else if (const auto *codes = reply.as<KaldroSignInBackupCodes>()) {
        codesReply_ = *codes;
        codesView_->setCodes(codes->codes);
        goTo(Step::codes);
    } else if (const auto *choose = reply.as<KaldroSignInChoose>()) {
        chooseReply_ = *choose;
        picked_ = false;
        // Before goTo(), so that its sync() already reaches the new entries and not the deleted
        // ones.
        rebuildNetworks();
        goTo(Step::choose);
    } else if (const auto *enrol = reply.as<KaldroSignInEnrol>()) {
        enrolReply_ = *enrol;
        setupView_->setSetup(enrol->setup);
        goTo(Step::enrol);
    } else if (const auto *code = reply.as<KaldroSignInCode>()) {
        codeReply_ = *code;
        goTo(Step::code);
    } else if (const auto *failed = reply.as<KaldroSignInFailed>()) {
        failure_ = *failed;
        picked_ = false;  // a failed pick hands the choice back
        // A reset ends the whole attempt: the backup codes reply and the password go and the first
        // page returns, with the phone number kept and the message showing there. Without a reset
        // the user stays on the current page and can try again.
        if (failed->reset) {
            codesReply_.reset();
            password_->setText(QString());
            goTo(Step::password);
        }
        sync();
    }
}

// Does nothing while busy, on another page, without a submit callback or with an empty field. The
// login is trimmed only for that check: three spaces count as empty, while a number with a space
// at its end is passed on as typed.
void KaldroSignInScreen::submit() {
    if (busy_ || step_ != Step::password || !submit_) return;
    const QString login = login_->text();
    const QString password = password_->text();
    if (login.trimmed().isEmpty() || password.isEmpty()) return;
    busy_ = true;
    failure_.reset();
    // Shows the busy state before the owner's callback runs, with the fields disabled while the
    // answer is awaited.
    sync();
    attempt(outcomeOf(submit_(login, password)));
}

// The index is the position in chooseReply_->networks, as captured by rebuildNetworks().
void KaldroSignInScreen::pick(int index) {
    if (busy_ || !chooseReply_) return;
    busy_ = true;
    // From here the choice counts as taken, and the destructor no longer calls leave. A failure
    // sets it back in settle() or apply().
    picked_ = true;
    failure_.reset();
    sync();
    attempt(outcomeOf(chooseReply_->pick(index)));
}

// Returns to the password page from the later steps, but not while work is under way, as its
// answer would still move the page. The passwords and the new password's code are cleared; the
// phone number stays.
void KaldroSignInScreen::back() {
    if (busy_) return;
    // Networks already signed in for this choice are signed out of, not left open.
    if (step_ == Step::choose && chooseReply_ && chooseReply_->leave) chooseReply_->leave();
    failure_.reset();
    for (KaldroInput *input : {password_, newPassword_, repeat_, newCode_}) input->setText(QString());
    // Changing step_ also keeps the destructor from calling leave a second time for the same
    // choice.
    goTo(Step::password);
}

// Checks the new password without touching the screen; an empty map means it may be sent. The
// length is tested before equality with the temporary password, so the field gets one message at
// most. The repeat is checked on its own: a new password equal to the temporary one with a
// different repeat gives two messages, one under each field.
QMap<QString, QString> KaldroSignInScreen::newPasswordMessages(const QString &newPassword, const QString &repeat,
                                                               const QString &temporary, const KaldroStrings &t) {
    QMap<QString, QString> messages;
    // Both bounds are allowed lengths. size() counts UTF-16 units, so a character outside the
    // basic plane, such as an emoji, counts as two.
    if (newPassword.size() < kNewPasswordMin || newPassword.size() > kNewPasswordMax)
        messages.insert(QStringLiteral("newPassword"), t.newPasswordLength());
    else if (newPassword == temporary)
        messages.insert(QStringLiteral("newPassword"), t.newPasswordSame());
    if (repeat != newPassword) messages.insert(QStringLiteral("repeat"), t.passwordsDiffer());
    return messages;
}

void KaldroSignInScreen::save() {
    if (!newPasswordReply_ || busy_) return;
    const QString newPassword = newPassword_->text();
    const QMap<QString, QString> messages =
        newPasswordMessages(newPassword, repeat_->text(), password_->text(), KaldroStrings::of());
    // The message of the previous save goes even when the check below fails, so only the field
    // messages of this attempt are left.
    problemMessage_.reset();
    if (!messages.isEmpty()) {
        fieldMessages_ = messages;
        sync();
        return;
    }
    fieldMessages_.clear();
    const QString code = newCode_->text().trimmed();
    // An empty code is sent as none, not as an empty string. With the box shown, " 4821 " goes out
    // as "4821" and "   " as nothing; with the box hidden nothing is sent, whatever the input
    // holds.
    const std::optional<QString> sent = newPasswordCode_ && !code.isEmpty() ? std::optional<QString>(code) : std::nullopt;
    busy_ = true;
    failure_.reset();
    sync();
    attempt(outcomeOfSave(newPasswordReply_->save(newPassword, sent)));
}

// The one place that changes the page. step_ is set before sync(), which uses it to choose whose
// network name the line shows.
void KaldroSignInScreen::goTo(Step step) {
    step_ = step;
    stack_->setCurrentIndex(int(step));
    sync();
}

void KaldroSignInScreen::rebuildNetworks() {
    // Deleting a widget also takes it out of its layout, so the list is empty before the new
    // entries are added.
    qDeleteAll(networkEntries_);
    networkEntries_.clear();
    if (!chooseReply_) return;
    for (int i = 0; i < chooseReply_->networks.size(); ++i) {
        // The closure keeps the index rather than the name, so two networks with the same name
        // stay distinct. The index is valid because the entries are rebuilt whenever apply()
        // stores a new choice.
        auto *entry = new NetworkEntry(chooseReply_->networks.at(i), [this, i] { pick(i); }, networkList_);
        entry->setObjectName(QStringLiteral("network-%1").arg(i));
        networkList_->layout()->addWidget(entry);
        networkEntries_.append(entry);
    }
}

// Writes the whole state to the widgets of all pages, hidden ones included, so a page is already
// right when goTo() shows it. It changes no state itself and can be called again at any time once
// build() has run.
void KaldroSignInScreen::sync() {
    const KaldroStrings &t = KaldroStrings::of();
    const bool hasNetwork = network_.has_value();
    for (const Header &h : headers_) {
        h.heading->setText(heading_);
        h.intro->setText(intro_);
        h.intro->setVisible(!hasNetwork);
        h.networkRow->setVisible(hasNetwork);
        h.networkName->setText(hasNetwork ? t.network(network_->name) : QString());
    }
    // At most one of the conditions below holds, since step_ has one value. On the other pages the
    // name stays empty and the lines are hidden.
    std::optional<QString> lineName;
    if (step_ == Step::code && codeReply_) lineName = codeReply_->networkName;
    if (step_ == Step::enrol && enrolReply_) lineName = enrolReply_->networkName;
    if (step_ == Step::newPassword && newPasswordReply_) lineName = newPasswordReply_->networkName;
    for (KaldroText *line : networkLines_) {
        line->setText(lineName ? t.network(*lineName) : QString());
        line->setVisible(lineName.has_value());
    }

    // A failure shows either under a field or in a problem box, never both: isInline picks the
    // first, otherwise boxed carries the message. Without a failure both are off.
    const bool inlineFailure = failure_ && failure_->isInline;
    const std::optional<QString> boxed =
        failure_ && !failure_->isInline ? std::optional<QString>(failure_->message) : std::nullopt;

    // password
    login_->setEnabled(!busy_);
    password_->setEnabled(!busy_);
    for (KaldroInput *input : {password_, newPassword_, repeat_}) input->setRevealed(showPasswords_);
    password_->setError(inlineFailure ? std::optional<QString>(failure_->message) : std::nullopt, 3);
    passwordProblem_->setVisible(boxed.has_value());
    passwordProblem_->setMessage(boxed.value_or(QString()));
    // The retry shows only for a failure marked retryable and goes away while busy, when submit()
    // would ignore it.
    if (KaldroButton *retry = passwordProblem_->retryButton())
        retry->setVisible(failure_ && failure_->retryable && !busy_);
    signIn_->setLabel(busy_ ? t.signingIn() : t.signIn());
    signIn_->setEnabled(!busy_);
    forgot_->setEnabled(!busy_);
    notMineLink_->setVisible(bool(notMine_));
    // While busy the link stays visible, so the page does not jump, but its action is empty and a
    // tap does nothing.
    notMineLink_->setOnPressed(notMine_ && !busy_ ? notMine_ : std::function<void()>());

    // choose
    for (QWidget *entry : networkEntries_) entry->setEnabled(!busy_);
    chooseProblem_->setVisible(boxed.has_value());
    chooseProblem_->setMessage(boxed.value_or(QString()));
    chooseBack_->setEnabled(!busy_);

    // code and enrol
    for (KaldroCodeField *field : {codeField_, enrolField_}) {
        field->setBusy(busy_);
        field->setError(inlineFailure ? std::optional<QString>(failure_->message) : std::nullopt);
    }
    for (KaldroEntryProblem *problem : {codeProblem_, enrolProblem_}) {
        problem->setVisible(boxed.has_value());
        problem->setMessage(boxed.value_or(QString()));
    }
    codeBack_->setEnabled(!busy_);
    enrolBack_->setEnabled(!busy_);

    // codes
    codesSaved_->setEnabled(!busy_);

    // new password
    newPassword_->setError(fieldMessages_.value(QStringLiteral("newPassword")), 3);
    repeat_->setError(fieldMessages_.value(QStringLiteral("repeat")), 3);
    newCode_->setError(fieldMessages_.value(QStringLiteral("code")), 3);
    codeBox_->setVisible(newPasswordCode_);
    // The code is left out of the reveal loop above and stays readable as typed, whatever
    // showPasswords_ says.
    newCode_->edit()->setEchoMode(QLineEdit::Normal);
    // The message that came with the last save goes before a general failure; the box has room for
    // one text.
    const std::optional<QString> newProblem = problemMessage_ ? problemMessage_ : boxed;
    newPasswordProblem_->setVisible(newProblem.has_value());
    newPasswordProblem_->setMessage(newProblem.value_or(QString()));
    saveNewPassword_->setLabel(busy_ ? t.signingIn() : t.newPasswordSave());
    saveNewPassword_->setEnabled(!busy_);
    newPasswordBack_->setEnabled(!busy_);
    for (KaldroInput *input : {newPassword_, repeat_, newCode_}) input->setEnabled(!busy_);
}

// Fills in the texts that depend only on the language. Those that also depend on state, such as
// the sign-in button's label or the network lines, are written by sync(), so it must run last for
// a language change to reach them too.
void KaldroSignInScreen::retext() {
    const KaldroStrings &t = KaldroStrings::of();
    const QList<QPair<QString, QString>> texts = {
        {"chooseNetworkTitle", t.chooseNetworkTitle()}, {"chooseNetworkText", t.chooseNetworkText()},
        {"codeTitle", t.codeTitle()},                   {"codeText", t.codeText()},
        {"enrolTitle", t.enrolTitle()},                 {"enrolText", t.enrolRequiredText() + QStringLiteral(". ") + t.enrolText()},
        {"backupTitle", t.backupTitle()},               {"forgotTitle", t.forgotTitle()},
        {"forgotText", t.forgotText()},                 {"newPasswordTitle", t.newPasswordTitle()},
        {"newPasswordText", t.newPasswordText()}};
    for (const auto &[key, text] : texts)
        if (KaldroText *label = texts_.value(key)) label->setText(text);
    // The labels in the order they were made: phone, password, new password, repeat, code.
    const QStringList labels = {t.phoneNumber(), t.password(), t.newPasswordLabel(), t.newPasswordAgain(),
                                t.codeTitle()};
    for (int i = 0; i < labels_.size() && i < labels.size(); ++i) labels_[i]->setText(labels.at(i));
    login_->setHint(t.phoneHint());
    forgot_->setLabel(t.forgotPassword());
    notMineLink_->setLabel(t.notMyNetwork());
    for (KaldroButton *back : {chooseBack_, codeBack_, enrolBack_, forgotBack_, newPasswordBack_}) back->setLabel(t.back());
    codesSaved_->setLabel(t.backupSaved());
    rules_->setText(t.newPasswordRules());
    sync();
}

}  // namespace kaldro
