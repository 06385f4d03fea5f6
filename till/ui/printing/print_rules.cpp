/*
 * Decides whether the printer form may be sent and turns it into the ordered fields to send.
 * PrinterForm::of() fills the form, valid() tests it through printerAddressValid(), and result()
 * builds the fields. The USB test judges the cleaned device path and sentAddress() sends that same
 * path, so both have to go on using printerDevicePath().
 */
#include "till/ui/printing/print_rules.h"

#include "till/i18n/strings.h"

#include <QDir>
#include <QRegularExpression>

namespace tolvu {

QString pairingCodeText(const QString &code) {
    // "ABCD1234" becomes "ABCD-1234"; returning early keeps "ABCD" from ending in a bare hyphen.
    if (code.size() <= 4) return code;
    return code.left(4) + QLatin1Char('-') + code.mid(4);
}

namespace {

// Whole-text matches: an address with anything before or after the pattern is refused.
const QRegularExpression &networkAddress() {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("([A-Za-z0-9.-]{1,253}):([0-9]{2,5})")));
    return rule;
}

const QRegularExpression &usbAddress() {
    // Either a path under /dev/ or two backslashes, a host, one backslash and a single share name;
    // a further backslash is refused.
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((/dev/[A-Za-z0-9/_.-]+|\\\\[^\\\s]+\\[^\\]+))")));
    return rule;
}

bool holdsControl(const QString &text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

// A host as name services take it: a dotted IPv4 address, or labels of letters, digits and
// inner hyphens, each 1 to 63 long.
bool usualHost(const QString &host) {
    // The limit of 63 is 1 + 61 + 1. The group is optional so that one character is enough, while
    // the empty label in "a..b" fails.
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    const QStringList labels = host.split(u'.');
    bool numeric = true;
    for (const QString &l : labels) {
        if (!label.match(l).hasMatch()) return false;
        numeric = numeric && digits.match(l).hasMatch();
    }
    // One label with a letter or hyphen makes it a name: "192.168.1.x" is accepted here, while
    // "192.168.1" goes on and fails for having three parts.
    if (!numeric) return true;
    // all digits: an IPv4 address or nothing
    if (labels.size() != 4) return false;
    // The length is tested first because toInt() gives 0 for a number too large for an int, which
    // would pass the second test.
    for (const QString &l : labels)
        if (l.size() > 3 || l.toInt() > 255) return false;
    return true;
}

// A path with a ".." segment, by either separator: it could lead the agent out of where it names.
bool climbs(const QString &path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Whole segments are compared, so a name such as "a..b" is not taken for a step up.
    for (const QString &segment : path.split(separators))
        if (segment == u"..") return true;
    return false;
}

}  // namespace

bool printerAddressValid(const QString &connection, const QString &address) {
    const QString trimmed = address.trimmed();
    if (connection == u"NETWORK") {
        const QRegularExpressionMatch m = networkAddress().match(trimmed);
        if (!m.hasMatch()) return false;
        const int port = m.captured(2).toInt();
        // The pattern also lets through ports 00 and 99999 and hosts like "a..b", so both parts
        // are tested again here.
        return port >= 1 && port <= 65535 && usualHost(m.captured(1));
    }
    // a path goes to the agent's file system as it is: nothing it could read as another path
    if (trimmed.isEmpty() || trimmed.size() > kPrinterPathMax || holdsControl(trimmed)) return false;
    if (connection == u"USB") {
        if (!usbAddress().match(trimmed).hasMatch()) return false;
        if (!trimmed.startsWith(u'/')) return !climbs(trimmed);
        // "/dev/../etc/x" fits the pattern but cleans to "/etc/x" and is refused;
        // "/dev/usb/../lp0" cleans to "/dev/lp0" and is accepted.
        return printerDevicePath(trimmed).startsWith(QStringLiteral("/dev/"));
    }
    return !climbs(trimmed);
}

QString printerDevicePath(const QString &path) {
    const QString clean = QDir::cleanPath(path.trimmed());
    return clean == u"/dev" ? QString() : clean;
}

PrinterForm PrinterForm::of(const std::optional<PrinterInfo> &printer, const Strings &texts) {
    PrinterForm form;
    // Without a printer the other fields keep their initial values and changing stays false, which
    // result() uses to tell creating from changing.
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

QString PrinterForm::sentAddress() const {
    const QString trimmed = address.trimmed();
    return connection == u"USB" && trimmed.startsWith(u'/') ? printerDevicePath(trimmed) : trimmed;
}

bool PrinterForm::valid() const { return !name.trimmed().isEmpty() && printerAddressValid(connection, address); }

PrintArea::PrinterFields PrinterForm::result() const {
    PrintArea::PrinterFields fields{
        {QStringLiteral("name"), name.trimmed()},
        {QStringLiteral("purpose"), purpose},
        {QStringLiteral("connection"), connection},
        {QStringLiteral("address"), sentAddress()},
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
