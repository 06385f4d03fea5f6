// The host's platform layer off Windows: there is no console to attach, no COM and
// no title-bar theme; the named mutex becomes a lock file held while we run.

#include "runner/platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace tolvu::platform {

void attachConsole() {}  // a POSIX program already has its parent's terminal
void initComApartment() {}
void uninitComApartment() {}

void holdNamedMutex(const char *name) {
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    std::string path = (dir && *dir) ? std::string(dir) : std::string("/tmp");
    path += '/';
    path += name;
    path += ".lock";
    // The descriptor is never closed: the lock lives as long as the process. A lock
    // that another copy holds is not waited for and changes nothing.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) (void)::flock(fd, LOCK_EX | LOCK_NB);
}

std::vector<std::string> CommandLineArgs(int argc, char **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

void ApplyTitleBarTheme(void *) {}
bool isColourModeChange(const void *) { return false; }

namespace {
int closePipe[2] = {-1, -1};

// Only a write: nothing else is safe inside a signal handler.
void askToClose(int) {
    const char byte = 1;
    (void)!::write(closePipe[1], &byte, 1);
}
}  // namespace

int closeRequestDescriptor() {
    if (closePipe[0] >= 0) return closePipe[0];
    if (::pipe2(closePipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction action {};
    action.sa_handler = askToClose;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    return closePipe[0];
}

}  // namespace tolvu::platform
