#pragma once
// The least the controller needs of its neighbours that are not built yet: the role names of a
// signed-in user and the in-app printer. Each is replaced by its own module when that lands.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvu {

// A role of the signed-in user as "/me" names it.
struct KaldroRoleName {
    QString code;
    QString name;
    std::optional<QString> nameKk;
    bool renamed = false;

    // The assignments of "roleAssignments" that are not revoked and whose role has a text code and
    // name, the first per code, in the answer's order. A missing or malformed list gives none.
    static QList<KaldroRoleName> fromMe(const QJsonObject &me);
    // What tells two role lists apart.
    QString key() const;
};

// A document to print or show: its kind ("kitchen", "receipt", "till-report", "cash-slip") and lines.
struct PrintDocument {
    QString document;
    QStringList lines;
};

struct PrintResult {
    bool ok = false;
    QString message;
};

// The printer inside the till: keeps every document it is given and shows it through the hook.
class PreviewPrinter {
public:
    PrintResult print(const PrintDocument &document);

    const QList<PrintDocument> &documents() const { return documents_; }
    void setPreview(std::function<void(const PrintDocument &)> hook) { preview_ = std::move(hook); }

private:
    QList<PrintDocument> documents_;
    std::function<void(const PrintDocument &)> preview_;
};

}  // namespace tolvu
