#pragma once
// A key-value store in memory for the UI package's choices (language, theme) in tests.

#include "ui_kit/core/key_value_store.h"

#include <QMap>

namespace tolvu::test {

class MemoryStore : public kaldro::KeyValueStore {
public:
    QMap<QString, QString> values;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (!values.contains(key)) co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
        co_return;
    }
};

}  // namespace tolvu::test
