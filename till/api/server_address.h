#pragma once
// Where the till connects: the base address of the REST interface made from what a person typed
// (or what the server reported for a branch edge), and which hosts count as inside the branch.

#include <QString>
#include <QStringView>

namespace tolvu {

class Strings;

// The base address: a scheme put in front when none was typed (http for a host inside the
// branch, with port 3000; https otherwise), "/api/v1" when no path was typed. Throws a
// FormatError whose message is a text for the cashier (enterAddress, badAddress, httpOnlyLocal).
QString normalizeServerUrl(QStringView text);
QString normalizeServerUrl(QStringView text, const Strings &strings);

// True for this computer and the branch's LAN: loopback, single-label and .local/.lan/.home.arpa/
// .internal names, private and link-local IPv4 ranges, carrier-grade NAT, and IPv6 loopback,
// unique-local and link-local addresses.
bool isLocalHost(QStringView host);

// Both addresses reach the same server: scheme, host and port agree (the path may differ).
bool sameOrigin(QStringView a, QStringView b);

}  // namespace tolvu
