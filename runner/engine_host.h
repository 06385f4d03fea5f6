#pragma once
// Loads the application library from the project folder, hands it the plug-ins and
// runs its entry. Stands where a UI engine would stand in front of the application.

#include "runner/host_interface.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace tolvu::host {

// The application's folder ("data" next to the program) and its entry arguments.
struct Project {
    QString assetsDir;
    std::vector<std::string> entryArguments;

    QString libraryPath() const;
    static Project nextToProgram(std::vector<std::string> arguments);
};

class EngineHost final : public HostInterface {
public:
    explicit EngineHost(Project project);
    ~EngineHost() override;

    // Loads the library and resolves its entry; false when either cannot be had.
    bool load();
    // Runs the entry; false when it fails or sets no root view.
    bool run();

    PluginRegistry &plugins() override { return plugins_; }
    void setRootView(QWidget *root) override { root_ = root; }
    QWidget *rootView() const { return root_; }
    const Project &project() const { return project_; }

private:
    Project project_;
    QLibrary library_;
    EntryFunction entry_ = nullptr;
    PluginRegistry plugins_;
    QPointer<QWidget> root_;
};

}  // namespace tolvu::host
