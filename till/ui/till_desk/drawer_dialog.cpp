/*
 * Asks why the cash drawer must open without a sale and sends the opening as one money operation.
 * runOpenDrawer() shows the dialog and turns the returned printer list into an error, a note or
 * silence. Inside, a chip press and an edit of the details both end in sync(), which redraws the
 * chips and arms the button only while readyReason() has an answer. open() uses that same reason
 * for the request and, through identity(), for the attempt, so what is checked, sent and
 * identified agree.
 */
#include "till/ui/till_desk/drawer_dialog.h"

#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/money_attempt.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_field.h"
#include "till/ui/till_desk/cash_dialogs.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/widget_keys.h"

namespace tolvu {

using namespace kaldro::layouting;

using namespace kaldro;

namespace {

// The order matters: the constructor makes one chip per code in this sequence, and sync() pairs
// reasons_ with kCodes by index.
const QStringList kCodes{QStringLiteral("CHANGE"), QStringLiteral("CASH_CHECK"), QStringLiteral("OTHER")};

}  // namespace

QCoro::Task<std::optional<QStringList>> DrawerDialog::show(QWidget *screen, PosController *controller) {
    RouteBuilder builder = [controller](KaldroRoute *route) -> QWidget * {
        return new DrawerDialog(route, controller);
    };
    co_return co_await showKaldroDialog<QStringList>(screen, std::move(builder), true, kMaxWidth);
}

DrawerDialog::DrawerDialog(KaldroRoute *route, PosController *controller)
    : route_(route),
      controller_(controller),
      attempt_(MoneyAttempt::make(moneyOperation::drawer, MoneyAttempt::Edits::keep)) {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    auto *chips = new QWidget;
    auto *flow = new KaldroFlowLayout(chips, 8, 8);
    for (const QString &code : kCodes) {
        auto *chip = new TillChip(
            s.readyReason(code), [this, code] { choose(code); }, chips);
        addKey(chip, QStringLiteral("drawerReason-") + code);
        flow->addWidget(chip);
        reasons_.append(chip);
    }
    details_ = new DialogField({.key = QStringLiteral("drawerDetails"),
                                .label = s.inOwnWords(),
                                .hint = s.drawerHint(),
                                .maxLength = kDetailsMax,
                                .maxLines = 2});
    connect(details_, &DialogField::textChanged, this, &DrawerDialog::sync);
    Column{.spacing = 12, .items = {new KaldroSectionLabel(s.whyRequired()), chips, details_}}.attachTo(body);

    auto *back = closingButton(route_, s.common().back(), QStringLiteral("drawerBack"));
    open_ = new KaldroButton(s.openDrawer(), KaldroButtonKind::main);
    open_->setExpand(true);
    addKey(open_, QStringLiteral("drawerOpen"));
    auto *frame = new KaldroDialogFrame({.title = s.openDrawerTitle(),
                                         .body = body,
                                         .subtitle = s.openDrawerSubtitle(),
                                         .footer = new KaldroButtonRow({back, open_}, {1, 2}),
                                         .onClose = [this] {
                                             // A route that is already closing is left alone, so
                                             // it is not popped twice.
                                             if (shown()) route_->pop();
                                         }});
    addKey(frame, QStringLiteral("drawerDialog"));
    holdFrame(this, frame);
    if (controller_) connect(controller_, &PosCore::sharedChanged, this, &DrawerDialog::sync);
    // Runs last because it reads details_ and open_, which must exist by then.
    sync();
}

bool DrawerDialog::shown() const { return route_ && !route_->isClosing(); }

// No chip chosen counts as own words too, so before a choice is made the details field is the
// required one.
bool DrawerDialog::ownWords() const { return !code_ || *code_ == u"OTHER"; }

std::optional<std::pair<std::optional<QString>, QString>> DrawerDialog::readyReason() const {
    const QString details = details_->text().trimmed();
    if (ownWords()) {
        // Counted after trimming: "ok " has 2 characters and is not ready, "tea" has 3 and is.
        // With the chip CHANGE the details may stay empty, which gives {CHANGE, ""}.
        if (details.size() < 3) return std::nullopt;
        // OTHER itself is not sent: own words travel without a code, whether that chip is pressed
        // or none is.
        return std::pair<std::optional<QString>, QString>{std::nullopt, details};
    }
    return std::pair<std::optional<QString>, QString>{code_, details};
}

void DrawerDialog::choose(const QString &code) {
    // A second press on the chosen chip releases it, which brings back the need for own words.
    if (code_ == code)
        code_.reset();
    else
        code_ = code;
    sync();
}

void DrawerDialog::sync() {
    const Strings &s = Strings::of();
    for (qsizetype i = 0; i < reasons_.size(); ++i) reasons_.at(i)->setSelected(code_ == kCodes.at(i));
    details_->setLabel(ownWords() ? s.inOwnWords() : s.moreOptional());
    const bool ready = readyReason().has_value() && controller_ && !controller_->busy() && !opening_;
    // An empty function leaves the button without an action while the reason is incomplete, the
    // controller is busy or gone, or an opening is under way.
    open_->setOnPressed(ready ? [this] { fireAndForget(open()); } : std::function<void()>());
}

QStringList DrawerDialog::identity() const {
    const auto reason = readyReason();
    // Three fixed places, with an empty string for what is absent, so values cannot shift into
    // each other's place. Own words "coin jam" in session S give {S, "", "coin jam"}.
    const std::optional<QString> session = controller_ ? controller_->till().tillSessionId() : std::nullopt;
    return {session.value_or(QString()), reason ? reason->first.value_or(QString()) : QString(),
            reason ? reason->second : QString()};
}

QString DrawerDialog::attemptId() const { return attempt_->current(); }

QCoro::Task<void> DrawerDialog::open() {
    const auto reason = readyReason();
    if (!reason || opening_ || !controller_) co_return;
    // The dialog may be destroyed while the request runs, so self is checked before a member is
    // touched after the wait.
    const QPointer<DrawerDialog> self(this);
    // Set before sync(), so that the button loses its action at once and another call returns at
    // the check above.
    opening_ = true;
    sync();
    // the same opening pressed again, or entered again after a restart, is the same operation
    QPointer<PosController> controller = controller_;
    std::function<QCoro::Task<QStringList>(QString)> start = [controller, reason](QString id) {
        if (!controller) throw StateError(QStringLiteral("the till is gone"));
        return controller->cash().openDrawer(id, reason->second, reason->first);
    };
    std::function<QStringList(const QJsonObject &)> read = [](const QJsonObject &o) {
        return json::texts(o, "printers");
    };
    const std::optional<QStringList> printers =
        co_await guard(this, attempt_->send(this, controller.data(), identity(), std::move(start), std::move(read)));
    if (!self) co_return;
    opening_ = false;
    // If the dialog was closed meanwhile, the answer has nowhere to go. Without an answer the
    // dialog stays open with its input, ready to be sent again.
    if (printers && shown()) {
        route_->pop(*printers);
        co_return;
    }
    sync();
}

QCoro::Task<bool> runOpenDrawer(QWidget *screen, PosController *controller) {
    const QPointer<QWidget> asked(screen);
    const std::optional<QStringList> printers = co_await DrawerDialog::show(screen, controller);
    if (!printers || !asked) co_return false;
    // an empty list: the server took the request but no printer holds a drawer to open
    if (printers->isEmpty()) {
        showError(asked, std::make_exception_ptr(UserTextError(Strings::of().drawerNoPrinter())));
        co_return false;
    }
    showInfo(asked, Strings::of().drawerOpened());
    co_return true;
}

}  // namespace tolvu
