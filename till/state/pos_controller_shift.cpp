// The branch's till-shift state and its poll, till sessions, hand-overs between cashiers and the
// till reports.

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"

#include <QTimer>

namespace tolvu {

namespace {

constexpr std::chrono::milliseconds shiftPollPeriod{5000};

// Only the id passes through pathSegment; the tail is appended as it stands and so must bring its
// own slash, as "/close" does.
QString sessionPath(const QString &sessionId, const char *tail) {
    return QStringLiteral("/till-sessions/") + pathSegment(sessionId) + QLatin1StringView(tail);
}

// Trimmed, and left out when nothing remains.
void putTrimmed(OrderedJsonObject &body, const char *key, const QString &text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) body.insert(QString::fromLatin1(key), trimmed);
}

// The same attempt gives the same name, "till-open:" and "a1" making "till-open:a1", while the
// prefix keeps different operations with equal attempts apart.
QString operationName(const char *prefix, const QString &attempt) { return QString::fromLatin1(prefix) + attempt; }

}  // namespace

// ---- till-shift state ----

bool PosController::handoverToMe() const {
    // False with no hand-over pending or nobody signed in, as well as when it is meant for another
    // cashier.
    return pendingHandover_ && userId_ && pendingHandover_->toUserId == *userId_;
}

bool PosController::shiftPollRunning() const { return shiftPoll_ && shiftPoll_->isActive(); }

// Reads the branch's shift state and applies it if it is still wanted. Every read takes a number
// when sent, and an answer counts only if its number is above the last one applied. If reads 4 and
// 5 are out and 5 answers first, shiftApplied_ becomes 5 and the late 4 is dropped.
QCoro::Task<void> PosController::refreshTillShift() {
    if (!restaurant_) co_return;
    const QString asked = restaurant_->id;
    const quint64 step = ++shiftStep_;
    QJsonValue answer;
    try {
        answer = co_await api_->get(branchPath(asked, "/till-shift"));
    } catch (const OfflineException &) {
        noCore();
        co_return;
    } catch (const ApiException &error) {
        // An answer did arrive, but it is handled like a lost connection: the core is marked
        // unreachable and linkBack is not called.
        if (error.code() == QLatin1StringView("OFFLINE_UNAVAILABLE")) {
            noCore();
            co_return;
        }
        linkBack();
        // a refusal for a branch that is no longer open says nothing about this one
        if (!restaurant_ || restaurant_->id != asked) co_return;
        if (step <= shiftApplied_) co_return;
        shiftApplied_ = step;
        // A refusal settles only the two flags: this rule raises the shift requirement, any other
        // lowers it, and the core counts as reachable. Session, float and custody keep their last
        // values.
        setShift(error.rule() == QLatin1StringView("SHIFT_REQUIRED"), false);
        co_return;
    }
    linkBack();
    // The cashier may have changed branch or logged out during the wait, and this answer belongs
    // to the branch that was asked about.
    if (!restaurant_ || restaurant_->id != asked) co_return;

    // read it all first: a malformed answer changes nothing
    const TillShiftState state = TillShiftState::fromJson(json::answerObject(answer, "till shift"));
    // an older read answering late would bring back what a newer read or the till's own
    // opening has already replaced
    if (step <= shiftApplied_) co_return;
    shiftApplied_ = step;
    checkInAt_ = state.checkInAt;
    tillSessionId_ = state.tillSessionId;
    cashOverLimit_ = state.cashOverLimit;
    sendOnPayment_ = state.sendOnPayment;
    aggregatorPaymentOrdersOnly_ = state.aggregatorPaymentOrdersOnly;
    // written as it stands: an answer does not forget the session the way a refusal does
    tillSessionRequired_ = state.sessionRequired;
    floatAmount_ = state.floatAmount;
    custody_ = state.custody;

    // A pending hand-over is kept only beside a till session; without one the old entry is dropped
    // and no request is made.
    if (!tillSessionId_) {
        pendingHandover_.reset();
    } else {
        co_await loadPendingHandover(asked);
        // Checked again because loading the hand-over was another wait, and the flags below must
        // not be set for a different branch.
        if (!restaurant_ || restaurant_->id != asked) co_return;
    }
    // always notifies: this publishes everything set above
    setShift(state.required, false, true);
}

// Only the first pending hand-over is kept, and an empty list clears it. An answer for a branch no
// longer open is ignored.
QCoro::Task<void> PosController::loadPendingHandover(QString restaurantId) {
    try {
        const QList<TillHandover> pending = co_await api_->getItems(branchPath(restaurantId, "/till-handovers/pending"),
                                                                    std::nullopt, TillHandover::fromJson);
        if (!restaurant_ || restaurant_->id != restaurantId) co_return;
        if (pending.isEmpty())
            pendingHandover_.reset();
        else
            pendingHandover_ = pending.first();
    } catch (...) {
        // the banner keeps what it showed until the next answer
    }
}

// Stores the two flags and decides whether polling is needed. The poll runs while a branch is open
// and something is still to be waited for: a shift, the core, the link or a till session.
void PosController::setShift(bool shiftRequired, bool coreUnreachable, bool force) {
    if (restaurant_ && (shiftRequired || coreUnreachable || !linkUp_ || tillSessionRequired_))
        startShiftPoll();
    else if (shiftPoll_)
        shiftPoll_->stop();
    // Comes after the poll decision because linkUp_ or tillSessionRequired_ may have changed while
    // both flags stayed the same. force publishes such changes to other members.
    if (shiftRequired == shiftRequired_ && coreUnreachable == coreUnreachable_ && !force) return;
    shiftRequired_ = shiftRequired;
    coreUnreachable_ = coreUnreachable;
    notify();
}

void PosController::startShiftPoll() {
    if (!shiftPoll_) {
        shiftPoll_ = timers_->timer(shiftPollPeriod, this);
        // ticks do not wait for each other: a slow answer does not hold up the next read
        connect(shiftPoll_, &QTimer::timeout, this, [this] { fireAndForget(refreshTillShift()); });
    }
    // Calling start() on a running QTimer begins its interval anew, so frequent calls could keep
    // pushing the next tick away.
    if (!shiftPoll_->isActive()) shiftPoll_->start();
}

void PosController::lowerShiftRequired() { setShiftRequired(false); }

// Records what the till learnt outside a poll. With read 7 still on its way both counters become
// 8, so answer 7 is dropped and the next read, numbered 9, is accepted.
void PosController::setSessionRequired(bool value) {
    // what the till has just learnt outranks every read still on its way
    shiftApplied_ = ++shiftStep_;
    // Placed after the counters move: reads already sent are outdated even when the value stays
    // the same.
    if (value == tillSessionRequired_) return;
    tillSessionRequired_ = value;
    // A required session means the one the till knew no longer holds, so its id goes too.
    if (value) tillSessionId_.reset();
    // Neither flag changes here, so without force the new requirement would not be announced.
    setShift(shiftRequired_, coreUnreachable_, true);
}

// With the core out of reach the shift requirement is unknown, so it is lowered and only the
// unreachable flag is raised, which also keeps the poll going.
void PosController::noCore() {
    if (restaurant_) setShift(false, true);
}

QCoro::Task<void> PosController::askShiftOpen() {
    // openBranchId throws a StateError when no branch is open, so nothing is sent in that case.
    const QString restaurantId = openBranchId();
    co_await api_->post(branchPath(restaurantId, "/shift-open-requests"));
}

// ---- till sessions ----

QCoro::Task<TillSession> PosController::openTill(QString attempt, Money countedAmount, QString reason) {
    // Fetched before withBusy, so a missing branch fails without starting the operation, and the
    // id stays fixed from here on.
    const QString restaurantId = openBranchId();
    co_return co_await withBusy(postTillOpen(restaurantId, std::move(attempt), countedAmount, std::move(reason)));
}

QCoro::Task<TillSession> PosController::postTillOpen(QString restaurantId, QString attempt, Money countedAmount,
                                                     QString reason) {
    OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("countedAmount"), countedAmount.toApi());
    putTrimmed(body, "reason", reason);
    const QJsonValue answer =
        co_await api_->postOnce(branchPath(restaurantId, "/till-sessions"), body, operationName("till-open:", attempt));
    // Parsed before any member changes: an answer that does not read leaves the till without a
    // session id.
    const TillSession session = TillSession::fromJson(json::answerObject(answer, "till session"));
    tillSessionId_ = session.id;
    // Also outdates reads sent before the opening, which could still answer that there is no
    // session and wipe the id just stored.
    setSessionRequired(false);
    co_return session;
}

QCoro::Task<TillSession> PosController::closeTill(QString sessionId, TillClose close) {
    return withBusy(postTillClose(std::move(sessionId), std::move(close)));
}

// Posts the count and returns the closed session but leaves tillSessionId_ alone; tillClosed is
// the step that clears it.
QCoro::Task<TillSession> PosController::postTillClose(QString sessionId, TillClose close) {
    OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("countedAmount"), close.countedAmount.toApi());
    putTrimmed(body, "reason", close.reason);
    // The safe transfer needs both a type and an amount; with only one of them it is left out of
    // the request.
    if (close.safeTypeId && close.toSafe) {
        const OrderedJsonObject toSafe = OrderedJsonObject()
                                             .insert(QStringLiteral("typeId"), *close.safeTypeId)
                                             .insert(QStringLiteral("amount"), close.toSafe->toApi());
        body.insert(QStringLiteral("toSafe"), toSafe);
    }
    // Sent only when a choice was made, since false is an answer too and differs from a missing
    // key.
    if (close.drafts) body.insert(QStringLiteral("drafts"), *close.drafts);
    const QJsonValue answer =
        co_await api_->postOnce(sessionPath(sessionId, "/close"), body, operationName("till-close:", close.attempt));
    const TillSession closed = TillSession::fromJson(json::answerObject(answer, "closed till session"));
    // the drafts were kept or cancelled: the parked list follows
    if (close.drafts) fireAndForget(loadParked());
    co_return closed;
}

QCoro::Task<void> PosController::tillClosed() {
    // Cleared before the read, so the closed session stays gone even if the server cannot be
    // reached.
    tillSessionId_.reset();
    co_await refreshTillShift();
}

QCoro::Task<std::optional<TillSession>> PosController::currentTillSession() {
    const QString restaurantId = openBranchId();
    const QJsonObject answer = json::answerObject(
        co_await api_->get(branchPath(restaurantId, "/till-sessions/current")), "current till session");
    co_return json::optRecord(answer, "session", TillSession::fromJson);
}

// Nothing is sorted here: the first session listed is taken as the latest, so the result rests on
// the server's order.
QCoro::Task<std::optional<TillSession>> PosController::lastTillSession() {
    const Query query{{QStringLiteral("restaurantId"), openBranchId()}};
    const QList<TillSession> sessions =
        co_await api_->getItems(QStringLiteral("/till-sessions"), query, TillSession::fromJson);
    if (sessions.isEmpty()) co_return std::nullopt;
    co_return sessions.first();
}

// Picks the first type listed that both takes cash out and is marked branchSafe; nullopt means
// that the branch has none.
QCoro::Task<std::optional<CashOperationType>> PosController::safeOutType() {
    const QList<CashOperationType> types = co_await cashOperationTypes();
    for (const CashOperationType &type : types)
        if (type.out() && type.branchSafe) co_return type;
    co_return std::nullopt;
}

// ---- reports ----

QCoro::Task<TillReport> PosController::tillReport(QString sessionId, TillReportFilter filter) {
    const Query query = filter.query();
    std::optional<Query> sent;
    // An empty filter is passed on as no query at all rather than as an empty one.
    if (!query.isEmpty()) sent = query;
    const QJsonValue answer = co_await api_->get(sessionPath(sessionId, "/report"), sent);
    co_return TillReport::fromJson(json::answerObject(answer, "till report"));
}

QCoro::Task<PrintResult> PosController::printTillReport(QString sessionId, TillReportFilter filter) {
    OrderedJsonObject body;
    // The same filter that tillReport sends in the query travels in the body here, because this
    // request is a POST.
    for (const auto &[key, value] : filter.query()) body.insert(key, value);
    // without a filter the request carries the empty object
    const JsonBody sent = body.isEmpty() ? JsonBody() : JsonBody(body);
    co_return co_await printOrPreview(sessionPath(sessionId, "/print"), sent, QStringLiteral("till-report"));
}

// The server either prints the document itself or returns its lines, which are then printed from
// this till.
QCoro::Task<PrintResult> PosController::printOrPreview(QString path, JsonBody body, QString document) {
    const QJsonObject answer = json::answerObject(co_await api_->post(path, body), "print answer");
    if (json::flag(answer, "printed")) {
        const QString printers = json::texts(answer, "printers").join(QStringLiteral(", "));
        const Strings &texts = strings();
        // Only "cash-slip" gets the slip wording; other documents, "till-report" among them, get
        // the report wording. Printers Bar and Hall appear as "Bar, Hall".
        const PrintResult sent{true, document == u"cash-slip" ? texts.slipSent(printers) : texts.reportSent(printers)};
        co_return sent;
    }
    const PrintDocument lines{document, json::texts(answer, "lines")};
    co_return print_->printHere(lines);
}

QCoro::Task<QList<TillOperation>> PosController::tillOperations(QString sessionId, Query query) {
    std::optional<Query> sent;
    if (!query.isEmpty()) sent = query;
    co_return co_await api_->getItems(sessionPath(sessionId, "/operations"), sent, TillOperation::fromJson);
}

QCoro::Task<QList<TillMixupHint>> PosController::tillMixup(QString sessionId, Money counted) {
    const Query query{{QStringLiteral("counted"), counted.toApi()}};
    co_return co_await api_->getItems(sessionPath(sessionId, "/mixup"), query, TillMixupHint::fromJson);
}

QCoro::Task<PaymentReport> PosController::paymentReport() {
    // The word "today" is sent instead of a date, so the till's own clock does not decide which
    // day is reported.
    const Query query{{QStringLiteral("restaurantId"), openBranchId()},
                      {QStringLiteral("date"), QStringLiteral("today")}};
    const QJsonValue answer = co_await api_->get(QStringLiteral("/reports/payments-by-method"), query);
    co_return PaymentReport::fromJson(json::answerObject(answer, "payments by method"));
}

QCoro::Task<QList<CashAccount>> PosController::cashAccounts() {
    const Query query{{QStringLiteral("restaurantId"), openBranchId()}};
    const QList<QJsonObject> items = co_await api_->getItems(QStringLiteral("/financial-accounts"), query);
    QList<CashAccount> out;
    for (const QJsonObject &item : items) {
        // Compared as JSON values, so an account whose type is missing or not a string matches
        // neither name and is skipped.
        const QJsonValue type = item.value(QLatin1StringView("type"));
        if (type == QJsonValue(QStringLiteral("CASH_REGISTER")) || type == QJsonValue(QStringLiteral("COURIER_CASH")))
            out.append(CashAccount::fromJson(item));
    }
    co_return out;
}

QCoro::Task<QList<MyTillCash>> PosController::myTillCash() {
    // Taken before the request: the query names no branch, so the answer is narrowed below to the
    // one open at the start.
    const QString restaurantId = openBranchId();
    const QJsonObject answer =
        json::answerObject(co_await api_->get(QStringLiteral("/till-custody/mine")), "till custody");
    QList<MyTillCash> out;
    for (const json::Object &item : json::objects(answer, "items"))
        if (item.value(QLatin1StringView("restaurantId")).isString() &&
            item.value(QLatin1StringView("restaurantId")).toString() == restaurantId)
            out.append(MyTillCash::fromJson(item));
    co_return out;
}

// ---- hand-overs ----

QCoro::Task<QList<HandoverReceiver>> PosController::handoverReceivers() {
    const QString restaurantId = openBranchId();
    co_return co_await api_->getItems(branchPath(restaurantId, "/till-handovers/receivers"), std::nullopt,
                                      HandoverReceiver::fromJson);
}

QCoro::Task<TillHandover> PosController::handOverTill(QString sessionId, QString attempt, QString toUserId,
                                                      Money countedAmount, QString comment) {
    return withBusy(
        postHandOver(std::move(sessionId), std::move(attempt), std::move(toUserId), countedAmount, std::move(comment)));
}

// Starts a hand-over and stores the answer as the pending one at once, without waiting for the
// next shift read. A failed post or an unreadable answer leaves the earlier entry in place.
QCoro::Task<TillHandover> PosController::postHandOver(QString sessionId, QString attempt, QString toUserId,
                                                      Money countedAmount, QString comment) {
    OrderedJsonObject body = OrderedJsonObject()
                                 .insert(QStringLiteral("toUserId"), toUserId)
                                 .insert(QStringLiteral("countedAmount"), countedAmount.toApi());
    putTrimmed(body, "comment", comment);
    const QJsonValue answer =
        co_await api_->postOnce(sessionPath(sessionId, "/handovers"), body, operationName("till-handover:", attempt));
    const TillHandover handover = TillHandover::fromJson(json::answerObject(answer, "till hand-over"));
    pendingHandover_ = handover;
    co_return handover;
}

QCoro::Task<void> PosController::confirmHandover(TillHandover handover, QString attempt, Money countedAmount,
                                                 std::optional<QString> reason) {
    OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("countedAmount"), countedAmount.toApi());
    // No reason and a blank one end up the same, with the key left out; declineHandover, by
    // contrast, always sends it.
    if (reason) putTrimmed(body, "reason", *reason);
    return withBusy(
        answerHandover(handover.id, QStringLiteral("confirm"), body, operationName("till-handover-confirm:", attempt)));
}

QCoro::Task<void> PosController::declineHandover(TillHandover handover, QString attempt, QString reason) {
    // the reason goes even when empty: the server decides whether it is enough
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("reason"), reason.trimmed());
    return withBusy(
        answerHandover(handover.id, QStringLiteral("decline"), body, operationName("till-handover-decline:", attempt)));
}

QCoro::Task<void> PosController::cancelHandover(TillHandover handover, QString attempt) {
    return withBusy(answerHandover(handover.id, QStringLiteral("cancel"), OrderedJsonObject(),
                                   operationName("till-handover-cancel:", attempt)));
}

// Shared by confirm, decline and cancel, whose word becomes the last part of the path.
QCoro::Task<void> PosController::answerHandover(QString handoverId, QString step, OrderedJsonObject body,
                                                QString operation) {
    const QString path = QStringLiteral("/till-handovers/") + pathSegment(handoverId) + QLatin1Char('/') + step;
    co_await api_->postOnce(path, body, operation);
    // Reached only when the post succeeded; a failed one throws first and leaves the hand-over
    // pending, so it can be answered again.
    pendingHandover_.reset();
    // the receiver now holds the till: its session and custody have changed
    if (step == u"confirm") co_await refreshTillShift();
}

}  // namespace tolvu
