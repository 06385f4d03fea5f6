#pragma once
// Finding dishes by what the cashier types, also when it was typed in the other keyboard layout
// (Latin letters meant as Russian ones, or the reverse).

#include "till/models/menu.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvu {

// The forms of the text the search tries, without repeats: as typed, with the Latin keyboard
// row read as the Russian one, and the reverse. Nothing for a text of blanks only.
QStringList searchForms(const QString &text);

// The products whose names match, best first (the name starts with the text; a word of it does;
// it holds every word of the text), each product once, menu order among equals.
QList<MenuProductRef> searchMenu(const Menu &menu, const QString &text);

// The normalised names of every product of a menu (its name, Kazakh name and variant titles),
// walked in menu order, laid end to end in one text: a keystroke's search runs through
// contiguous memory instead of visiting thousands of products. Built once with the menu.
class MenuSearchIndex {
public:
    static std::shared_ptr<const MenuSearchIndex> build(const QList<MenuCategory> &categories);

    // The names, each followed by a line break.
    const QString &text() const { return text_; }
    qsizetype productCount() const { return firstName_.size() - 1; }
    // Names [firstName(p), firstName(p + 1)) belong to product p of the walk.
    qsizetype firstName(qsizetype product) const { return firstName_[product]; }
    // Where name n starts in text(), and where the line break after it stands.
    qsizetype nameStart(qsizetype name) const { return name == 0 ? 0 : nameEnd_[name - 1] + 1; }
    qsizetype nameEnd(qsizetype name) const { return nameEnd_[name]; }
    // The walk position of the first product with the same id (itself for most).
    qsizetype firstOfId(qsizetype product) const { return firstOfId_[product]; }

private:
    QString text_;
    QList<qsizetype> nameEnd_;
    QList<qsizetype> firstName_{0};
    QList<qsizetype> firstOfId_;
};

}  // namespace tolvu
