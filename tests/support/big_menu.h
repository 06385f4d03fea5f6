#pragma once
// A generated menu of 5,000 products in 50 categories (3 sizes and 2 modifier groups of 3
// modifiers each, so 90,000 modifiers), as the server would send it: for the benchmarks.

#include <QJsonObject>

namespace tolvu::test {

inline constexpr int kBigMenuProducts = 5'000;
inline constexpr int kBigMenuCategories = 50;

// The reply object, read back from its compact text as a reply arrives.
QJsonObject bigMenuJson();

}  // namespace tolvu::test
