#pragma once
// The rules of the printers page that hold without a screen: how a pairing code is written,
// which address each kind of printer connection takes, and the printer form with the field
// map it sends.

#include "till/printing/print_models.h"
#include "till/state/print_area.h"

#include <QString>

#include <optional>

namespace tolvu {

class Strings;

// The code as "first four-rest"; a code of four characters or fewer is written whole.
QString pairingCodeText(const QString &code);

// Device and folder paths longer than this are refused (the agent's file system limit).
inline constexpr int kPrinterPathMax = 260;

// The address, trimmed, for the connection: "NETWORK" a host name or IPv4 address and a port
// of 1 to 65535, "USB" a device that stays under /dev/ once normalised or a Windows share, any
// other a folder path; a device or folder path holds no control character and is at most
// kPrinterPathMax long, and a share or folder path has no ".." segment.
bool printerAddressValid(const QString &connection, const QString &address);
// A device path normalised ("/dev/usb/./lp0" → "/dev/usb/lp0"); empty for /dev itself.
QString printerDevicePath(const QString &path);

// The printer dialog's fields, set once from the printer it opens with.
struct PrinterForm {
    QString name;
    QString address;
    QString purpose = QStringLiteral("KITCHEN");
    QString connection = QStringLiteral("NETWORK");
    qint64 paperWidth = 48;
    qint64 copies = 1;
    std::optional<QString> agentDeviceId;
    bool active = true;
    bool changing = false;  // opened with a printer

    static PrinterForm of(const std::optional<PrinterInfo> &printer, const Strings &texts);
    bool valid() const;
    // The address as sent: trimmed, a device path normalised.
    QString sentAddress() const;
    // The fields in the order they are sent: the agent always when changing (null for any agent),
    // only when chosen when creating; "active" only when changing.
    PrintArea::PrinterFields result() const;
};

}  // namespace tolvu
