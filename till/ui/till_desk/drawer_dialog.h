#pragma once
// Opening the cash drawer without a sale: a reason code or the cashier's own words, sent as one
// money operation under the dialog's attempt; the administrator sees who opened it and why.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace kaldro {
class KaldroButton;
class KaldroRoute;
}  // namespace kaldro

namespace tolvu {

class DialogField;
class MoneyAttempt;
class PosController;
class TillChip;

class DrawerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 560;
    static constexpr int kDetailsMax = 200;

    // The printers the server told to open their drawer; nothing when closed without opening.
    static QCoro::Task<std::optional<QStringList>> show(QWidget *screen, PosController *controller);

    DrawerDialog(kaldro::KaldroRoute *route, PosController *controller);

    // The code sent (none with own words) and the trimmed details; nothing while not ready.
    std::optional<std::pair<std::optional<QString>, QString>> readyReason() const;
    // The attempt its opening goes under.
    QString attemptId() const;
    void choose(const QString &code);
    QCoro::Task<void> open();

private:
    void sync();
    bool ownWords() const;
    // What the opening is: its session and reason.
    QStringList identity() const;
    bool shown() const;

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    std::optional<QString> code_;
    std::shared_ptr<MoneyAttempt> attempt_;
    bool opening_ = false;
    QList<TillChip *> reasons_;
    DialogField *details_ = nullptr;
    kaldro::KaldroButton *open_ = nullptr;
};

}  // namespace tolvu
