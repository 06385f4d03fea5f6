#pragma once
// What the host program needs of the operating system. win32_platform.cpp holds the
// Windows calls; posix_platform.cpp does the nearest honest thing elsewhere.
// Neither side uses Qt, so the Windows file can be compiled on its own.

#include <string>
#include <vector>

namespace tolvu::platform {

// Attach to the parent's console; under a debugger without one, open a console
// of our own and send standard output and standard error there.
void attachConsole();

// The main thread becomes a single-threaded COM apartment.
void initComApartment();
void uninitComApartment();

// Creates the named mutex and keeps it for the life of the process. Never keeps a
// second copy of the program from running; the result is not examined.
void holdNamedMutex(const char *name);

// The program's arguments after the program path, as UTF-8 texts in order.
std::vector<std::string> CommandLineArgs(int argc, char **argv);

// Dark or light title bar from the user's "AppsUseLightTheme" choice.
void ApplyTitleBarTheme(void *nativeWindow);

// True for the message that says the user changed the Windows colour mode.
bool isColourModeChange(const void *nativeMessage);

// A descriptor that turns readable when the system asks the program to end (a session that
// ends, a service manager, a terminal's interrupt), so the host can close its window the way the
// user would. -1 where that request already arrives as the window's close message (Windows).
int closeRequestDescriptor();

}  // namespace tolvu::platform
