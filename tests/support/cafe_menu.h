#pragma once
// A small café menu as the server sends it, for screen tests and the screens gallery:
// sections with one- and three-size dishes, a stopped dish, a dish sold later and a long name.

#include <QJsonObject>

namespace tolvu::test {

QJsonObject cafeMenuJson();

}  // namespace tolvu::test
