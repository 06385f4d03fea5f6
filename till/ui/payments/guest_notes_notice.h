#pragma once
// What the network knows of the order's guest, in the cart: how often the guest did not pick an
// order up, the complaints, and the first two staff notes; all notes, and a new one, in the
// notes dialog. The controller loads one answer per guest and keeps it; the notice shows the
// last answer it received and takes no room until there is one with notes.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kaldro {
class KaldroButton;
class KaldroNotice;
class KaldroRoute;
}  // namespace kaldro

namespace tolvu {

class DialogField;
class PosController;
class Strings;

class GuestNotesNotice : public QWidget {
    Q_OBJECT
public:
    GuestNotesNotice(PosController *controller, QString customerId, QWidget *parent = nullptr);

    // The notice's title, text and whether it speaks of a problem, for an answer of the server.
    static QString title(const QJsonObject &answer, const Strings &texts);
    static std::optional<QString> text(const QJsonObject &answer);
    static bool problem(const QJsonObject &answer);
    // day.month.year of the instant in local time ("05.03.2026"); empty when it is none.
    static QString noteDate(const QString &createdAt);

    std::optional<QJsonObject> answer() const { return answer_; }
    // Asks the controller for the guest's answer (kept there, so rebuilds do not reload).
    void sync();
    QCoro::Task<void> openNotes();

    // As tall as the notice's lines at the width it has.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> load();
    void showAnswer(const QJsonObject &answer);

    QPointer<PosController> controller_;
    QString customerId_;
    std::optional<QJsonObject> answer_;
    quint64 asks_ = 0;
    kaldro::KaldroNotice *notice_ = nullptr;
    bool noticeProblem_ = false;
};

// Every entry of the guest's notes and a new note of at most 1,000 characters.
class GuestNotesDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoteMax = 1000;
    static QCoro::Task<void> show(QWidget *screen, PosController *controller, QString customerId, QJsonArray notes);

    GuestNotesDialog(kaldro::KaldroRoute *route, PosController *controller, QString customerId,
                     const QJsonArray &notes);

    QCoro::Task<void> add();

private:
    void sync();
    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    QString customerId_;
    DialogField *note_;
    kaldro::KaldroButton *add_;
    bool adding_ = false;
};

}  // namespace tolvu
