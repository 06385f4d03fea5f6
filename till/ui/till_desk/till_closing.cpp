/*
 * Handles the end of a till session: a question about draft orders, then the report of the closed
 * session, and last the call that tells the controller the session is over. The two dialogs differ
 * in what they give back: the question pops a fixed string as its answer, while the report pops
 * nothing and is only waited for. The report is built once from its own copy of the session. Since
 * a dialog or a print can outlast the objects it began with, pointers needed after a co_await are
 * held as QPointer and tested again.
 */
#include "till/ui/till_desk/till_closing.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/till_desk/till_components.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"

#include <QJsonArray>

#include <cmath>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroRoute;

// Keeps the array's order and drops entries without a usable number, so the text may name fewer
// orders than the array holds. A missing "orders", or one that is not an array, gives an empty
// string. Numbers 12, " 15 " and 7.5 give "№12, №15".
QString draftNumbers(const QJsonObject &details) {
    QStringList numbers;
    for (const QJsonValue &entry : details.value(QLatin1StringView("orders")).toArray()) {
        if (!entry.isObject()) continue;
        const QJsonValue number = entry.toObject().value(QLatin1StringView("number"));
        QString text;
        // a number that is not whole names no order: shown as a whole one it would name another
        if (number.isDouble()) {
            // Below 1e15 a double holds whole numbers exactly and the cast to qint64 cannot
            // overflow. So 12.0 becomes "12", while 12.5 or 1e15 leaves the text empty and the
            // entry is skipped below.
            const double value = number.toDouble();
            if (value == std::floor(value) && std::abs(value) < 1e15) text = QString::number(qint64(value));
        } else if (number.isString())
            text = number.toString().trimmed();
        // a bare "№" tells the cashier nothing
        if (text.isEmpty()) continue;
        numbers << QStringLiteral("№") + text;
    }
    return numbers.join(QStringLiteral(", "));
}

// The numbers are turned into text before the dialog opens, so the builder carries one string and
// not the whole details object. The popped codes are fixed and independent of the translated
// labels, which lets the caller compare them in any language.
QCoro::Task<std::optional<QString>> askDrafts(QWidget *context, QJsonObject details) {
    const QString numbers = draftNumbers(details);
    kaldro::RouteBuilder builder = [numbers](KaldroRoute *route) -> QWidget * {
        const Strings &s = Strings::of();
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("tillDrafts"));
        auto *title = plainText(s.tillDraftsTitle(), bodyStyle(20, 700));
        auto *text = plainText(s.tillDraftsText(numbers), bodyStyle(15, 400), QStringLiteral("tillDraftsText"));
        auto *back = new KaldroButton(kaldro::KaldroStrings::of().back(), KaldroButtonKind::text);
        back->setObjectName(QStringLiteral("tillDraftsBack"));
        // Popping without a value is what makes the answer empty, apart from both codes.
        back->setOnPressed([route] { route->pop(); });
        auto *cancel = new KaldroButton(s.cancelDrafts(), KaldroButtonKind::secondary);
        cancel->setObjectName(QStringLiteral("cancelDrafts"));
        cancel->setOnPressed([route] { route->pop(QStringLiteral("CANCEL")); });
        auto *keep = new KaldroButton(s.keepDrafts(), KaldroButtonKind::main);
        keep->setObjectName(QStringLiteral("keepDrafts"));
        keep->setOnPressed([route] { route->pop(QStringLiteral("KEEP")); });
        Column{.spacing = 12,
               .margins = Margins::symmetric(24, 20),
               .items = {title, text, new kaldro::KaldroButtonRow({back, cancel, keep})}}
            .attachTo(content);
        return content;
    };
    co_return co_await kaldro::showKaldroDialog<QString>(context, std::move(builder), false, 520);
}

ZReport::ZReport(PosController *controller, TillSession session, std::function<void()> done, QWidget *parent)
    : QWidget(parent), controller_(controller), session_(std::move(session)) {
    setObjectName(QStringLiteral("zReport"));
    // 520 less 60 gives 460, so a report with few lines does not shrink to the width of its text.
    setMinimumWidth(int(kMaxWidth) - 60);
    const Strings &s = Strings::of();
    // Bound to the member: the session parameter has already been moved from.
    const std::optional<TillReport> &report = session_.report;
    DifferenceBox *difference = nullptr;
    // Zero must be kept out here, because DifferenceBox knows only shortage and surplus and would
    // show an exact count as a surplus with a plus sign.
    if (session_.closingDifference && *session_.closingDifference != Money::zero) {
        difference = new DifferenceBox(*session_.closingDifference);
        difference->setObjectName(QStringLiteral("zReportDifference"));
    }
    MixupNotice *mixup = nullptr;
    // The notice takes the controller by reference, so the pointer is tested before it is
    // dereferenced.
    if (!session_.mixupHints.isEmpty() && controller_) {
        mixup = new MixupNotice(*controller_, session_.mixupHints);
        mixup->setObjectName(QStringLiteral("zReportMixup"));
    }
    auto *print = new KaldroButton(s.printZ(), KaldroButtonKind::secondary);
    print->setObjectName(QStringLiteral("printZ"));
    print->setIcon(icons::print());
    print->setOnPressed([this] { fireAndForget(printZ()); });
    auto *finish = new KaldroButton(kaldro::KaldroStrings::of().done(), KaldroButtonKind::main);
    finish->setObjectName(QStringLiteral("zReportDone"));
    finish->setOnPressed(std::move(done));
    // Rows that do not apply to this session are passed as nullptr, which keeps the order of the
    // others fixed in one list.
    Column{.spacing = 10,
           .margins = Margins::symmetric(24, 20),
           .items = {plainText(s.tillShiftClosed(), bodyStyle(22, 700), QStringLiteral("zReportTitle")),
                     report && report->salesNet
                         ? plainText(s.shiftTotal() + QStringLiteral(": ") + report->salesNet->format(),
                                     bodyStyle(16, 600), QStringLiteral("zReportTotal"))
                         : nullptr,
                     report && report->cashExpected
                         ? plainText(s.shouldBeInTill() + QStringLiteral(": ") + report->cashExpected->format(),
                                     bodyStyle(16, 400), QStringLiteral("zReportExpected"))
                         : nullptr,
                     session_.closingCounted ? plainText(s.countedAmount(session_.closingCounted->format()),
                                                         bodyStyle(16, 400), QStringLiteral("zReportCounted"))
                                             : nullptr,
                     session_.blind ? plainText(s.countSaved(), bodyStyle(15, 400), QStringLiteral("zReportBlind"))
                                    : nullptr,
                     difference, mixup,
                     session_.deductionId
                         ? plainText(s.shortageDeducted(), bodyStyle(15, 400), QStringLiteral("zReportDeducted"))
                         : nullptr,
                     session_.status == u"NEEDS_REVIEW"
                         ? plainText(s.shiftNeedsReview(), bodyStyle(15, 400), QStringLiteral("zReportReview"))
                         : nullptr,
                     new kaldro::KaldroButtonRow({print, finish})}}
        .attachTo(this);
}

// The report may be closed while the printer is still answering, so self is tested before this is
// used again. Without a controller, or without a print result, no message is shown.
QCoro::Task<void> ZReport::printZ() {
    QPointer<ZReport> self(this);
    if (!controller_) co_return;
    const std::optional<PrintResult> printed = co_await guard(this, controller_->till().printTillReport(session_.id));
    if (self && printed) showInfo(this, printed->message);
}

QCoro::Task<void> showZReportThenClosed(QPointer<QWidget> host, PosController *controller, TillSession session) {
    // Taken before the first suspension: the raw pointer cannot tell, once the dialog has closed,
    // whether the controller still exists.
    QPointer<PosController> owner(controller);
    if (host) {
        kaldro::RouteBuilder builder = [controller, session](KaldroRoute *route) -> QWidget * {
            return new ZReport(controller, session, [route] { route->pop(); });
        };
        // Control stays here until the report is closed; telling the controller earlier would end
        // the session while the cashier is still reading. With no host the dialog is skipped and
        // the code goes straight on.
        co_await kaldro::openKaldroDialog(host.data(), std::move(builder), true, ZReport::kMaxWidth);
    }
    if (!owner) co_return;
    try {
        co_await owner->till().tillClosed();
    } catch (...) {
        // the poll and the gates read the till shift again by themselves
    }
}

}  // namespace tolvu
