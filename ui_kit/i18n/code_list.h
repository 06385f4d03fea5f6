#pragma once
// A list that turns a server code into its display texts: one row per code with the Russian
// and the Kazakh text side by side, so both tables know the same codes in the same order.

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace kaldro {

struct CodeText {
    QStringView code;
    QStringView ru;
    QStringView kk;
};

// The first row whose code equals `code` exactly (case counts), or nullptr; a null code
// (absent on the server's side) matches no row.
inline const CodeText *findCode(std::span<const CodeText> rows, const QString &code) {
    if (code.isNull()) return nullptr;
    for (const CodeText &row : rows) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// The list's text of the code in each language, or the list's own fallback.
inline QString ruText(std::span<const CodeText> rows, const QString &code, QStringView fallback) {
    const CodeText *row = findCode(rows, code);
    return (row ? row->ru : fallback).toString();
}

inline QString kkText(std::span<const CodeText> rows, const QString &code, QStringView fallback) {
    const CodeText *row = findCode(rows, code);
    return (row ? row->kk : fallback).toString();
}

// For a list whose fallback is the code itself, unchanged.
inline QString ruTextOrCode(std::span<const CodeText> rows, const QString &code) {
    const CodeText *row = findCode(rows, code);
    return row ? row->ru.toString() : code;
}

inline QString kkTextOrCode(std::span<const CodeText> rows, const QString &code) {
    const CodeText *row = findCode(rows, code);
    return row ? row->kk.toString() : code;
}

// For a list whose fallback is no text at all: the caller shows nothing, or a text of its own.
inline std::optional<QString> ruListed(std::span<const CodeText> rows, const QString &code) {
    const CodeText *row = findCode(rows, code);
    return row ? std::optional<QString>(row->ru.toString()) : std::nullopt;
}

inline std::optional<QString> kkListed(std::span<const CodeText> rows, const QString &code) {
    const CodeText *row = findCode(rows, code);
    return row ? std::optional<QString>(row->kk.toString()) : std::nullopt;
}

}  // namespace kaldro
