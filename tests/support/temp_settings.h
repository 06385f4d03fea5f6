#pragma once
// A real QSettings INI file in a temporary folder, removed with the helper.

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace tolvu::test {

class TempSettings {
public:
    TempSettings() : settings_(std::make_unique<QSettings>(filePath(), QSettings::IniFormat)) {}

    QString filePath() const { return dir_.filePath(QStringLiteral("prefs.ini")); }
    QString dirPath() const { return dir_.path(); }
    QSettings &settings() { return *settings_; }
    // A fresh QSettings on the same file, as the next start of the program sees it.
    std::unique_ptr<QSettings> reopen() {
        settings_->sync();
        return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tolvu::test
