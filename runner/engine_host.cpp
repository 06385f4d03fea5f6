#include "runner/engine_host.h"

#include <QCoreApplication>
#include <QDir>

namespace tolvu::host {

namespace {
#ifdef Q_OS_WIN
constexpr auto kLibraryName = "app.dll";
#else
constexpr auto kLibraryName = "app.so";
#endif
}  // namespace

QString Project::libraryPath() const { return QDir(assetsDir).filePath(QString::fromLatin1(kLibraryName)); }

Project Project::nextToProgram(std::vector<std::string> arguments) {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")), std::move(arguments)};
}

EngineHost::EngineHost(Project project) : project_(std::move(project)) {}

EngineHost::~EngineHost() {
    // The application's widgets belong to the window, which goes first; the library
    // stays mapped until the process ends, since Qt may still hold its metadata.
    library_.setLoadHints(QLibrary::PreventUnloadHint);
}

bool EngineHost::load() {
    library_.setFileName(project_.libraryPath());
    library_.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library_.load()) return false;
    entry_ = reinterpret_cast<EntryFunction>(library_.resolve(kEntrySymbol));
    return entry_ != nullptr;
}

bool EngineHost::run() {
    if (!entry_) return false;
    std::vector<const char *> argv;
    argv.reserve(project_.entryArguments.size() + 1);
    for (const auto &a : project_.entryArguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int rc = entry_(static_cast<int>(project_.entryArguments.size()), argv.data(), this);
    return rc == 0 && root_;
}

}  // namespace tolvu::host
