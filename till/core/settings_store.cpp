/*
 * Stores texts under keys, either in QSettings or in a process-local hash. Neither store awaits
 * anything, so a call does its work in one go. PrefsStore opens a new QSettings object per call,
 * checks its status, and reports trouble as PrefsStoreUnavailable with the text from
 * settingsProblem.
 */
#include "till/core/settings_store.h"


#include <QCoreApplication>
#include <QSettings>

namespace tolvu {

namespace {
QString settingsProblem(const QSettings &settings, bool platformPlace) {
    // Qt refuses the platform's preferences of a program without a company name; the host names
    // it at start, so this is a host that did not.
    if (platformPlace && QCoreApplication::organizationName().isEmpty())
        return QStringLiteral("Preferences unavailable: the program has no company name");
    // Meant for a status that is already an error: whatever is not AccessError is worded as an
    // unreadable format.
    return QStringLiteral("Preferences unavailable: %1 (%2)")
        .arg(settings.status() == QSettings::AccessError ? QStringLiteral("access refused")
                                                         : QStringLiteral("unreadable format"),
             settings.fileName());
}
}  // namespace

PrefsStore::PrefsStore() = default;
PrefsStore::PrefsStore(QString iniFile) : iniFile_(std::move(iniFile)) {}
PrefsStore::~PrefsStore() = default;

std::unique_ptr<QSettings> PrefsStore::open() const {
    if (iniFile_.isEmpty()) return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(iniFile_, QSettings::IniFormat);
}

QCoro::Task<std::optional<QString>> PrefsStore::read(QString key) {
    const auto settings = open();
    // Checked before the lookup, so that a store that cannot be read is not mistaken for an absent
    // key.
    if (settings->status() != QSettings::NoError) throw PrefsStoreUnavailable(settingsProblem(*settings, iniFile_.isEmpty()));
    const QVariant value = settings->value(key);
    // An invalid QVariant means the key is absent; a stored empty text is valid and comes back as
    // an empty string.
    if (!value.isValid()) co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<void> PrefsStore::write(QString key, std::optional<QString> value) {
    const auto settings = open();
    if (value)
        settings->setValue(key, *value);
    else
        settings->remove(key);
    // setValue and remove may only change the copy in memory; sync pushes the change out, so the
    // status tested next covers the actual writing.
    settings->sync();
    if (settings->status() != QSettings::NoError) throw PrefsStoreUnavailable(settingsProblem(*settings, iniFile_.isEmpty()));
    co_return;
}

QCoro::Task<std::optional<QString>> MemoryStore::read(QString key) {
    const auto found = values_.constFind(key);
    if (found == values_.cend()) co_return std::nullopt;
    co_return *found;
}

QCoro::Task<void> MemoryStore::write(QString key, std::optional<QString> value) {
    if (value)
        values_.insert(key, *value);
    else
        values_.remove(key);
    co_return;
}

}  // namespace tolvu
