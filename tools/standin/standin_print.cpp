// Printing: the print jobs of the branch's printers (sent, claimed, failed, retried,
// reprinted, cancelled), the printers and their versions, the print agents and the demo's
// jobs in every state.

#include "tools/standin/standin_network.h"

namespace tolvu::standin {

namespace {

// The same handlers serve two path shapes: under restaurants the branch is the path's argument,
// elsewhere it comes from the query. value(0) gives an empty string for an empty path instead of
// failing.
QString branchOf(const Call &c) { return c.segments.value(0) == u"restaurants" ? c.arg(0) : c.queryValue("restaurantId"); }

// Serves both as a printer's status detail and as a waiting job's error. The text holds Cyrillic,
// so it has to be read with fromUtf8.
const char kAgentOffline[] = "AGENT_OFFLINE: агент печати не в сети";

}  // namespace

// ---- printing ----

void Network::queuePrint(const QString &restaurantId, const QString &purpose, const QString &orderId,
                         const QString &document, const QStringList &lines) {
    // Every active printer of the branch with this purpose gets its own job: two kitchen printers
    // mean two jobs. With no match nothing is queued, and the caller is not told.
    for (const PrinterRec &p : printers) {
        if (p.restaurantId != restaurantId || p.purpose != purpose || !p.active) continue;
        PrintJobRec job;
        job.id = newId("pj");
        job.printerId = p.id;
        job.orderId = orderId;
        job.document = document;
        job.lines = lines;
        job.createdAt = QDateTime::currentDateTimeUtc();
        // The history opens with attempt 0, before any agent has claimed the job, and shares the
        // moment of createdAt.
        job.events.append(QJsonObject{{"toStatus", "PENDING"}, {"attempt", 0}, {"occurredAt", instantText(job.createdAt)}});
        // Jobs are appended at the end, an order printQueue relies on when it walks backwards.
        printJobs.append(job);
    }
}

// A printer is reachable when its agent exists, holds a token, and is both active and online. A
// missing link anywhere in that chain means false.
bool Network::agentOnline(const PrinterRec &printer) const {
    if (printer.agentDeviceId.isEmpty()) return false;
    for (const Device &d : devices)
        if (d.id == printer.agentDeviceId) {
            // value() hands back a default look for a device that has no entry, such as an agent
            // still waiting for its code.
            const PrintAgentLook look = printAgentLooks.value(d.id);
            return !d.token.isEmpty() && look.active && look.online;
        }
    return false;
}

// Joins the stored job with what is looked up at the moment of asking: the printer's name, its
// reachability and the order's number. Nothing derived here is written back to the job.
QJsonObject Network::printJobJson(const PrintJobRec &j) const {
    QString printerName;
    bool reachable = false;
    // If the printer is no longer found, the name stays empty and the job counts as unreachable.
    for (const PrinterRec &p : printers)
        if (p.id == j.printerId) {
            printerName = p.name;
            reachable = agentOnline(p);
        }
    QJsonObject o{{"id", j.id},
                  {"printerId", j.printerId},
                  {"printerName", printerName},
                  {"document", j.document},
                  {"status", j.status},
                  {"attempts", j.attempts},
                  {"maxAttempts", 5},
                  {"source", j.source},
                  {"reprintNo", j.reprintNo},
                  {"createdAt", instantText(j.createdAt)}};
    if (!j.orderId.isEmpty()) {
        o.insert("orderId", j.orderId);
        // The live order's number comes first. The job's own number is the fallback for jobs whose
        // order is not in orders; with neither, the key is left out.
        const auto order = orders.constFind(j.orderId);
        if (order != orders.cend())
            o.insert("orderNumber", order->number);
        else if (j.orderNumber)
            o.insert("orderNumber", *j.orderNumber);
    }
    if (j.training) o.insert("orderTraining", true);
    if (!j.reason.isEmpty()) o.insert("reason", j.reason);
    // A recorded error wins over the derived one. A PENDING job without an error shows the agent
    // as offline while its printer is unreachable, and the message goes away by itself once the
    // agent is back, since it is not stored.
    if (!j.lastError.isEmpty())
        o.insert("lastError", j.lastError);
    else if (j.status == u"PENDING" && !reachable)
        o.insert("lastError", QString::fromUtf8(kAgentOffline));
    // There is no stored print time, so one is derived: a job created at 12:00:00 reads as printed
    // at 12:00:04.
    if (j.status == u"SUCCEEDED") o.insert("printedAt", instantText(j.createdAt.addSecs(4)));
    return o;
}

QJsonObject Network::printerJson(const PrinterRec &p) const {
    QJsonObject o{{"id", p.id},
                  {"restaurantId", p.restaurantId},
                  {"name", p.name},
                  {"purpose", p.purpose},
                  {"connection", p.connection},
                  {"address", p.address},
                  {"paperWidth", p.paperWidth},
                  {"copies", p.copies},
                  {"active", p.active},
                  {"version", p.version}};
    // what the printer says reaches the server only through its agent
    const bool reachable = agentOnline(p);
    // The stored status is hidden, not overwritten. A printer out of paper reads OFFLINE while its
    // agent is silent and PAPER_OUT again when the agent returns.
    o.insert("status", reachable ? p.status : QStringLiteral("OFFLINE"));
    const QString detail = reachable ? p.statusDetail : QString::fromUtf8(kAgentOffline);
    if (!detail.isEmpty()) o.insert("statusDetail", detail);
    if (!p.agentDeviceId.isEmpty()) o.insert("agentDeviceId", p.agentDeviceId);
    return o;
}

Reply Network::printQueue(Call &c) {
    // A comma-separated list, as in PENDING,FAILED. Skipping empty parts makes an absent filter an
    // empty list, which means every status; otherwise it would hold one empty string and match no
    // job.
    const QStringList statuses = c.queryValue("status").split(u',', Qt::SkipEmptyParts);
    QJsonArray items;
    // Last added first. This is the order of appending, not of createdAt, and the two differ for
    // the seeded jobs.
    for (qsizetype i = printJobs.size() - 1; i >= 0; --i) {
        const PrintJobRec &j = printJobs[i];
        // A job does not know its branch, so the branch is found through its printer. A job whose
        // printer is gone shows up in no branch's queue.
        bool here = false;
        for (const PrinterRec &p : printers)
            if (p.id == j.printerId && p.restaurantId == branchOf(c)) here = true;
        if (here && (statuses.isEmpty() || statuses.contains(j.status))) items.append(printJobJson(j));
    }
    return ok(QJsonObject{{"items", items}});
}

Reply Network::printJob(Call &c) {
    for (const PrintJobRec &j : printJobs)
        if (j.id == c.arg(0)) {
            QJsonObject o = printJobJson(j);
            // The text and the history are added for a single job and are not part of the queue's
            // rows.
            o.insert("payload", j.lines.join(u'\n'));
            o.insert("events", j.events);
            return ok(o);
        }
    return notFound(QStringLiteral("задание печати"));
}

Reply Network::printJobStep(Call &c) {
    for (qsizetype i = 0; i < printJobs.size(); ++i) {
        if (printJobs[i].id != c.arg(0)) continue;
        const QString step = c.segments.value(2);
        const QString now = instantText(QDateTime::currentDateTimeUtc());
        // Handled before the checks on finished jobs, because a job that is SUCCEEDED or CANCELLED
        // may still be reprinted. The original stays as it was, and the reprint becomes a job of
        // its own.
        if (step == u"reprint") {
            if (c.text("reason").trimmed().isEmpty()) return invalidField("reason", "isNotEmpty", "Укажите причину");
            // Copied by value so that the printer, order, document and lines carry over. What
            // belongs to the new run, such as its id, status, attempts and history, is set afresh
            // below.
            PrintJobRec copy = printJobs[i];
            copy.id = newId("pj");
            copy.status = QStringLiteral("PENDING");
            copy.attempts = 0;
            copy.source = QStringLiteral("REPRINT");
            copy.reason = c.text("reason").trimmed();
            // Counted from the job being copied: reprinting the original gives 1, reprinting that
            // reprint gives 2.
            copy.reprintNo = printJobs[i].reprintNo + 1;
            copy.createdAt = QDateTime::currentDateTimeUtc();
            copy.events = QJsonArray{QJsonObject{{"toStatus", "PENDING"}, {"attempt", 0}, {"occurredAt", now}}};
            // Appending may move the list's storage, so the answer is built from copy, and no
            // reference into printJobs is held across this line.
            printJobs.append(copy);
            return ok(printJobJson(copy));
        }
        PrintJobRec &job = printJobs[i];
        // Past this point the job is PENDING, CLAIMED or FAILED. Of these, retry accepts FAILED
        // alone, and cancel refuses CLAIMED because the agent already has the job.
        if (job.status == u"SUCCEEDED" || job.status == u"CANCELLED")
            return failure(409, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Задание уже завершено"));
        if (step == u"retry" && job.status != u"FAILED")
            return failure(409, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Задание ещё не завершилось ошибкой"));
        if (step == u"cancel" && job.status == u"CLAIMED")
            return failure(409, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Задание уже печатается"));
        job.status = step == u"cancel" ? QStringLiteral("CANCELLED") : QStringLiteral("PENDING");
        if (step == u"cancel") job.reason = c.text("reason");
        // Must come before the reset below: the event of a retry then keeps the count of the run
        // that failed, for example 5, while the job itself starts again from 0.
        job.events.append(QJsonObject{{"toStatus", job.status}, {"attempt", job.attempts}, {"occurredAt", now}});
        // a retry is a fresh run: its attempts count from the start again
        if (step == u"retry") {
            job.lastError.clear();
            job.attempts = 0;
        }
        return ok(printJobJson(job));
    }
    return notFound(QStringLiteral("задание печати"));
}

Reply Network::printAgents(Call &c) {
    QJsonArray items;
    for (const Device &d : devices)
        if (d.kind == u"PRINT_AGENT" && d.restaurantId == branchOf(c)) {
            // An agent that has not reported yet has no look, so it gets the default one, and its
            // invalid lastSeenAt is left out of the answer.
            const PrintAgentLook look = printAgentLooks.value(d.id);
            QJsonObject o{{"id", d.id},
                          {"name", d.name},
                          {"active", look.active},
                          {"paired", !d.token.isEmpty()},
                          {"online", look.online}};
            if (look.lastSeenAt.isValid()) o.insert("lastSeenAt", instantText(look.lastSeenAt));
            items.append(o);
        }
    return ok(QJsonObject{{"items", items}});
}

Reply Network::printerList(Call &c) {
    QJsonArray items;
    // Printers that are switched off are listed too, with active false; queuePrint is what passes
    // them over.
    for (const PrinterRec &p : printers)
        if (p.restaurantId == branchOf(c)) items.append(printerJson(p));
    return ok(QJsonObject{{"items", items}});
}

Reply Network::createPrinter(Call &c) {
    if (!branch(c.text("restaurantId"))) return invalidField("restaurantId", "isIn", "Нет такого филиала");
    if (c.text("name").trimmed().isEmpty()) return invalidField("name", "isNotEmpty", "Назовите принтер");
    PrinterRec p;
    p.id = newId("pr");
    p.restaurantId = c.text("restaurantId");
    p.name = c.text("name").trimmed();
    // RECEIPT stands in for a missing purpose. A missing connection, paper width or copy count
    // keeps the default of PrinterRec instead.
    p.purpose = c.text("purpose").isEmpty() ? QStringLiteral("RECEIPT") : c.text("purpose");
    if (!c.text("connection").isEmpty()) p.connection = c.text("connection");
    p.address = c.text("address");
    // A JSON number is required: the string "48" is ignored and the default stays.
    if (c.body.value(u"paperWidth").isDouble()) p.paperWidth = c.body.value(u"paperWidth").toInt();
    if (c.body.value(u"copies").isDouble()) p.copies = c.body.value(u"copies").toInt();
    p.agentDeviceId = c.text("agentDeviceId");
    printers.append(p);
    return Reply{201, printerJson(p)};
}

Reply Network::updatePrinter(Call &c) {
    for (PrinterRec &p : printers) {
        if (p.id != c.arg(0)) continue;
        // The check applies when the caller sent a version. With the printer at 3, an edit based
        // on 3 passes and makes it 4; a second edit still based on 3 gets 409 and changes nothing.
        if (c.ifMatch && *c.ifMatch != p.version)
            return failure(409, QStringLiteral("VERSION_CONFLICT"), QStringLiteral("Принтер изменён в другом месте"));
        // A partial update: a key absent from the body leaves its field alone.
        if (c.body.contains(u"name")) p.name = c.text("name").trimmed();
        if (c.body.contains(u"purpose")) p.purpose = c.text("purpose");
        if (c.body.contains(u"address")) p.address = c.text("address");
        if (c.body.contains(u"connection")) p.connection = c.text("connection");
        if (c.body.value(u"paperWidth").isDouble()) p.paperWidth = c.body.value(u"paperWidth").toInt();
        if (c.body.value(u"copies").isDouble()) p.copies = c.body.value(u"copies").toInt();
        if (c.body.value(u"active").isBool()) p.active = c.body.value(u"active").toBool();
        // An empty string is a real value here: it takes the printer off its agent, after which it
        // reads OFFLINE.
        if (c.body.contains(u"agentDeviceId")) p.agentDeviceId = c.text("agentDeviceId");
        // Raised on each accepted update, even one that changed no field, so the version an
        // earlier reader holds goes stale.
        ++p.version;
        return ok(printerJson(p));
    }
    return notFound(QStringLiteral("принтер"));
}


// ---- the demo's printing ----

// The first branch gets a printer for each connection (one of them switched off and one out of
// paper), agents on line, silent and waiting for their code, and jobs in every state, so the
// queue and the printers page show all they can before any order is sent.
void Network::seedPrinting() {
    // first() needs a branch to exist, so the branches have to be seeded before this runs. The
    // kitchen printer linked below is expected in printers already as well.
    const QString branchId = branches.first().id;
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const Device online{newId("dev"), newId("agent-token"), QStringLiteral("Касса-ПК у входа"), QStringLiteral("PRINT_AGENT"), branchId};
    const Device silent{newId("dev"), newId("agent-token"), QStringLiteral("Ноутбук на кухне"), QStringLiteral("PRINT_AGENT"), branchId};
    // The empty token is what marks this agent as not yet paired. It gets no look below either, so
    // printAgents shows it without a last-seen time.
    const Device waiting{newId("dev"), QString(), QStringLiteral("Агент печати"), QStringLiteral("PRINT_AGENT"), branchId};
    devices.append({online, silent, waiting});
    printAgentLooks.insert(online.id, PrintAgentLook{true, true, now.addSecs(-20)});
    printAgentLooks.insert(silent.id, PrintAgentLook{true, false, now.addSecs(-3 * 3600)});
    agentCodes.insert(QStringLiteral("48291736"), waiting.id);

    // Puts the existing kitchen printer on the agent that is online, so its own status is shown
    // rather than OFFLINE.
    for (PrinterRec &p : printers)
        if (p.id == u"pr-abay-kitchen") p.agentDeviceId = online.id;
    PrinterRec receipt{QStringLiteral("pr-abay-receipt"), branchId, QStringLiteral("Касса"), QStringLiteral("RECEIPT"),
                       QStringLiteral("USB"), QStringLiteral("\\\\KASSA\\XP-H200N"), 48, 1, online.id, true, 3};
    // Visible because the receipt printer hangs on the online agent; on the silent one,
    // printerJson would cover it with OFFLINE.
    receipt.status = QStringLiteral("PAPER_OUT");
    receipt.statusDetail = QStringLiteral("PAPER_OUT: paper roll is empty");
    // No agent and not active: it reads OFFLINE and gets no jobs from queuePrint, though KITCHEN
    // is its purpose.
    PrinterRec bar{QStringLiteral("pr-abay-bar"), branchId, QStringLiteral("Бар"), QStringLiteral("KITCHEN"),
                   QStringLiteral("FILE"), QStringLiteral("C:\\Kaldro\\prints"), 42, 2, QString(), false, 1};
    printers.append({receipt, bar});

    struct Seed {
        const char *printer;
        qint64 orderNumber;
        const char *document;
        const char *status;
        // Drives the history as well: the loop below writes events for each attempt, so the count
        // and the events agree.
        qint64 attempts;
        const char *error;
        qint64 reprintNo;
        const char *reason;
        int minutesAgo;
    };
    const Seed seeds[] = {
        {"pr-abay-kitchen", 101, "KITCHEN", "SUCCEEDED", 1, "", 0, "", 42},
        {"pr-abay-kitchen", 101, "KITCHEN", "SUCCEEDED", 1, "", 1, "Гость попросил копию", 38},
        {"pr-abay-receipt", 102, "RECEIPT", "FAILED", 5, "PAPER_OUT: paper roll is empty", 0, "", 25},
        {"pr-abay-kitchen", 103, "KITCHEN", "CLAIMED", 1, "", 0, "", 6},
        {"pr-abay-receipt", 103, "RECEIPT", "PENDING", 2, "ETIMEDOUT: connect 192.168.1.60:9100", 0, "", 5},
        {"pr-abay-kitchen", 104, "KITCHEN_CANCEL", "PENDING", 0, "", 0, "", 3},
        {"pr-abay-kitchen", 99, "KITCHEN", "CANCELLED", 0, "", 0, "Заказ отменён гостем", 80},
        {"pr-abay-kitchen", 98, "KITCHEN_REMAKE", "FAILED", 5, "COVER_OPEN: крышка принтера открыта", 0, "", 55},
    };
    for (const Seed &seed : seeds) {
        PrintJobRec job;
        job.id = newId("pj");
        job.printerId = QLatin1StringView(seed.printer);
        job.orderId = QStringLiteral("demo-order-") + QString::number(seed.orderNumber);
        // Kept on the job because the made-up order id need not match a record in orders;
        // printJobJson falls back to this number.
        job.orderNumber = seed.orderNumber;
        job.document = QLatin1StringView(seed.document);
        job.status = QLatin1StringView(seed.status);
        job.attempts = seed.attempts;
        // Errors and reasons may hold Cyrillic and are read as UTF-8, while the printer ids,
        // documents and statuses above are plain ASCII.
        job.lastError = QString::fromUtf8(seed.error);
        job.reprintNo = seed.reprintNo;
        job.reason = QString::fromUtf8(seed.reason);
        if (seed.reprintNo > 0) job.source = QStringLiteral("REPRINT");
        job.createdAt = now.addSecs(-60 * seed.minutesAgo);
        job.lines = QStringList{QStringLiteral("ЗАКАЗ №") + QString::number(seed.orderNumber),
                                QStringLiteral("--------------------------------"),
                                QStringLiteral("1 x Капучино 300 мл"), QStringLiteral("1 x Круассан")};
        job.events.append(QJsonObject{{"toStatus", "PENDING"}, {"attempt", 0}, {"occurredAt", instantText(job.createdAt)}});
        // Replays the attempts ten seconds apart. The receipt job that failed after 5 gets a claim
        // at 10, 20, 30, 40 and 50 seconds; the first four fall back to PENDING with the error and
        // the fifth ends in FAILED, which makes 11 events with the opening one.
        for (qint64 attempt = 1; attempt <= job.attempts; ++attempt) {
            const QString at = instantText(job.createdAt.addSecs(attempt * 10));
            const bool last = attempt == job.attempts;
            // The last try of a CLAIMED job is still running, so it gets no outcome. For a PENDING
            // job with an error the last try did fail, and it returns the job to the queue.
            const bool failedTry = !job.lastError.isEmpty() && (!last || job.status != u"CLAIMED");
            job.events.append(QJsonObject{{"toStatus", "CLAIMED"}, {"attempt", attempt}, {"occurredAt", at}});
            if (last && job.status == u"SUCCEEDED")
                job.events.append(QJsonObject{{"toStatus", "SUCCEEDED"}, {"attempt", attempt}, {"occurredAt", at}});
            else if (failedTry)
                job.events.append(QJsonObject{{"toStatus", last ? job.status : QStringLiteral("PENDING")},
                                              {"attempt", attempt},
                                              {"detail", job.lastError},
                                              {"occurredAt", at}});
        }
        // The cancelled seed has no attempts, so the loop adds nothing and its history is just
        // PENDING followed by CANCELLED.
        if (job.status == u"CANCELLED")
            job.events.append(QJsonObject{{"toStatus", "CANCELLED"}, {"attempt", 0}, {"occurredAt", instantText(job.createdAt)}});
        printJobs.append(job);
    }
}

}  // namespace tolvu::standin
