#pragma once
// How every screen action runs and how its outcome reaches the cashier: guard runs the
// controller call, errorMessage turns any failure into one text written for users, the notes
// stand at the window's foot, askReason asks for a free-text reason and showPrintPreview shows
// a document that no printer printed. Screens show failures no other way.

#include "till/i18n/strings.h"
#include "till/printing/preview_printer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace tolvu {

class OperationRecorded;

// A screen's own reload after a recorded operation. It runs even when the screen has gone, so it
// must capture the controller or a QPointer (refreshOf), never a bare screen.
using Refresh = std::function<QCoro::Task<void>()>;

// The user text of any failure, in the language of `strings`.
QString errorMessage(const std::exception_ptr &error, const Strings &strings);

// The failure's text as an error note (6 s) over the screen's window.
void showError(QWidget *screen, const std::exception_ptr &error);
// A refusal about one field: the field comes into view in every scrolling view it stands in
// and takes the focus, and the text shows as an error note until the field is edited or gone.
void showFieldError(QWidget *field, const QString &text);
// A plain note with the text, for the default time.
void showInfo(QWidget *screen, const QString &text);
// The note of an operation the server had already recorded, with the action that releases its
// key (once), so that the next attempt is a new operation.
void showOperationRecorded(QWidget *screen, const OperationRecorded &recorded);

namespace detail {
QCoro::Task<void> nothing();
// After a failed action: the refresh and the recorded note, or the error note. Never fails.
QCoro::Task<void> actionFailed(QPointer<QWidget> screen, std::exception_ptr failure, Refresh refresh);
}  // namespace detail

// The screen's reload as a Refresh that does nothing once the screen is gone.
template <typename Screen>
Refresh refreshOf(Screen *screen, QCoro::Task<void> (Screen::*reload)()) {
    return [screen = QPointer<Screen>(screen), reload]() -> QCoro::Task<void> {
        if (!screen) return detail::nothing();
        return (screen.data()->*reload)();
    };
}

// Runs a controller call for a screen: its result, or nothing when it failed (the failure is
// then shown, unless the screen has gone). Never fails.
template <typename T>
QCoro::Task<std::optional<T>> guard(QWidget *screen, QCoro::Task<T> action, Refresh refresh = {}) {
    const QPointer<QWidget> asked(screen);
    std::exception_ptr failure;
    try {
        co_return co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await detail::actionFailed(asked, failure, std::move(refresh));
    co_return std::nullopt;
}

// The same for a call that yields nothing: whether it succeeded.
QCoro::Task<bool> guard(QWidget *screen, QCoro::Task<void> action, Refresh refresh = {});

// A failure caught earlier, again as a call, for guard to show as it shows every other.
QCoro::Task<void> rethrown(std::exception_ptr failure);

// The reason the cashier types (3 to 500 characters, trimmed); nothing when left unconfirmed.
// hint: the field's label where the reason has a typical form; `reason` otherwise.
QCoro::Task<std::optional<QString>> askReason(QWidget *screen, QString title,
                                              std::optional<QString> hint = std::nullopt);

// The title of a document's preview, by its kind.
QString previewTitle(const PrintDocument &document, const Strings &strings);
// Shows the document in a dialog; completes when the dialog closes.
QCoro::Task<void> showPrintPreview(QWidget *screen, PrintDocument document);

}  // namespace tolvu
