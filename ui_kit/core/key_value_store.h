#pragma once
// The store shape the shared UI package keeps its choices in (language, theme):
// texts under keys, read and written asynchronously. Writing nothing deletes the key.
// The application hands in an implementation over its own preferences.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kaldro {

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, std::optional<QString> value) = 0;
};

}  // namespace kaldro
