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
        if (Server_.hProcess) {
            TerminateProcess(Server_.hProcess, 0);
            WaitForSingleObject(Server_.hProcess, 5000);
            CloseHandle(Server_.hProcess);
            CloseHandle(Server_.hThread);
        }
        if (Job_) CloseHandle(Job_);
    }

    // False, with the reason, when no window can be made in it.
    bool Open(std::string& Error) {
        // The desktop process ends with this one, even when a test crashes.
        Job_ = CreateJobObjectW(nullptr, nullptr);
        if (Job_) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
            Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(Job_, JobObjectExtendedLimitInformation, &Limits, sizeof Limits);
        }
        const std::wstring Name = L"MirvadoFormsTests" + std::to_wstring(GetCurrentProcessId());
        std::wstring Command = L"explorer.exe /desktop=" + Name + L",800x600,null";
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                            &Startup, &Server_)) {
            Error = "cannot start Wine's desktop process (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        if (Job_) AssignProcessToJobObject(Job_, Server_.hProcess);
        ResumeThread(Server_.hThread);
        // Idle once its desktop window exists and its message loop waits (seconds under qemu).
        if (WaitForInputIdle(Server_.hProcess, 90000) != 0) {
            Error = "Wine's desktop process did not come up";
            return false;
        }
        HDESK Desktop = OpenDesktopW(Name.c_str(), 0, FALSE, GENERIC_ALL);
        if (!Desktop || !SetThreadDesktop(Desktop)) {
            Error = "cannot use the desktop (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        HWND Probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        if (!Probe) {
            Error = "no window can be made in the desktop (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        DestroyWindow(Probe);
        return true;
    }

private:
    HANDLE Job_ = nullptr;
    PROCESS_INFORMATION Server_{};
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
