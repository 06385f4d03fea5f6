#pragma once
// The more-menu's entry record, apart from both its users: the top bar keeps the entries it
// shows and the menu opens them, so neither header has to include the other.

#include <QString>

#include <functional>

namespace tolvu {

class Strings;

// One entry of the more-menu: the id handed to the screen, its label in the current table and
// its control key.
struct PosMenuItem {
    QString id;
    std::function<QString(const Strings &)> label;
    QString key;
};

}  // namespace tolvu
