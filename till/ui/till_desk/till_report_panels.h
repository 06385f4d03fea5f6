#pragma once
// The till tab's two report panels, made from the tab's loaded state: the totals by method (the
// day's payments, or the open session's X report with its filter bar) and the cash in the till
// (the till accounts, or the session's cash lines and balance), with the day's cash movements.
// They call nothing themselves: retries, the filter and the drill-downs go back to the tab.

#include "till/api/core_api.h"
#include "till/models/payment_types.h"
#include "till/models/till_records.h"
#include "till/models/till_report.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace kaldro {
class KaldroText;
}

namespace tolvu {

// What the tab has loaded; each part stays none until its first answer.
struct TillTabState {
    std::optional<PaymentReport> dayReport;
    std::exception_ptr dayReportError;
    std::optional<QList<CashAccount>> accounts;  // the till's own ("CASH_REGISTER") only
    std::exception_ptr accountsError;
    std::optional<QList<CashOperation>> cashOperations;
    std::optional<TillSession> session;
    std::optional<QList<MyTillCash>> myCash;
    std::optional<CashOperationType> safeOutType;
    TillReportFilter filter;
    std::optional<TillReport> filteredReport;
    std::exception_ptr filteredError;

    bool filtered() const { return filter != TillReportFilter(); }
    // The session's own report, when a session with one is loaded.
    const TillReport *sessionReport() const { return session && session->report ? &*session->report : nullptr; }
    // What the totals panel shows of the session: its own report, or the filtered one once in.
    const TillReport *shownReport() const;
};

struct PanelActions {
    std::function<void()> retryDayReport;
    std::function<void()> retryAccounts;
    std::function<void()> retryFiltered;
    std::function<void(TillReportFilter)> setFilter;
    // A report row's operations: its title and the query (the row's entry, then the filter's).
    std::function<void(QString title, Query query)> drill;
    std::function<void(CashOperation)> openCashOperation;
};

// A label with an optional second line under it and a bold value at the right; a strong row
// is a total. With an action it is tappable and shows a chevron.
class ReportRow : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString label;
        std::optional<QString> second{};
        QString value{};
        bool strong = false;
        QString key{};
        std::function<void()> onTap{};
    };
    explicit ReportRow(Fields fields, QWidget *parent = nullptr);
};

// What each panel is made of; a panel made again from equal parts would look and act the same.
struct MethodsParts {
    const void *texts = nullptr;  // the language's table
    std::optional<PaymentReport> dayReport{};
    std::exception_ptr dayReportError{};
    std::optional<TillReport> own{};
    std::optional<QDateTime> openedAt{};
    TillReportFilter filter{};
    std::optional<TillReport> filteredReport{};
    std::exception_ptr filteredError{};

    static MethodsParts of(const TillTabState &state);
    bool operator==(const MethodsParts &) const = default;
};
struct CashParts {
    const void *texts = nullptr;
    std::optional<TillReport> own{};
    TillReportFilter filter{};
    std::optional<QList<MethodTotal>> dayMethods{};
    std::optional<QList<CashAccount>> accounts{};
    std::exception_ptr accountsError{};

    static CashParts of(const TillTabState &state);
    bool operator==(const CashParts &) const = default;
};

QWidget *methodsContent(const TillTabState &state, const PanelActions &actions);
// The cash panel's rows above the closing block (session form) or all of them (day form,
// movements aside).
QWidget *cashRows(const TillTabState &state, const PanelActions &actions);
// The heading and rows of the day's cash movements are made one by one, as shown.
QWidget *cashMovementsHeading();
QWidget *cashMovementRow(const CashOperation &operation, const PanelActions &actions);
QWidget *cashNote(const TillTabState &state);

// The failure's text and a retry under it, with its key.
QWidget *failureBlock(const QString &key, const std::exception_ptr &failure, std::function<void()> retry);

}  // namespace tolvu
