#pragma once
// The till's only printer: documents that the server hands back as text lines (no printer for
// them, or a till report or cash slip it did not print) are kept here and shown on screen
// through a hook that the root view installs.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvu {

// A text-line document. Its lines are shown as the server sent them, never laid out again.
struct PrintDocument {
    QString document;  // "kitchen", "receipt", "till-report" or "cash-slip"
    QStringList lines;

    // The lines, a line feed between each two.
    QString text() const { return lines.join(QLatin1Char('\n')); }
};

// The outcome a print operation gives the screen; a print that fails throws instead.
struct PrintResult {
    bool ok = false;
    QString message;  // for an information note; may be empty
};

class PreviewPrinter {
public:
    using Hook = std::function<void(const PrintDocument &)>;

    // Keeps the document, hands it to the hook when there is one (which does not wait for the
    // preview to close), and always succeeds with an empty message.
    PrintResult print(const PrintDocument &document);

    // Every document given, in order. Nothing removes them: one per preview for the life of
    // the process is little.
    const QList<PrintDocument> &documents() const { return documents_; }

    const Hook &onPrint() const { return onPrint_; }
    void setPreview(Hook hook) { onPrint_ = std::move(hook); }

private:
    QList<PrintDocument> documents_;
    Hook onPrint_;
};

}  // namespace tolvu
