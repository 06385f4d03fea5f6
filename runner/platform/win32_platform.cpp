// The host's platform layer on Windows: Win32 calls only, no Qt.

#include "runner/platform/platform.h"
#include "runner/platform/wide_text.h"

#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <ios>
#include <io.h>

namespace tolvu::platform {

namespace {
constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

std::wstring widen(const char *text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    // The length -1 makes the count include the terminating null, so "ab" gives n = 3 and the
    // string is cut back to 2.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

void reopenOnConsole(FILE *stream, int fd) {
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stream) != 0) _dup2(_fileno(stdout), fd);
}

// A console of our own, for a run under a debugger without a parent console.
void OpenDebugConsole() {
    if (!AllocConsole()) return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
}
}  // namespace

void attachConsole() {
    // A parent's console, as when started from a terminal, wins; a new one is opened only when
    // attaching fails and a debugger is present.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (IsDebuggerPresent()) OpenDebugConsole();
}

void initComApartment() { (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
void uninitComApartment() { CoUninitialize(); }

void holdNamedMutex(const char *name) {
    // The handle is never closed: the mutex lives as long as the process.
    (void)CreateMutexW(nullptr, FALSE, widen(name).c_str());
}

std::vector<std::string> CommandLineArgs(int, char **) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    // Starts at 1 to leave out the program's own path. An argument that ToUtf8 refuses stays in
    // the list as an empty string, so the ones after it keep their positions.
    for (int i = 1; i < count; ++i) {
        const wchar_t *arg = argv[i];
        args.push_back(ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(arg), wcslen(arg))));
    }
    // The pointers and their strings are one block, so a single LocalFree releases them, and it
    // has to come after the last argument is converted.
    LocalFree(argv);
    return args;
}

void ApplyTitleBarTheme(void *nativeWindow) {
    DWORD light = 0;
    DWORD size = sizeof(light);
    // When the value is missing or is not a DWORD, the window keeps the title bar it has.
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size) !=
        ERROR_SUCCESS)
        return;
    // The registry value says "light" while the window attribute says "dark", so the sense is
    // turned round: 0 gives TRUE, 1 gives FALSE.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(nativeWindow), kUseImmersiveDarkMode, &dark, sizeof(dark));
}

bool isColourModeChange(const void *nativeMessage) {
    const MSG *msg = static_cast<const MSG *>(nativeMessage);
    return msg && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

int closeRequestDescriptor() { return -1; }

}  // namespace tolvu::platform
