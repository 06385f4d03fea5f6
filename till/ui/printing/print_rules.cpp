#include "till/ui/printing/print_rules.h"

#include "till/i18n/strings.h"

#include <QRegularExpression>

namespace tolvu {

QString pairingCodeText(const QString &code) {
    if (code.size() <= 4) return code;
    return code.left(4) + QLatin1Char('-') + code.mid(4);
}

namespace {

// Whole-text matches: an address with anything before or after the pattern is refused.
const QRegularExpression &networkAddress() {
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9.-]{1,253}:[0-9]{2,5}")));
    return rule;
}

const QRegularExpression &usbAddress() {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((/dev/[A-Za-z0-9/_.-]+|\\\\[^\\\s]+\\[^\\]+))")));
    return rule;
}

bool holdsControl(const QString &text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

}  // namespace

bool printerAddressValid(const QString &connection, const QString &address) {
    const QString trimmed = address.trimmed();
    if (connection == u"NETWORK") return networkAddress().match(trimmed).hasMatch();
    // a path goes to the agent's file system as it is: nothing it could read as another path
    if (trimmed.isEmpty() || trimmed.size() > kPrinterPathMax || holdsControl(trimmed)) return false;
    if (connection == u"USB") return usbAddress().match(trimmed).hasMatch();
    return true;
}

PrinterForm PrinterForm::of(const std::optional<PrinterInfo> &printer, const Strings &texts) {
    PrinterForm form;
    if (!printer) {
        form.name = texts.defaultPrinterName();
        return form;
    }
    form.name = printer->name;
    form.address = printer->address;
    form.purpose = printer->purpose;
    form.connection = printer->connection;
    form.paperWidth = printer->paperWidth;
    form.copies = printer->copies;
    form.agentDeviceId = printer->agentDeviceId;
    form.active = printer->active;
    form.changing = true;
    return form;
}

bool PrinterForm::valid() const { return !name.trimmed().isEmpty() && printerAddressValid(connection, address); }

PrintArea::PrinterFields PrinterForm::result() const {
    PrintArea::PrinterFields fields{
        {QStringLiteral("name"), name.trimmed()},
        {QStringLiteral("purpose"), purpose},
        {QStringLiteral("connection"), connection},
        {QStringLiteral("address"), address.trimmed()},
        {QStringLiteral("paperWidth"), paperWidth},
        {QStringLiteral("copies"), copies},
    };
    if (agentDeviceId)
        fields.append({QStringLiteral("agentDeviceId"), *agentDeviceId});
    else if (changing)
        fields.append({QStringLiteral("agentDeviceId"), QJsonValue(QJsonValue::Null)});
    if (changing) fields.append({QStringLiteral("active"), active});
    return fields;
}

}  // namespace tolvu
