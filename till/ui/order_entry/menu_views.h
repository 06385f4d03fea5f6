#pragma once
// The menu side of the main till screen: MenuView decides what the menu shows for the
// screen's inputs, and the views show it — the section column and chips, the product table
// of the computer arrangement and the tile grid of the tablet and compact ones. The views
// change nothing themselves: every tap and long press goes to an action of the screen.
//
// The views are retained: the screen hands them new inputs on every change, and they keep
// their rows while the products shown are the same objects (a count or a selection changes
// in place). Rows are made only as they scroll into view.

#include "till/models/menu.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kaldro {
class KaldroFlowLayout;
class KaldroLazyList;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class Strings;

struct MenuSection {
    QString id;
    QString label;
    bool operator==(const MenuSection &) const = default;
};

class MenuView {
public:
    static QString popularId() { return QStringLiteral("popular"); }

    MenuView() = default;
    MenuView(Menu menu, const QStringList &popularIds, std::optional<QString> chosenSection, QString searchText,
             bool stopOnly);

    const Menu &menu() const { return menu_; }
    bool searching() const;
    const QList<MenuProductRef> &popularProducts() const { return popular_; }
    QList<MenuSection> sections(const Strings &texts) const;
    std::optional<QString> current() const;
    QList<MenuProductRef> products() const;
    // Every variant of the menu on the stop list.
    QList<const MenuVariant *> stopped() const;
    // The section drawn as chosen: none while searching or while only stopped dishes show.
    std::optional<QString> marked() const;

private:
    Menu menu_;
    QList<MenuProductRef> popular_;
    std::optional<QString> chosen_;
    QString search_;
    bool stopOnly_ = false;
};

// Why the dish cannot be sold now, when it cannot.
std::optional<QString> dishNote(const MenuProduct &product, const Strings &texts);
// The style at a smaller size (never under 11 px) when the text's longest word is wider than maxWidth.
kaldro::TextStyle fitWords(const QString &text, const kaldro::TextStyle &style, double maxWidth,
                           double textScale = 1.0);

using VariantAction = std::function<void(MenuVariantRef)>;

struct MenuActions {
    VariantAction add;   // the dish into the cart (the screen opens a choice when one is needed)
    VariantAction open;  // the dish choice, always
    VariantAction hold;  // the stop-list change; empty when the cashier may not
};

// "No price of the aggregator's own" in the attention colour, short or long.
class NoAggregatorPrice : public QWidget {
    Q_OBJECT
public:
    explicit NoAggregatorPrice(bool longForm, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text() const;
    QFont font() const;
    bool longForm_;
};

class MenuSectionButton;
class MenuListRow;

// The sections one under another (tablet arrangement).
class CategoryColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit CategoryColumn(QWidget *parent = nullptr);
    void setView(const MenuView &view, std::function<void(QString)> pick);

private:
    QWidget *content_;
    QList<MenuSection> sections_;
    QList<MenuSectionButton *> buttons_;
    std::function<void(QString)> pick_;
};

// The sections as chips wrapped onto lines (computer arrangement); a trailing widget (the
// stop-list chip) may follow them.
class CategoryChips : public QWidget {
    Q_OBJECT
public:
    explicit CategoryChips(QWidget *parent = nullptr);
    void setView(const MenuView &view, std::function<void(QString)> pick);
    void setTrailing(QWidget *widget);

private:
    kaldro::KaldroFlowLayout *flow_;
    QList<MenuSection> sections_;
    QList<MenuSectionButton *> buttons_;
    QPointer<QWidget> trailing_;
    std::function<void(QString)> pick_;
};

// The product table of the computer arrangement, one price column per variant position.
class MenuList : public QWidget {
    Q_OBJECT
public:
    struct Columns {
        int count = 1;
        double width = 112;
        QList<std::optional<QString>> labels;  // the size label a column's heading names
        QStringList headings;
        bool operator==(const Columns &) const = default;
    };

    explicit MenuList(QWidget *parent = nullptr);

    static double columnWidth(const QWidget *widget);
    static Columns columnsFor(const QList<MenuProductRef> &products, double columnWidth);
    // The table has room for its name column beside the prices.
    static bool wideAt(double width, const Columns &columns, double textScale);

    void setProducts(QList<MenuProductRef> products, MenuActions actions);
    void setSelectedRow(int row);
    int selectedRow() const { return selected_; }
    void showSelectedRow();
    bool wide() const { return wide_; }
    const Columns &columns() const { return columns_; }
    kaldro::KaldroLazyList *body() const { return list_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // relabel: the columns changed.
    void rebuildRows(bool relabel);
    void relabelHeader();
    void placeChildren();
    QWidget *makeRow(int index);

    QList<MenuProductRef> products_;
    std::shared_ptr<MenuActions> actions_;
    // What a hidden table (another arrangement's) was given last: shown when it is shown again.
    struct Pending {
        QList<MenuProductRef> products;
        MenuActions actions;
    };
    std::optional<Pending> pending_;
    Columns columns_;
    bool wide_ = true;
    bool headedWide_ = false;
    // While the rows are made anew: the old rows by product id, those of dishes no longer shown
    // (free for the dishes newly shown), and those that no longer fit their product.
    struct Spare {
        QHash<QString, MenuListRow *> rows;
        QList<MenuListRow *> free;
        QList<MenuListRow *> unfit;
    };
    Spare *spare_ = nullptr;
    // Rows let go by earlier keystrokes, hidden and keyless where they stood, for the dishes
    // found later: no more than a full view holds.
    QList<MenuListRow *> pool_;
    int selected_ = 0;
    QWidget *header_;
    kaldro::KaldroText *dishHeading_;
    QList<kaldro::KaldroText *> headingLabels_;
    kaldro::KaldroText *empty_;
    kaldro::KaldroLazyList *list_;
};

class MenuTile;

// The product tiles of the tablet and compact arrangements, 1 to 6 columns.
class MenuTiles : public QWidget {
    Q_OBJECT
public:
    explicit MenuTiles(QWidget *parent = nullptr);

    static int columnsAt(double width, double textScale);

    void setProducts(QList<MenuProductRef> products, QHash<QString, int> counts, MenuActions actions);
    int columns() const { return columns_; }
    kaldro::KaldroLazyList *body() const { return list_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildRows();
    QWidget *makeRow(int index);

    QList<MenuProductRef> products_;
    QHash<QString, int> counts_;
    std::shared_ptr<MenuActions> actions_;
    // What hidden tiles (another arrangement's) were given last: shown when they are shown again.
    struct Pending {
        QList<MenuProductRef> products;
        QHash<QString, int> counts;
        MenuActions actions;
    };
    std::optional<Pending> pending_;
    int columns_ = 0;
    // While the rows are made anew: the old rows, the tiles they held by product id, those of
    // dishes no longer shown (free for the dishes newly shown), and those that no longer fit
    // their product.
    struct Spare {
        QList<QWidget *> rows;
        QHash<QString, MenuTile *> tiles;
        QList<MenuTile *> free;
        QList<MenuTile *> unfit;
    };
    Spare *spare_ = nullptr;
    // Tiles and rows let go by earlier keystrokes, hidden and keyless, for the dishes found
    // later: no more than a full view holds.
    QList<MenuTile *> pool_;
    QList<QWidget *> rowPool_;
    kaldro::KaldroLazyList *list_;
};

}  // namespace tolvu
