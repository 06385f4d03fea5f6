/*
 * Copies an executable into a temporary directory, with a library beside it when one is given, and
 * launches that copy through QProcess, either to its end or left running for the caller.
 */
#include "tests/support/host_process.h"

#include <QDir>
#include <QFile>

namespace tolvu::test {

HostInstall::HostInstall(const QString &programPath, const QString &appLibrary) {
    if (!dir_.isValid()) return;
    // QFile::copy answers false when it fails, so isValid() must be checked before running.
    valid_ = QFile::copy(programPath, this->programPath());
    QFile::setPermissions(this->programPath(), QFile::permissions(programPath));
    if (!appLibrary.isEmpty()) {
        valid_ = valid_ && QDir(dir_.path()).mkpath(QStringLiteral("data")) &&
                 QFile::copy(appLibrary, dir_.filePath(QStringLiteral("data/app.so")));
    }
}

QString HostInstall::programPath() const { return dir_.filePath(QStringLiteral("tolvu_pos")); }

HostInstall::Outcome HostInstall::run(const QStringList &args, const QProcessEnvironment &env, int timeoutMs) const {
    Outcome o;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(programPath(), args);
    if (!p.waitForStarted(timeoutMs)) return o;
    o.finished = p.waitForFinished(timeoutMs);
    if (!o.finished) {
        p.kill();
        // kill() only asks for the end. This wait lets the process go, so the exit status and the
        // output written up to then can be read below.
        p.waitForFinished();
    }
    // A crash also reads as -1 but with finished true; a timeout or a failed start leaves finished
    // false.
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

std::unique_ptr<QProcess> HostInstall::start(const QStringList &args, const QProcessEnvironment &env,
                                             int timeoutMs) const {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start(programPath(), args);
    // The caller owns the process: destroying the QProcess kills it if it still runs.
    if (!p->waitForStarted(timeoutMs)) return nullptr;
    return p;
}

}  // namespace tolvu::test
