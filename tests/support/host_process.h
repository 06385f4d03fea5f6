#pragma once
// Lays out a copy of tolvu_pos with a chosen application library as data/app.so,
// the way an installation looks, and runs it as a process.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tolvu::test {

class HostInstall {
public:
    // appLibrary empty: no data/app.so at all.
    HostInstall(const QString &programPath, const QString &appLibrary);
    bool isValid() const { return valid_; }
    QString programPath() const;
    QString dir() const { return dir_.path(); }

    struct Outcome {
        int exitCode = -1;
        bool finished = false;
        QByteArray out;
        QByteArray err;
    };
    Outcome run(const QStringList &args, const QProcessEnvironment &env, int timeoutMs = 30000) const;
    // Started and left running; null when it could not start.
    std::unique_ptr<QProcess> start(const QStringList &args, const QProcessEnvironment &env,
                                    int timeoutMs = 30000) const;

private:
    QTemporaryDir dir_;
    bool valid_ = false;
};

}  // namespace tolvu::test
