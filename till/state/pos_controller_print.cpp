// Till reports and cash slips come back either as sent to printers or as lines to show here.

#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"

namespace tolvu {

QCoro::Task<PrintResult> PosController::printOrPreview(QString path, JsonBody body, QString document) {
    const QJsonObject answer = json::answerObject(co_await api_->post(path, body), "print answer");
    if (json::flag(answer, "printed")) {
        const QString printers = json::texts(answer, "printers").join(QStringLiteral(", "));
        const Strings &texts = strings();
        const PrintResult sent{true, document == u"cash-slip" ? texts.slipSent(printers) : texts.reportSent(printers)};
        co_return sent;
    }
    const PrintDocument lines{document, json::texts(answer, "lines")};
    co_return print_->printHere(lines);
}

}  // namespace tolvu
