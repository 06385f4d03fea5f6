#pragma once
// The two entry screens of device binding: the branch choice after an administrator has
// signed in on an unbound device, and the notice shown once an administrator has unbound it.
// Both leave the work to their owner's callbacks.

#include "ui_kit/brand/logo/tolvu_logo.h"
#include "ui_kit/connect/sign_in_flow.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kaldro {

class KaldroButton;
class KaldroCallout;
class KaldroEntryField;
class KaldroEntryLayout;
class KaldroEntryProblem;
class KaldroFieldLabel;
class KaldroLanguage;
class KaldroQuietLink;
class KaldroText;

// Binds the device to the branch under the name; an error text, or nothing on success.
using KaldroBindCallback = std::function<QCoro::Task<std::optional<QString>>(QString branchId, QString name)>;

struct KaldroBindPlaceScreenFields {
    TolvuApp app = TolvuApp::pos;
    QString title{};
    QString heading{};
    QString adminName{};
    QList<KaldroBindBranch> branches{};
    QString nameLabel{};
    QString nameHint{};
    KaldroBindCallback onBind{};
    std::function<void()> onOtherPerson{};
    KaldroLanguage *language = nullptr;
};

class KaldroBranchTile;

class KaldroBindPlaceScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 480;

    explicit KaldroBindPlaceScreen(KaldroBindPlaceScreenFields fields, QWidget *parent = nullptr);

    // The example name of a hint: what follows its first ", ", else the whole hint.
    static QString exampleName(const QString &hint);

    // In place: a chosen branch that is still offered stays chosen, the typed name stays.
    void setAdminName(const QString &adminName);
    void setBranches(const QList<KaldroBindBranch> &branches);
    // The owner's texts in a new language; a name still the example becomes the new example.
    void setTexts(const QString &heading, const QString &nameLabel, const QString &nameHint);

    void pick(const QString &id);
    // Rethrows what the owner's callback throws, with busy cleared.
    QCoro::Task<void> bind();

    std::optional<QString> selected() const { return selected_; }
    bool busy() const { return busy_; }
    std::optional<QString> problem() const { return problem_; }
    bool ready() const;
    KaldroEntryField *nameField() const { return name_; }

private:
    void sync();
    void retext();

    QString adminName_;
    QList<KaldroBindBranch> branches_;
    KaldroBindCallback onBind_;
    std::optional<QString> selected_;
    bool busy_ = false;
    std::optional<QString> problem_;

    KaldroEntryLayout *layout_;
    KaldroText *heading_;
    KaldroText *admin_;
    QWidget *form_;
    KaldroFieldLabel *branchLabel_;
    QWidget *tiles_;
    QList<KaldroBranchTile *> tileList_;
    KaldroFieldLabel *nameLabel_;
    KaldroEntryField *name_;
    QWidget *noBranchesBox_;
    KaldroCallout *noBranches_;
    QWidget *problemBox_;
    KaldroEntryProblem *problemView_;
    KaldroButton *bind_;
    KaldroQuietLink *other_;
};

struct KaldroUnboundScreenFields {
    TolvuApp app = TolvuApp::pos;
    QString title{};
    QString heading{};
    std::function<void()> onBindAgain{};
    KaldroLanguage *language = nullptr;
};

class KaldroUnboundScreen : public QWidget {
    Q_OBJECT
public:
    explicit KaldroUnboundScreen(KaldroUnboundScreenFields fields, QWidget *parent = nullptr);
    void setHeading(const QString &heading);

private:
    KaldroText *heading_;
    KaldroText *text_;
    KaldroButton *again_;
};

}  // namespace kaldro
