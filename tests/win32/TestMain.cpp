// Runs the forms tests in a desktop of their own. Under Wine, windows need a display driver, and
// the default desktop has none when there is no X display (as in CI): then every window fails to
// be made. So under Wine the tests start Wine's desktop process for a desktop of their own with
// the null display driver (windows, messages and painting work, nothing is shown, no X server is
// needed) and make their thread use it. On Windows itself they use the desktop they are given.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"

namespace {

bool UnderWine() {
    HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
    return Ntdll && GetProcAddress(Ntdll, "wine_get_version");
}

class OwnDesktop {
public:
    OwnDesktop() = default;
    OwnDesktop(const OwnDesktop&) = delete;
    OwnDesktop& operator=(const OwnDesktop&) = delete;

    ~OwnDesktop() {
        if (Desktop_) CloseDesktop(Desktop_);
        if (Server_.hProcess) {
            TerminateProcess(Server_.hProcess, 0);
            WaitForSingleObject(Server_.hProcess, 5000);
            CloseHandle(Server_.hProcess);
            CloseHandle(Server_.hThread);
        }
    }

    // False, with the reason, when no window can be made in it. (Should a test crash, the
    // desktop process still ends: Wine closes a desktop shortly after its last user has gone.)
    bool Open(std::string& Error) {
        const std::wstring Name = L"MirvadoFormsTests" + std::to_wstring(GetCurrentProcessId());
        std::wstring Command = L"explorer.exe /desktop=" + Name + L",800x600,null";
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &Startup, &Server_)) {
            Error = "cannot start Wine's desktop process (error " + std::to_string(GetLastError()) +
                    ")";
            return false;
        }
        // Seconds under qemu.
        const ULONGLONG End = GetTickCount64() + 90000;
        // The process makes its desktop window right after the desktop. (Were a window asked for
        // in between, Wine would start a second desktop process, with the default driver: the
        // probe below would then fail, loudly.)
        while (!(Desktop_ = OpenDesktopW(Name.c_str(), 0, FALSE, GENERIC_ALL))) {
            DWORD Code = STILL_ACTIVE;
            GetExitCodeProcess(Server_.hProcess, &Code);
            if (Code != STILL_ACTIVE || GetTickCount64() >= End) {
                Error = "Wine's desktop process did not make the desktop (its exit code: " +
                        std::to_string(Code) + ")";
                return false;
            }
            Sleep(50);
        }
        if (!SetThreadDesktop(Desktop_)) {
            Error = "cannot use the desktop (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        HWND Probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr);
        if (!Probe) {
            Error = "no window can be made in the desktop (error " +
                    std::to_string(GetLastError()) + ")";
            return false;
        }
        DestroyWindow(Probe);
        return true;
    }

private:
    PROCESS_INFORMATION Server_{};
    HDESK Desktop_ = nullptr;
};

}  // namespace

int main(int Argc, char** Argv) {
    testing::InitGoogleTest(&Argc, Argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    OwnDesktop Desktop;
    std::string Error;
    if (UnderWine() && !Desktop.Open(Error)) {
        // A failure, never a skip: these tests exist to run the real window procedure.
        std::fprintf(stderr, "forms tests: %s\n", Error.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
