#pragma once
// What the print queue, the order's print jobs and the printers page share: the status
// colour of a job or printer state, their icons, a list row with an icon, a title and a line
// under it, a switch row, a pick-one drop-down and the selectable monospace text of documents.

#include "till/ui/order_entry/pos_slots.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;

namespace kaldro {
class KaldroText;
}

namespace tolvu {

class PosCore;
class PrintArea;

using Ink = std::function<QColor(const kaldro::KaldroTheme &)>;

// The colour of a job's or printer's state: printed or on line in the brand colour (its dark
// accent in the dark theme), faults in the error colour, cancelled and unknown in the outline
// colour, everything still on its way in the attention colour.
QColor printStatusColor(const kaldro::KaldroTheme &theme, const QString &code);
Ink printStatusInk(const QString &code);

namespace printIcons {
kaldro::KaldroIcon checkCircle();
kaldro::KaldroIcon error();
kaldro::KaldroIcon cloudDone();
kaldro::KaldroIcon link();
}  // namespace printIcons

// A row of a list: a 24 px icon in its colour, a title and an optional line under it.
class PrintRow : public kaldro::KaldroPressable {
    Q_OBJECT
public:
    explicit PrintRow(QWidget *parent = nullptr);
    void setIcon(kaldro::KaldroIcon icon, Ink ink);
    void setTitle(const QString &title);
    // Nothing hides the line; no ink keeps the muted colour.
    void setSubtitle(const std::optional<QString> &subtitle, Ink ink = {});
    // A control at the row's end (the row keeps its tap for the rest).
    void setTrailing(QWidget *trailing);
    QString title() const;
    QString subtitle() const;
    QColor iconColour() const;

protected:
    void paintContent(QPainter &painter) override;

private:
    kaldro::KaldroIcon icon_;
    Ink ink_;
    Ink subtitleInk_;  // before the texts: their style reads it
    kaldro::KaldroText *title_;
    kaldro::KaldroText *subtitle_;
    QWidget *trailingBox_;
};

// A titled on/off switch; the whole row toggles it.
class SwitchRow : public kaldro::KaldroPressable {
    Q_OBJECT
public:
    SwitchRow(const QString &title, bool on, std::function<void(bool)> changed, QWidget *parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    void setTitle(const QString &title);
    void setSubtitle(const std::optional<QString> &subtitle, Ink ink = {});
    QString subtitle() const;

protected:
    void paintContent(QPainter &painter) override;
    void tap() override;

private:
    bool on_;
    std::function<void(bool)> changed_;
    Ink subtitleInk_;  // before the texts: their style reads it
    kaldro::KaldroText *title_;
    kaldro::KaldroText *subtitle_;
};

// One entry of a drop-down or an actions menu; a disabled one is only a hint.
struct PickEntry {
    QVariant value;
    QString label;
    QString key;
    bool enabled = true;
};

// A labelled drop-down of entries: shows the chosen entry's label, or `hint` when none is
// chosen; picking one calls `picked` with its value.
class PickField : public kaldro::KaldroSelectButton {
    Q_OBJECT
public:
    PickField(const QString &label, const QString &key, std::function<void(const QVariant &)> picked,
              QWidget *parent = nullptr);
    void setEntries(QList<PickEntry> entries, const std::optional<QVariant> &chosen, const QString &hint = {});
    std::optional<QVariant> chosen() const { return chosen_; }
    const QList<PickEntry> &entries() const { return entries_; }

private:
    void open();
    void showChosen(const QString &hint);
    QList<PickEntry> entries_;
    std::optional<QVariant> chosen_;
    QString hint_;
    std::function<void(const QVariant &)> picked_;
};

// A menu of the entries under the anchor; the chosen entry's value once it closes.
void openPickMenu(QWidget *anchor, const QString &menuKey, QList<PickEntry> entries,
                  std::function<void(const QVariant &)> chosen);

// A hairline across the list in the theme's line colour.
QWidget *printDivider();

// A selectable text in a 13 px monospace font (documents, commands), never read as markup.
QLabel *monoText(const QString &text, const QString &key);

// An icon-only button with its tooltip and key.
kaldro::KaldroPressable *iconButton(kaldro::KaldroIcon icon, const QString &key, std::function<QString()> tooltip,
                                    std::function<void()> pressed, double size = 24);

// The screen as a page over `screen`, titled, with the screen's pageAction() in its bar;
// completes when the page is closed.
template <typename Page>
QCoro::Task<void> openPrintPage(QWidget *screen, QString title, PrintArea &print, PosCore &core) {
    PrintArea *area = &print;
    PosCore *shared = &core;
    kaldro::RouteBuilder body = [area, shared](kaldro::KaldroRoute *) { return new Page(*area, *shared); };
    std::function<QWidget *(QWidget *)> barAction = [](QWidget *built) { return static_cast<Page *>(built)->pageAction(); };
    co_await openPage(screen, std::move(title), std::move(body), std::move(barAction));
}

}  // namespace tolvu
