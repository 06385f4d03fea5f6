#pragma once
// The bar across the top of the main till screen in its wide layout: the branch's mark and
// name, the four section tabs with their counters, the site-order mode, the link and print
// chips, the cashier, and the lock and more buttons. It reads the controller and hands every
// press to the screen. A narrow bar leaves optional parts out by fitTopBar's steps, measured
// with the bundled Inter at the user's text scale.

#include "till/core/money.h"
#include "till/ui/order_entry/more_menu_item.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;

namespace kaldro {
class KaldroText;
}

namespace tolvu {

class PosController;
class Strings;

// The main screen's sections, in their order.
enum class PosSection { order, orders, preorders, till };

// The top bar's counters; the two order counters are absent until first counted.
struct PosBadges {
    std::optional<int> orders;
    std::optional<int> preorders;
    int failedPrints = 0;
    int waitingPrints = 0;

    // The orders counter replaced, everything else kept.
    PosBadges copyWith(std::optional<int> ordersCount) const;
    bool operator==(const PosBadges &) const = default;
};

// The branch's letter: the first user-perceived character of the trimmed name, upper-cased;
// "K" for an empty name.
QString brandLetter(const QString &name);

// The widths the fitting weighs, in logical pixels at the text scale.
struct TopBarWidths {
    double width = 0;           // W: given to the bar
    double tabs = 0;            // T: every tab's label + 32
    double counters = 0;        // C: 44 for each counter that is present
    double brand = 0;           // B: the wider of name and address
    double linkWord = 0;        // Lk
    double printLabel = 0;      // P
    double cashier = 0;         // Ca: the wider of name and shift-open text
    double site = 0;            // S: the site word + 62, or 0 while the mode is unknown
    double siteShortExtra = 0;  // the longer site text less the usual one
};

struct TopBarFit {
    bool everything = false;
    bool brandText = false;
    bool linkWord = false;
    bool counters = false;
    bool cashier = false;
    bool siteShort = false;  // the longer site text
    bool operator==(const TopBarFit &) const = default;
};

TopBarFit fitTopBar(const TopBarWidths &widths);

// The print chip's label and count for the problem jobs.
struct PrintLabel {
    QString label;
    int count = 0;
    bool problem = false;
};
PrintLabel printLabelOf(const PosBadges &badges, const Strings &strings);

// Online or offline; compact shows the dot alone.
class LinkChip : public QWidget {
    Q_OBJECT
public:
    explicit LinkChip(QWidget *parent = nullptr);
    void setState(bool offline, bool compact);
    bool offline() const { return offline_; }
    bool compact() const { return compact_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString word() const;
    bool offline_ = false;
    bool compact_ = false;
};

// An icon with an optional text on a rounded chip, 48 × 48 at least.
class TopBarChip : public kaldro::KaldroPressable {
    Q_OBJECT
public:
    struct Look {
        QColor background;  // transparent: a plain icon button
        QColor foreground;
    };
    explicit TopBarChip(kaldro::KaldroIcon icon, QWidget *parent = nullptr);
    void setText(const QString &text, const kaldro::TextStyle &style);
    void setLook(std::function<Look(const QWidget *)> look);
    void setPadding(double padding);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter) override;

private:
    kaldro::KaldroIcon icon_;
    QString text_;
    kaldro::TextStyle style_;
    std::function<Look(const QWidget *)> look_;
    double padding_ = 14;
};

class SectionTab;

class PosTopBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(PosSection)> section;
        std::function<void()> print;
        std::function<void(QString)> menu;  // an entry's id, or "lock"
        std::function<void(bool)> siteMode;
    };

    PosTopBar(PosController &controller, Actions actions, QWidget *parent = nullptr);

    void setState(PosSection section, const PosBadges &badges, QList<PosMenuItem> items);
    // Takes the controller's state again.
    void sync();

    TopBarWidths widths(double width) const;
    TopBarFit fit() const { return fit_; }
    const QList<PosMenuItem> &menuItems() const { return items_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange();
    void openMore();
    bool offline() const;

    PosController &controller_;
    Actions actions_;
    PosSection section_ = PosSection::order;
    PosBadges badges_;
    QList<PosMenuItem> items_;
    TopBarFit fit_;

    QWidget *mark_;
    kaldro::KaldroText *name_;
    kaldro::KaldroText *address_;
    QScrollArea *tabArea_;
    QList<SectionTab *> tabs_;
    TopBarChip *site_;
    LinkChip *link_;
    TopBarChip *print_;
    kaldro::KaldroText *cashier_;
    kaldro::KaldroText *since_;
    TopBarChip *lock_;
    TopBarChip *more_;
};

}  // namespace tolvu
