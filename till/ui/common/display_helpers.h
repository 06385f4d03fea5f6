#pragma once
// Small display helpers of the till's screens: the clock and day texts, amounts grouped while
// they are typed or kept on one line, texts measured and broken at their " · " separators, and the few text
// controls built on them. No business logic: their worth is in their formats.

#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include <QLineEdit>

namespace kaldro {
class KaldroButton;
class KaldroLanguage;
}

namespace tolvu {

class Clock;
class Strings;

// Every "now" and "today" of the till's screens.
QDateTime tillClock();
// Tests put a clock of their own in place; nullptr restores the system's.
void setTillClock(const Clock *clock);

// "07:05": the hour and minute of the time as passed in.
QString hhmm(const QDateTime &time);
// `todayLower`, `tomorrowLower`, else "09.03". Counted in calendar days, so a day that is
// 23 or 25 hours long (a clock change) still gives the right word.
QString dayLabel(const QDateTime &time, const Strings &strings);
// dayMonth of a calendar day or instant in ISO form, as written; any other text unchanged.
QString dayText(const QString &text, const Strings &strings);

// noBreak: every plain space of the text made a no-break space, for amounts that must not wrap.
QString noBreak(QString text);

// The integer digits grouped by three with plain spaces; blanks typed or pasted in are
// dropped first. Anything but digits with at most one "." or "," comes back as it came.
QString groupAmount(const QString &text);

struct AmountEdit {
    QString text;
    int caret = 0;
    bool operator==(const AmountEdit &) const = default;
};
// The grouped text, with the caret after the same digit (or separator) as before.
AmountEdit groupAmountEdit(const QString &text, int caret);

// The amount fields of the money dialogs: regroups on every edit, paste and setText.
class AmountController : public QObject {
    Q_OBJECT
public:
    explicit AmountController(QLineEdit *field);
    QLineEdit *field() const { return field_; }

private:
    void regroup();
    QPointer<QLineEdit> field_;
    bool busy_ = false;
};

// One line, left to right, at the text scale; the package's base style when none is given.
double textWidth(const QWidget *context, const QString &text, std::optional<kaldro::TextStyle> style = std::nullopt);
// Every line wider than width (or width NaN) broken at its " · " separators.
QString dotLines(const QWidget *context, const QString &text, std::optional<kaldro::TextStyle> style, double width);
// The subtitles of the refund and order-cancel dialogs.
QString dialogSubtitle(const QWidget *context, const QString &text, double width);

// The body type at a size and weight, in the colour the theme gives (the type's own when none).
kaldro::KaldroText::Style bodyStyle(double size, int weight,
                                    std::function<QColor(const kaldro::ThemeData &)> colour = {});
// A wrapping text that is never read as markup (staff and server texts), with its key if any.
kaldro::KaldroText *plainText(const QString &value, kaldro::KaldroText::Style style, const QString &key = {});
// The theme's muted and problem inks, for the colour of a style.
QColor mutedInk(const kaldro::ThemeData &d);
QColor problemInk(const kaldro::ThemeData &d);

// A text that breaks at its " · " when it does not fit its width.
class DotText : public kaldro::KaldroText {
    Q_OBJECT
public:
    DotText(const QString &text, Style style, QWidget *parent = nullptr);
    void setSourceText(const QString &text);
    QString sourceText() const { return source_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    kaldro::TextStyle currentStyle() const;
    QString source_;
    Style styleOf_;
};

// A status badge without icon whose text breaks at " · " when too wide.
class DotBadge : public kaldro::StatusBadge {
    Q_OBJECT
public:
    static constexpr double kPadding = 20;
    DotBadge(kaldro::KaldroStatus status, const QString &text, QWidget *parent = nullptr);
    void setSourceText(const QString &text);
    QString sourceText() const { return source_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // As wide as the text on one line: breaking is for a width it is not given.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString linesAt(double width) const;
    QString source_;
};

// "Title · Name" on one line, or the two one above the other when that does not fit.
class TitleWithName : public kaldro::KaldroText {
    Q_OBJECT
public:
    TitleWithName(const QString &title, const QString &name, Style style, QWidget *parent = nullptr);
    void setTitleAndName(const QString &title, const QString &name);
    bool stacked() const { return stacked_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString textAt(double width, bool *stacked = nullptr) const;
    QString title_, name_;
    Style styleOf_;
    bool stacked_ = false;
};

// A text from the till table, taken anew whenever the language changes.
// A text of a label or button made once that follows the language from then on.
void sayText(kaldro::KaldroText *label, QString (Strings::*text)() const);
void sayLabel(kaldro::KaldroButton *button, QString (Strings::*text)() const);

class SayText : public kaldro::KaldroText {
    Q_OBJECT
public:
    SayText(std::function<QString(const Strings &)> say, Style style, QWidget *parent = nullptr);
};

// A screen bar's title: scaled down, never up, to fit; aligned to the start.
class BarTitle : public QWidget {
    Q_OBJECT
public:
    explicit BarTitle(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return text_; }
    // The factor the title is drawn at in its current width (at most 1).
    double fitScale() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kaldro::TextStyle style() const;
    QString text_;
};

// A segmented choice of one value that turns vertical, full width, when its segments do not
// fit across. The selected segment shows no check mark.
class FitSegmentedButton : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSegmentPadding = 26;
    static constexpr double kVerticalRadius = 12;

    struct Segment {
        QVariant value = {};
        QString label = {};
        QString key = {};
    };

    FitSegmentedButton(QList<Segment> segments, QVariantList selected,
                       std::function<void(const QVariantList &)> onChanged, QWidget *parent = nullptr);
    void setSelected(QVariantList selected);
    QVariantList selected() const { return selected_; }

    static bool fitsAcross(double widestLabel, int count, double width) {
        return !((widestLabel + kSegmentPadding) * count > width);
    }
    double widestLabel() const;
    bool isVertical() const { return vertical_; }
    QList<kaldro::KaldroPressable *> buttons() const { return buttons_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double segmentHeight() const;
    void arrange();

    QList<Segment> segments_;
    QVariantList selected_;
    std::function<void(const QVariantList &)> onChanged_;
    QList<kaldro::KaldroPressable *> buttons_;
    bool vertical_ = false;
};

// Makes a screen load its server data again when the interface language changes, while the
// screen is shown; a screen closed or hidden meanwhile reloads nothing. Owned by the screen,
// so it stops listening when the screen goes.
class ReloadOnLanguage : public QObject {
    Q_OBJECT
public:
    ReloadOnLanguage(QWidget *host, kaldro::KaldroLanguage *language, std::function<void()> reloadForLanguage);

private:
    QPointer<QWidget> host_;
    std::function<void()> reload_;
};

}  // namespace tolvu
