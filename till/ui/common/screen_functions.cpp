/*
 * Carries the outcome of a screen's controller call back to the cashier and builds the reason and
 * print preview dialogs. A failed guard keeps the exception and hands it to detail::actionFailed,
 * which either shows an error note or, for OperationRecorded, runs the refresh and then shows the
 * recorded note. The texts come from errorMessage, and the notes go to the KaldroNoteBar found
 * from the widget. Both dialogs are made by builders that own copies of their input and close by
 * popping their route.
 */
#include "till/ui/common/screen_functions.h"

#include "till/ui/common/till_field.h"

#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace tolvu {

using namespace kaldro;
using namespace kaldro::layouting;

namespace {

constexpr int kErrorNoteMs = 6000;
constexpr int kRecordedNoteMs = 10000;

// One character from U+0400 to U+04FF is enough. errorMessage uses this to tell a message written
// for users from a technical one: "Неверная сумма" passes, "bad amount" does not.
bool hasCyrillic(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

}  // namespace

// Rethrows the stored exception to sort it by type. FormatError and StateError are shown in their
// own words only if these contain Cyrillic; otherwise their handlers fall out of the try block to
// the unknown-error text at the end, as does any type not named here. A null pointer gives that
// text too.
QString errorMessage(const std::exception_ptr &error, const Strings &strings) {
    if (!error) return strings.unknownError();
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.userMessage();
    } catch (const OperationRecorded &) {
        return strings.operationRecorded();
    } catch (const UserTextError &e) {
        return e.message();
    } catch (const QString &text) {
        return text;
    } catch (const FormatError &e) {
        if (hasCyrillic(e.message())) return e.message();
    } catch (const StateError &e) {
        if (hasCyrillic(e.message())) return e.message();
    } catch (const OfflineException &) {
        return strings.noServerRetrySafe();
    } catch (...) {
    }
    return strings.unknownError();
}

void showError(QWidget *screen, const std::exception_ptr &error) {
    KaldroNoteBar *bar = KaldroNoteBar::of(screen);
    if (!bar) return;
    bar->showNote({.text = errorMessage(error, Strings::of()),
                   .look = KaldroNoteLook::error,
                   .durationMs = kErrorNoteMs});
}

// A null field is ignored. Scrolling and focus do not depend on the note bar: if none is found,
// the field is still brought into view and focused, just without a note.
void showFieldError(QWidget *field, const QString &text) {
    if (!field) return;
    // the whole field, in every scrolling view from the innermost out (a lazy list too), not
    // only its caret, which is all ensureWidgetVisible shows of an edit
    constexpr int margin = 16;
    for (QWidget *up = field->parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(up);
        if (!area) continue;
        // Measured anew for each view, because scrolling an inner view has already moved the field
        // within the outer ones. The rectangle is in viewport coordinates, so a negative top means
        // the field starts above the visible part.
        const QRect seen(field->mapTo(area->viewport(), QPoint()), field->size());
        const int height = area->viewport()->height();
        QScrollBar *bar = area->verticalScrollBar();
        // Keeps 16 px free around the field. A top at -20 changes the bar by -36. In a viewport
        // 400 high, a field from 390 to 430 moves by min(46, 374) = 46. A field too tall to fit,
        // from 50 to 250 in a height of 100, moves by min(166, 34) = 34: its top stops at the
        // margin instead of being pushed out of sight.
        if (seen.top() < margin)
            bar->setValue(bar->value() + seen.top() - margin);
        else if (seen.bottom() > height - margin)
            bar->setValue(bar->value() + std::min(seen.bottom() - height + margin, seen.top() - margin));
    }
    field->setFocus(Qt::OtherFocusReason);
    if (KaldroNoteBar *bar = KaldroNoteBar::of(field))
        bar->showNote({.text = text, .look = KaldroNoteLook::error, .durationMs = kErrorNoteMs, .about = field});
}

void showInfo(QWidget *screen, const QString &text) {
    if (KaldroNoteBar *bar = KaldroNoteBar::of(screen)) bar->showNote({.text = text});
}

void showOperationRecorded(QWidget *screen, const OperationRecorded &recorded) {
    KaldroNoteBar *bar = KaldroNoteBar::of(screen);
    if (!bar) return;
    const Strings &s = Strings::of();
    // The caller's reference may be gone by the time the button is pressed, so the handler shares
    // ownership of a copy. The release is started without waiting, as a press handler has nothing
    // to await it.
    auto kept = std::make_shared<const OperationRecorded>(recorded);
    bar->showNote({.text = s.operationRecorded(),
                   .key = QStringLiteral("operationRecorded"),
                   .action = KaldroNoteAction{.label = s.newOperation(),
                                              .key = QStringLiteral("newOperation"),
                                              .onPressed = [kept] { fireAndForget(kept->release()); }},
                   .durationMs = kRecordedNoteMs,
                   .persistent = true});
}

namespace detail {

QCoro::Task<void> nothing() { co_return; }

// Takes its arguments by value, since they must last across the wait for the refresh. The refresh
// runs only for OperationRecorded; any other failure goes straight to the error note.
QCoro::Task<void> actionFailed(QPointer<QWidget> screen, std::exception_ptr failure, Refresh refresh) {
    // A coroutine cannot co_await inside a catch handler, so the exception is copied out here and
    // handled after the try block.
    std::optional<OperationRecorded> recorded;
    try {
        std::rethrow_exception(failure);
    } catch (const OperationRecorded &e) {
        recorded.emplace(e);
    } catch (...) {
    }
    if (!recorded) {
        if (screen) showError(screen, failure);
        co_return;
    }
    if (refresh) {
        try {
            co_await refresh();
        } catch (...) {
            // a refresh reports its own failures; guard still never fails
        }
    }
    // Checked only now because the screen may have been destroyed while the refresh ran.
    if (screen) showOperationRecorded(screen, *recorded);
}

}  // namespace detail

// A null failure completes normally, so guard would answer true for it.
QCoro::Task<void> rethrown(std::exception_ptr failure) {
    if (failure) std::rethrow_exception(failure);
    co_return;
}

// The raw screen pointer may dangle once the action has been awaited, so the QPointer is made
// before that and is what actionFailed receives. The exception is stored first and dealt with
// after the handler, where co_await is allowed again.
QCoro::Task<bool> guard(QWidget *screen, QCoro::Task<void> action, Refresh refresh) {
    const QPointer<QWidget> asked(screen);
    std::exception_ptr failure;
    try {
        co_await std::move(action);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await detail::actionFailed(asked, failure, std::move(refresh));
    co_return false;
}

// ---- the reason dialog ----

namespace {

// The minimum applies to the trimmed text, the maximum to the text as typed, through the edit's
// setMaxLength. Both count UTF-16 units, as QString does.
struct ReasonLimits {
    static constexpr int kMin = 3;
    static constexpr int kMax = 500;
};

QString counterText(qsizetype length) {
    return QString::number(length) + u'/' + QString::number(ReasonLimits::kMax);
}

QWidget *reasonContent(KaldroRoute *route, const QString &title, const std::optional<QString> &hint) {
    const Strings &s = Strings::of();
    auto *body = new QWidget;
    auto *label = new KaldroText(hint.value_or(s.reason()), [](const ThemeData &d) { return d.input.floatingLabel; });
    label->setWordWrap(true);
    auto *field = new TillInputBox;
    field->edit()->setMaxLength(ReasonLimits::kMax);
    addKey(field->edit(), QStringLiteral("reason"));
    auto *counter = new KaldroText(counterText(0), [](const ThemeData &d) { return d.input.helper; });
    addKey(counter, QStringLiteral("reasonCount"));
    counter->setAlignment(Qt::AlignRight);
    Column{.spacing = 6, .items = {label, field, counter}}.attachTo(body);

    auto *back = new KaldroButton(s.common().back(), KaldroButtonKind::secondary);
    addKey(back, QStringLiteral("back"));
    back->setOnPressed([route] { route->pop(); });
    auto *confirm = new KaldroButton(s.confirm(), KaldroButtonKind::main);
    addKey(confirm, QStringLiteral("confirm"));

    QLineEdit *edit = field->edit();
    const auto confirmable = [edit] { return edit->text().trimmed().size() >= ReasonLimits::kMin; };
    // Tests the length itself because Enter reaches it directly through returnPressed, whatever
    // handler the confirm button has at that moment. It pops the trimmed text as the dialog's
    // result; the back button pops without one.
    const auto take = [route, edit, confirmable] {
        if (confirmable()) route->pop(edit->text().trimmed());
    };
    // Runs on each change of the text. The counter shows the untrimmed length, so two spaces and
    // "ab" read 4/500 while confirm still has an empty handler, because only 2 characters remain
    // after trimming.
    const auto sync = [edit, counter, confirm, confirmable, take] {
        counter->setText(counterText(edit->text().size()));
        confirm->setOnPressed(confirmable() ? std::function<void()>(take) : std::function<void()>());
    };
    QObject::connect(edit, &QLineEdit::textChanged, confirm, sync);
    QObject::connect(edit, &QLineEdit::returnPressed, confirm, take);
    // An edit that starts empty has sent no textChanged yet, so the button's first state is set by
    // hand.
    sync();
    route->setInitialFocus(edit);

    return new KaldroDialogFrame({.title = title,
                                  .body = body,
                                  .titleSize = 20,
                                  .footer = new KaldroButtonRow({back, confirm})});
}

}  // namespace

QCoro::Task<std::optional<QString>> askReason(QWidget *screen, QString title, std::optional<QString> hint) {
    RouteBuilder builder = [title, hint](KaldroRoute *route) { return reasonContent(route, title, hint); };
    co_return co_await showKaldroDialog<QString>(screen, std::move(builder));
}

// ---- the print preview ----

QString previewTitle(const PrintDocument &document, const Strings &strings) {
    // A kind not matched here, including an empty one, gets the receipt title.
    if (document.document == u"kitchen") return strings.previewKitchen();
    if (document.document == u"till-report") return strings.previewTillReport();
    if (document.document == u"cash-slip") return strings.previewCashSlip();
    return strings.previewReceipt();
}

namespace {

QWidget *previewContent(KaldroRoute *route, const PrintDocument &document) {
    const Strings &s = Strings::of();
    auto *text = new QLabel(document.text());
    // QLabel would otherwise guess the format and could take angle brackets in the document for
    // markup.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    addKey(text, QStringLiteral("previewText"));
    // Applied again through followTheme, so the size and ink keep up with the theme. At a scale of
    // 1.25 the size is 13 * 1.25 = 16.25, rounded to 16 px; the lower bound of 1 is there because
    // Qt rejects a pixel size of zero.
    followTheme(text, [text] {
        QFont mono;
        mono.setFamilies({QStringLiteral("monospace"), QStringLiteral("Courier New"), QStringLiteral("Courier")});
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(std::max(1, int(std::lround(13 * uiScale(text)))));
        text->setFont(mono);
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, KaldroTheme::of(text).neutrals.ink);
        text->setPalette(p);
    });

    auto *footer = new QWidget;
    auto *note = new KaldroText(s.previewNote(), [](const ThemeData &d) {
        return d.type.bodySmall.withSize(12).withColor(d.kaldro.neutrals.muted);
    });
    note->setWordWrap(true);
    auto *close = new KaldroButton(s.common().close(), KaldroButtonKind::secondary);
    addKey(close, QStringLiteral("previewClose"));
    close->setOnPressed([route] { route->pop(); });
    Row{.spacing = 12,
        .items = {Cell{.item = note, .stretch = 1, .align = Qt::AlignVCenter},
                  Cell{.item = close, .align = Qt::AlignVCenter}}}
        .attachTo(footer);
    route->setInitialFocus(close);

    auto *frame = new KaldroDialogFrame(
        {.title = previewTitle(document, s), .body = text, .titleSize = 20, .footer = footer});
    addKey(frame, QStringLiteral("printPreview"));
    return frame;
}

}  // namespace

QCoro::Task<void> showPrintPreview(QWidget *screen, PrintDocument document) {
    // the root view may find no screen to show it over
    if (!screen) co_return;
    // The builder holds its own copy of the document, so it does not depend on the caller's.
    RouteBuilder builder = [document](KaldroRoute *route) { return previewContent(route, document); };
    co_await openKaldroDialog(screen, std::move(builder));
}

}  // namespace tolvu
