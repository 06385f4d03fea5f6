// The branch's till-shift state and its poll, till sessions, hand-overs between cashiers and the
// till reports.

#include "till/api/operation_keys.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/till_area.h"

#include <QTimer>

namespace tolvu {

namespace {

// Five seconds between reads while there is something to wait for; setShift decides when that is.
constexpr std::chrono::milliseconds shiftPollPeriod{5000};

// The tail brings its own leading slash: session "s1" with "/close" gives
// "/till-sessions/s1/close".
QString sessionPath(const QString &sessionId, const char *tail) {
    return QStringLiteral("/till-sessions/") + pathSegment(sessionId) + QLatin1StringView(tail);
}

// Trimmed, and left out when nothing remains.
void putTrimmed(OrderedJsonObject &body, const char *key, const QString &text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) body.insert(QString::fromLatin1(key), trimmed);
}

// The same prefix and attempt give the same name, which lets a repeated request count as one
// operation; the prefix keeps an open and a close under equal attempt ids apart.
QString operationName(const char *prefix, const QString &attempt) { return QString::fromLatin1(prefix) + attempt; }

// Asked again after a wait, since the cashier may have switched or left the branch while the
// request was out.
bool openIs(const PosCore &core, const QString &restaurantId) {
    const std::optional<Restaurant> open = core.restaurant();
    return open && open->id == restaurantId;
}

}  // namespace

TillArea::TillArea(PosCore &core, Neighbours neighbours, QObject *parent)
    : QObject(parent), core_(core), neighbours_(std::move(neighbours)) {}

// ---- till-shift state ----

bool TillArea::handoverToMe() const {
    // False while nobody is signed in, even with a hand-over pending.
    return pendingHandover_ && core_.userId() && pendingHandover_->toUserId == *core_.userId();
}

// The id is compared rather than a flag kept, so opening another branch makes this false with no
// reset needed.
bool TillArea::shiftRead() const {
    const std::optional<Restaurant> open = core_.restaurant();
    return open && shiftReadFor_ == open->id;
}

bool TillArea::shiftPollRunning() const { return shiftPoll_ && shiftPoll_->isActive(); }

// Asks for the shift state and sorts the outcome into offline, refused, failed or answered. The
// first two touch only the shift and reachability flags; an answer replaces the whole state, then
// loads the pending hand-over, then notifies once.
QCoro::Task<void> TillArea::refreshTillShift() {
    const std::optional<Restaurant> open = core_.restaurant();
    if (!open) co_return;
    // A copy, because the open branch can change during the waits below and the answer must be
    // matched with the branch it was asked for.
    const QString asked = open->id;
    // Numbered before the request leaves, so the order is that of asking, not of answering. If
    // reads 4 and 5 overlap and 5 answers first, shiftApplied_ becomes 5 and the answer to 4 is
    // dropped.
    const quint64 step = ++shiftStep_;
    QJsonValue answer;
    try {
        answer = co_await core_.api().get(PosCore::branchPath(asked, "/till-shift"));
    } catch (const OfflineException &) {
        // Being offline also counts as the read having come back; otherwise shiftRead() would stay
        // false for as long as the server is away.
        if (openIs(core_, asked)) shiftReadFor_ = asked;
        noCore();
        co_return;
    } catch (const ApiException &error) {
        if (openIs(core_, asked)) shiftReadFor_ = asked;
        // Treated as offline although it arrives as an API error. It has to be sorted out before
        // linkBack, which would report the link as up.
        if (error.code() == QLatin1StringView("OFFLINE_UNAVAILABLE")) {
            noCore();
            co_return;
        }
        // A refusal other than that one still proves the server is reachable.
        neighbours_.linkBack();
        // a refusal for a branch that is no longer open says nothing about this one
        if (!openIs(core_, asked)) co_return;
        // Refusals obey the same numbering as answers, so a late one cannot undo a newer state.
        if (step <= shiftApplied_) co_return;
        shiftApplied_ = step;
        // SHIFT_REQUIRED raises the flag and another rule lowers it. The session id, custody and
        // the other fields keep their last values.
        setShift(error.rule() == QLatin1StringView("SHIFT_REQUIRED"), false);
        co_return;
    } catch (...) {
        // the read came back, if not as an answer: the branch's screens go on with what they had
        if (openIs(core_, asked)) shiftReadFor_ = asked;
        throw;
    }
    // Called before the branch check: the link is up whichever branch the answer was for.
    neighbours_.linkBack();
    if (!openIs(core_, asked)) co_return;
    // Set before the answer is parsed, so one that cannot be read still counts as come back and
    // does not hold up the screens waiting on shiftRead().
    shiftReadFor_ = asked;

    // read it all first: a malformed answer changes nothing
    const TillShiftState state = TillShiftState::fromJson(json::answerObject(answer, "till shift"));
    // an older read answering late would bring back what a newer read or the till's own
    // opening has already replaced
    if (step <= shiftApplied_) co_return;
    // Recorded before the next wait, so an older read that resumes meanwhile already finds itself
    // outdated.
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

    // With no till session there is nothing to hand over, so the old entry goes without a request.
    if (!tillSessionId_) {
        pendingHandover_.reset();
    } else {
        // The fields above are already new while this waits, but this read announces them only at
        // the end, together with the hand-over.
        co_await loadPendingHandover(asked);
        if (!openIs(core_, asked)) co_return;
    }
    // always notifies: this publishes everything set above
    setShift(state.required, false, true);
}

// Swallows its failures so that refreshTillShift still reaches its final setShift and publishes
// the shift state it has read.
QCoro::Task<void> TillArea::loadPendingHandover(QString restaurantId) {
    try {
        const QList<TillHandover> pending = co_await core_.api().getItems(PosCore::branchPath(restaurantId, "/till-handovers/pending"),
                                                                    std::nullopt, TillHandover::fromJson);
        if (!openIs(core_, restaurantId)) co_return;
        // The list may hold several; only the first is kept, as the area has room for one pending
        // hand-over.
        if (pending.isEmpty())
            pendingHandover_.reset();
        else
            pendingHandover_ = pending.first();
    } catch (...) {
        // the banner keeps what it showed until the next answer
    }
}

// The poll is settled first, ahead of the early return, because it also depends on the link and on
// tillSessionRequired_, which can change while the two arguments stay the same. A caller changing
// tillSessionRequired_ must therefore set it before calling. With a branch open, the link up and
// the three flags false, the poll stops; without a branch it stops whatever the flags say.
void TillArea::setShift(bool shiftRequired, bool coreUnreachable, bool force) {
    if (core_.restaurant() && (shiftRequired || coreUnreachable || !core_.linkUp() || tillSessionRequired_))
        startShiftPoll();
    else if (shiftPoll_)
        shiftPoll_->stop();
    // force is for callers that changed other fields: with equal flags the listeners would
    // otherwise not hear of them.
    if (shiftRequired == shiftRequired_ && coreUnreachable == coreUnreachable_ && !force) return;
    shiftRequired_ = shiftRequired;
    coreUnreachable_ = coreUnreachable;
    notify();
}

// The timer is made on first need and then reused, so its timeout is connected once; a second
// connection would double the reads.
void TillArea::startShiftPoll() {
    if (!shiftPoll_) {
        shiftPoll_ = core_.timers().timer(shiftPollPeriod, this);
        // ticks do not wait for each other: a slow answer does not hold up the next read
        connect(shiftPoll_, &QTimer::timeout, this, [this] { fireAndForget(refreshTillShift()); });
    }
    // Starting a running QTimer restarts its interval, so repeated calls could keep pushing the
    // next tick away.
    if (!shiftPoll_->isActive()) shiftPoll_->start();
}


// The number is taken even when the value does not change. With read 7 still out, this takes 8 and
// marks it applied, and the answer to 7 is then ignored.
void TillArea::setSessionRequired(bool value) {
    // what the till has just learnt outranks every read still on its way
    shiftApplied_ = ++shiftStep_;
    if (value == tillSessionRequired_) return;
    tillSessionRequired_ = value;
    // A required session means there is none open. Lowering the flag leaves the id alone, since
    // postTillOpen has just stored the new one.
    if (value) tillSessionId_.reset();
    // The two shift flags are passed unchanged, so force is needed to notify; the call also starts
    // or stops the poll to suit the new value.
    setShift(shiftRequired_, coreUnreachable_, true);
}

// The shift requirement is lowered at the same time, so the two reasons are not shown together.
// Without an open branch there is nothing to flag or poll.
void TillArea::noCore() {
    if (core_.restaurant()) setShift(false, true);
}

// Changes no flag itself. While the shift is required the poll is running, and one of its reads
// brings the news that it was opened.
QCoro::Task<void> TillArea::askShiftOpen() {
    const QString restaurantId = core_.openBranchId();
    co_await core_.api().post(PosCore::branchPath(restaurantId, "/shift-open-requests"));
}

// ---- till sessions ----

QCoro::Task<TillSession> TillArea::openTill(QString attempt, Money countedAmount, QString reason) {
    // Fixed before the busy section begins, so the request goes to the branch that was open when
    // the cashier asked.
    const QString restaurantId = core_.openBranchId();
    co_return co_await core_.withBusy(postTillOpen(restaurantId, std::move(attempt), countedAmount, std::move(reason)));
}

QCoro::Task<TillSession> TillArea::postTillOpen(QString restaurantId, QString attempt, Money countedAmount,
                                                     QString reason) {
    OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("countedAmount"), countedAmount.toApi());
    putTrimmed(body, "reason", reason);
    const QJsonValue answer = co_await core_.api().postOnce(PosCore::branchPath(restaurantId, "/till-sessions"), body,
                                                            operationName(moneyOperation::tillOpen, attempt));
    const TillSession session = TillSession::fromJson(json::answerObject(answer, "till session"));
    // Stored before the requirement is lowered, so listeners told of that change find the session
    // already there. setSessionRequired also outdates reads asked before the opening, which could
    // report no session and wipe this id.
    tillSessionId_ = session.id;
    setSessionRequired(false);
    co_return session;
}

// Not a coroutine itself: the arguments are moved into postTillClose, whose frame keeps them for
// the whole wait.
QCoro::Task<TillSession> TillArea::closeTill(QString sessionId, TillClose close) {
    return core_.withBusy(postTillClose(std::move(sessionId), std::move(close)));
}

// Posts the close and, if that fails in a way that may hide a finished close, looks the session up
// on the server. A closed session found there is returned like a plain success; otherwise the
// first failure goes to the caller.
QCoro::Task<TillSession> TillArea::postTillClose(QString sessionId, TillClose close) {
    OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("countedAmount"), close.countedAmount.toApi());
    putTrimmed(body, "reason", close.reason);
    // Half a pair is left out altogether: a type without an amount, or an amount without a type,
    // moves nothing to the safe.
    if (close.safeTypeId && close.toSafe) {
        const OrderedJsonObject toSafe = OrderedJsonObject()
                                             .insert(QStringLiteral("typeId"), *close.safeTypeId)
                                             .insert(QStringLiteral("amount"), close.toSafe->toApi());
        body.insert(QStringLiteral("toSafe"), toSafe);
    }
    if (close.drafts) body.insert(QStringLiteral("drafts"), *close.drafts);
    // Read before the wait, so that unseenClose_ can name the branch the close was started in.
    const QString restaurantId = core_.openBranchId();
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and dealt
    // with after the block.
    std::exception_ptr failure;
    try {
        const QJsonValue answer = co_await core_.api().postOnce(
            sessionPath(sessionId, "/close"), body, operationName(moneyOperation::tillClose, close.attempt));
        const TillSession closed = TillSession::fromJson(json::answerObject(answer, "closed till session"));
        // the drafts were kept or cancelled: the parked list follows
        if (close.drafts) fireAndForget(neighbours_.loadParked());
        co_return closed;
    } catch (...) {
        failure = std::current_exception();
    }
    // The server may have closed it (a lost answer), or did before ("already closed", a count
    // typed again after a lost answer): what it recorded is the outcome the cashier must see.
    bool recorded = false;
    try {
        // Thrown again only to sort it by type. An operation already recorded and a 409 conflict
        // both suggest the session may be closed; the last handler leaves recorded false.
        std::rethrow_exception(failure);
    } catch (const OperationRecorded &) {
        recorded = true;
    } catch (const ApiException &e) {
        recorded = e.statusCode() == 409;
    } catch (...) {
    }
    // A definite refusal, such as a 400 for the body, ends here, since there is no close to look
    // for.
    if (!recorded && !outcomeUnknown(failure)) std::rethrow_exception(failure);
    std::optional<TillSession> closed;
    bool unread = false;
    try {
        // Three results are told apart: a closed session, no closed session to show, and a read
        // that itself failed. Only the last sets unread.
        closed = co_await closedTillSession(sessionId);
    } catch (...) {
        unread = true;
    }
    if (closed) {
        // The answer that would have triggered this was lost, so the parked list is reloaded here
        // as well.
        if (close.drafts) fireAndForget(neighbours_.loadParked());
        co_return *closed;
    }
    // read back later, when the till is reached again (after a sign-in, say)
    if (unread && outcomeUnknown(failure)) unseenClose_ = std::pair(restaurantId, sessionId);
    // The caller gets the failure of the close, not that of the reading back, as the close is what
    // the cashier asked for.
    std::rethrow_exception(failure);
}

// Looks the session up in the open branch's list. Nothing is returned both when it is still open
// and when it is not listed. A failed list or report request passes through as an exception, which
// postTillClose takes as unread.
QCoro::Task<std::optional<TillSession>> TillArea::closedTillSession(QString sessionId) {
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()}};
    const QList<TillSession> sessions =
        co_await core_.api().getItems(QStringLiteral("/till-sessions"), query, TillSession::fromJson);
    for (const TillSession &listed : sessions) {
        if (listed.id != sessionId) continue;
        if (listed.status == u"OPEN") co_return std::nullopt;
        TillSession closed = listed;
        // the list leaves the report out; the Z report shows it
        closed.report = co_await tillReport(sessionId);
        co_return closed;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TillSession>> TillArea::unseenClose() {
    // An entry for another branch is kept, not dropped, so it can still be read when that branch
    // is open again.
    if (!unseenClose_ || !core_.restaurant() || core_.restaurant()->id != unseenClose_->first) co_return std::nullopt;
    // Copied out because unseenClose_ may be replaced or cleared during the wait; the check after
    // it clears the entry only if it still names this session.
    const QString sessionId = unseenClose_->second;
    // An exception leaves from this line with the entry untouched, so the next call asks again.
    const std::optional<TillSession> closed = co_await closedTillSession(sessionId);
    // read: shown now, or the close was not done after all
    if (unseenClose_ && unseenClose_->second == sessionId) unseenClose_.reset();
    co_return closed;
}

// The id goes first, so the session no longer shows as current while the read is on its way or if
// it fails. The notification comes from that read.
QCoro::Task<void> TillArea::tillClosed() {
    tillSessionId_.reset();
    co_await refreshTillShift();
}

QCoro::Task<std::optional<TillSession>> TillArea::currentTillSession() {
    const QString restaurantId = core_.openBranchId();
    const QJsonObject answer = json::answerObject(
        co_await core_.api().get(PosCore::branchPath(restaurantId, "/till-sessions/current")), "current till session");
    co_return json::optRecord(answer, "session", TillSession::fromJson);
}

// Takes the head of the list as it arrives, whatever its status, so it relies on the server
// listing the latest session first.
QCoro::Task<std::optional<TillSession>> TillArea::lastTillSession() {
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()}};
    const QList<TillSession> sessions =
        co_await core_.api().getItems(QStringLiteral("/till-sessions"), query, TillSession::fromJson);
    if (sessions.isEmpty()) co_return std::nullopt;
    co_return sessions.first();
}

// The type must both take cash out and be marked for the branch safe; the first match wins, and
// none means no type to offer for a move to the safe.
QCoro::Task<std::optional<CashOperationType>> TillArea::safeOutType() {
    const QList<CashOperationType> types = co_await neighbours_.cashOperationTypes();
    for (const CashOperationType &type : types)
        if (type.out() && type.branchSafe) co_return type;
    co_return std::nullopt;
}

// ---- reports ----

QCoro::Task<TillReport> TillArea::tillReport(QString sessionId, TillReportFilter filter) {
    // An empty filter sends no query at all rather than an empty one; tillOperations does the
    // same.
    const Query query = filter.query();
    std::optional<Query> sent;
    if (!query.isEmpty()) sent = query;
    const QJsonValue answer = co_await core_.api().get(sessionPath(sessionId, "/report"), sent);
    co_return TillReport::fromJson(json::answerObject(answer, "till report"));
}

QCoro::Task<PrintResult> TillArea::printTillReport(QString sessionId, TillReportFilter filter) {
    // The same filter fields as in tillReport, but carried in the body, so the printed report is
    // narrowed in the same way as the one on screen.
    OrderedJsonObject body;
    for (const auto &[key, value] : filter.query()) body.insert(key, value);
    // without a filter the request carries the empty object
    const JsonBody sent = body.isEmpty() ? JsonBody() : JsonBody(body);
    co_return co_await neighbours_.printOrPreview(sessionPath(sessionId, "/print"), sent, QStringLiteral("till-report"));
}

QCoro::Task<QList<TillOperation>> TillArea::tillOperations(QString sessionId, Query query) {
    std::optional<Query> sent;
    if (!query.isEmpty()) sent = query;
    co_return co_await core_.api().getItems(sessionPath(sessionId, "/operations"), sent, TillOperation::fromJson);
}

QCoro::Task<QList<TillMixupHint>> TillArea::tillMixup(QString sessionId, Money counted) {
    const Query query{{QStringLiteral("counted"), counted.toApi()}};
    co_return co_await core_.api().getItems(sessionPath(sessionId, "/mixup"), query, TillMixupHint::fromJson);
}

// The day is sent as the word "today", so no date is worked out from the till's own clock.
QCoro::Task<PaymentReport> TillArea::paymentReport() {
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()},
                      {QStringLiteral("date"), QStringLiteral("today")}};
    const QJsonValue answer = co_await core_.api().get(QStringLiteral("/reports/payments-by-method"), query);
    co_return PaymentReport::fromJson(json::answerObject(answer, "payments by method"));
}

QCoro::Task<QList<CashAccount>> TillArea::cashAccounts() {
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()}};
    const QList<QJsonObject> items = co_await core_.api().getItems(QStringLiteral("/financial-accounts"), query);
    QList<CashAccount> out;
    // The request is not limited by type, so the choice is made here, before parsing: other kinds
    // of account never reach CashAccount::fromJson.
    for (const QJsonObject &item : items) {
        const QJsonValue type = item.value(QLatin1StringView("type"));
        if (type == QJsonValue(QStringLiteral("CASH_REGISTER")) || type == QJsonValue(QStringLiteral("COURIER_CASH")))
            out.append(CashAccount::fromJson(item));
    }
    co_return out;
}

// The request names no branch, so the cashier's entries are narrowed to the open one here. An
// entry whose restaurantId is missing or not a string is skipped.
QCoro::Task<QList<MyTillCash>> TillArea::myTillCash() {
    const QString restaurantId = core_.openBranchId();
    const QJsonObject answer =
        json::answerObject(co_await core_.api().get(QStringLiteral("/till-custody/mine")), "till custody");
    QList<MyTillCash> out;
    for (const json::Object &item : json::objects(answer, "items"))
        if (item.value(QLatin1StringView("restaurantId")).isString() &&
            item.value(QLatin1StringView("restaurantId")).toString() == restaurantId)
            out.append(MyTillCash::fromJson(item));
    co_return out;
}

// ---- hand-overs ----

QCoro::Task<QList<HandoverReceiver>> TillArea::handoverReceivers() {
    const QString restaurantId = core_.openBranchId();
    co_return co_await core_.api().getItems(PosCore::branchPath(restaurantId, "/till-handovers/receivers"), std::nullopt,
                                      HandoverReceiver::fromJson);
}

// The busy mark covers the whole request, as for the other money operations here; the work is in
// postHandOver.
QCoro::Task<TillHandover> TillArea::handOverTill(QString sessionId, QString attempt, QString toUserId,
                                                      Money countedAmount, QString comment) {
    return core_.withBusy(
        postHandOver(std::move(sessionId), std::move(attempt), std::move(toUserId), countedAmount, std::move(comment)));
}

QCoro::Task<TillHandover> TillArea::postHandOver(QString sessionId, QString attempt, QString toUserId,
                                                      Money countedAmount, QString comment) {
    OrderedJsonObject body = OrderedJsonObject()
                                 .insert(QStringLiteral("toUserId"), toUserId)
                                 .insert(QStringLiteral("countedAmount"), countedAmount.toApi());
    putTrimmed(body, "comment", comment);
    const QJsonValue answer = co_await core_.api().postOnce(sessionPath(sessionId, "/handovers"), body,
                                                            operationName(moneyOperation::handover, attempt));
    const TillHandover handover = TillHandover::fromJson(json::answerObject(answer, "till hand-over"));
    // Taken from the answer at once, so the banner does not wait for the next shift read. If the
    // request fails this is not reached and the earlier value stays.
    pendingHandover_ = handover;
    Q_EMIT changed();
    co_return handover;
}

QCoro::Task<void> TillArea::confirmHandover(TillHandover handover, QString attempt, Money countedAmount,
                                                 std::optional<QString> reason) {
    OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("countedAmount"), countedAmount.toApi());
    // A missing reason and a blank one come to the same thing: the field is left out, unlike in
    // declineHandover.
    if (reason) putTrimmed(body, "reason", *reason);
    return core_.withBusy(answerHandover(handover.id, QStringLiteral("confirm"), body,
                                         operationName(moneyOperation::handoverConfirm, attempt)));
}

QCoro::Task<void> TillArea::declineHandover(TillHandover handover, QString attempt, QString reason) {
    // the reason goes even when empty: the server decides whether it is enough
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("reason"), reason.trimmed());
    return core_.withBusy(answerHandover(handover.id, QStringLiteral("decline"), body,
                                         operationName(moneyOperation::handoverDecline, attempt)));
}

// Carries no count and no reason, so the body is an empty object.
QCoro::Task<void> TillArea::cancelHandover(TillHandover handover, QString attempt) {
    return core_.withBusy(answerHandover(handover.id, QStringLiteral("cancel"), OrderedJsonObject(),
                                         operationName(moneyOperation::handoverCancel, attempt)));
}

// The common end of confirm, decline and cancel: step becomes the last part of the path, as in
// "/till-handovers/h1/decline", and the caller supplies the body and operation name.
QCoro::Task<void> TillArea::answerHandover(QString handoverId, QString step, OrderedJsonObject body,
                                                QString operation) {
    const QString path = QStringLiteral("/till-handovers/") + pathSegment(handoverId) + QLatin1Char('/') + step;
    co_await core_.api().postOnce(path, body, operation);
    // Cleared only once the server has accepted the step; an exception from the request leaves the
    // hand-over showing, so it can be answered again.
    pendingHandover_.reset();
    // Sent before the read that follows a confirm, so the banner goes away without waiting for it;
    // decline and cancel end here.
    Q_EMIT changed();
    // the receiver now holds the till: its session and custody have changed
    if (step == u"confirm") co_await refreshTillShift();
}

}  // namespace tolvu
