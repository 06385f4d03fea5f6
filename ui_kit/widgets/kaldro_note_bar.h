#pragma once
// The transient note at the foot of a window: one at a time, each new note hiding the one
// showing. A note goes after its display time unless it is persistent; a persistent note stays
// until its action is pressed or another note takes its place. It stands over dialogs and
// sheets, so a failure inside one is read where it happened.

#include "ui_kit/widgets/kaldro_pressable.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kaldro {

class KaldroText;

enum class KaldroNoteLook { plain, error };

struct KaldroNoteAction {
    QString label;
    QString key;
    std::function<void()> onPressed;
};

struct KaldroNoteFields {
    static constexpr int kDefaultMs = 4000;

    QString text{};
    QString key{};  // of the note's text, when it has one of its own
    KaldroNoteLook look = KaldroNoteLook::plain;
    std::optional<KaldroNoteAction> action{};
    int durationMs = kDefaultMs;
    bool persistent = false;
    // The field the note is about: the note goes once it is edited, hidden or gone.
    QPointer<QWidget> about{};
};

class KaldroNoteBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 16;
    static constexpr int kMaxWidth = 600;
    static constexpr int kLeastWidth = 280;  // beside controls it keeps clear of, else above them
    static constexpr double kRadius = 14;

    // Notes never cover the control: they stand beside it where there is room, else above it.
    static void keepClear(QWidget *control);

    // The bar of the widget's window, made on first use; null without a widget.
    static KaldroNoteBar *of(const QWidget *anyWidget);

    // Hides the note showing, then shows this one.
    void showNote(KaldroNoteFields fields);
    void hideNote();

    bool isShowing() const { return showing_.has_value(); }
    // The note showing; nothing when none is.
    const std::optional<KaldroNoteFields> &note() const { return showing_; }
    // Runs out the note's display time (for a persistent note it never does).
    const QTimer &timer() const { return timer_; }

Q_SIGNALS:
    void noteChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit KaldroNoteBar(QWidget *window);
    void place();
    void pressAction();
    void watchAbout(bool on);

    QPointer<QWidget> window_;
    std::optional<KaldroNoteFields> showing_;
    KaldroText *text_;
    KaldroPressable *action_;
    KaldroText *actionText_;
    QTimer timer_;
    QMetaObject::Connection edited_;
    QMetaObject::Connection gone_;
};

}  // namespace kaldro
