#pragma once
// The day and time of a preorder: today, tomorrow or a later day up to the branch's limit, and
// an HH:MM time typed through a mask that says what is wrong while it is typed and refuses a
// time already gone. Opened by the cart's timing and by the order card's reschedule.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace kaldro {
class KaldroButton;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class DialogField;
class FitSegmentedButton;

struct HhMm {
    int hour = 0;
    int minute = 0;
    bool operator==(const HhMm &) const = default;
};

// "HH:MM" exactly (blanks around allowed), hours to 23 and minutes to 59; else nothing.
std::optional<HhMm> parseHhMm(const QString &text);

enum class TimeMaskProblem { hours, minutes };
// What is already wrong with a time being typed: the first two digits above 23, else a third
// digit above 5. Partial input that can still become a time has no problem.
std::optional<TimeMaskProblem> timeMaskProblem(const QString &text);

// The field's text after one edit: at most four digits, a colon after the second (added while
// typing, not while deleting).
QString formatHhMm(const QString &oldText, const QString &newText);

// Keeps a line edit's text in the mask on every edit the cashier makes, caret at the end.
class HhMmFormatter : public QObject {
    Q_OBJECT
public:
    explicit HhMmFormatter(QLineEdit *field);

private:
    void edited(const QString &text);
    QPointer<QLineEdit> field_;
    QString last_;
};

// The local midnight that starts the day holding the time.
QDateTime preorderDayOf(const QDateTime &time);
// The time as the till's clock reads it: in the clock's own zone.
QDateTime onTillClock(const QDateTime &time);

class PreorderTimeDialog : public QWidget {
    Q_OBJECT
public:
    enum class Segment { today, tomorrow, otherDay };

    // The local date and time chosen, or nothing when closed without one.
    static QCoro::Task<std::optional<QDateTime>> show(QWidget *screen, std::optional<QDateTime> initial, int maxDays,
                                                      bool large);

    PreorderTimeDialog(kaldro::KaldroRoute *route, std::optional<QDateTime> initial, int maxDays, bool large,
                       QWidget *parent = nullptr);

    QDate today() const { return today_; }
    QDate day() const { return day_; }
    QDate lastDay() const { return today_.addDays(maxDays_); }
    Segment segment() const;
    // The time read on the chosen day, when the field holds a whole time.
    std::optional<QDateTime> at() const;
    // The text of what is wrong, when something is.
    std::optional<QString> problem() const;
    bool ready() const { return at() && !problem(); }
    // Picks the day as the date picker would.
    void setDay(QDate day);

private:
    void choose(Segment segment);
    void sync();
    void confirm();
    QCoro::Task<void> pickDate();

    QPointer<kaldro::KaldroRoute> route_;
    int maxDays_;
    bool large_;
    QTimeZone zone_;
    QDate today_;
    QDate day_;
    QWidget *segmentHost_;
    FitSegmentedButton *segments_ = nullptr;
    QString otherLabel_;
    kaldro::KaldroButton *changeDay_;
    DialogField *time_;
    kaldro::KaldroText *problem_;
    kaldro::KaldroButton *set_;
};

// The calendar over the allowed days: the day picked, or nothing.
QCoro::Task<std::optional<QDate>> pickPreorderDate(QWidget *screen, QDate first, QDate last, QDate initial);

}  // namespace tolvu
