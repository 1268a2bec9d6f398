// The soak test's view of a Windows process: its private memory, its GDI and USER objects, and
// the window's pixels as painted.
//
// Windows keeps each count itself (GetProcessMemoryInfo, GetGuiResources). Wine answers both
// with 0, so under Wine the figures come from what the process can see of itself: its committed
// private memory (VirtualQuery), the GDI handle table Wine keeps in the process, and the windows
// of the process. Each such source is used only once it has been seen to count.
#include "soak/SoakPlatform.h"

#include <cstdint>
#include <filesystem>

#include "platform/DrawingFaults.h"
#include "platform/win32/FormsImpl.h"
#include "platform/win32/Win32.h"
#include "settings/INIToolz.h"

#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2  // K32GetProcessMemoryInfo, in kernel32: no psapi.dll beside the system's
#endif
#include <psapi.h>

namespace soak {

namespace {

// Committed memory grows and shrinks by whole pages of the heap's segments; a tick's freed
// blocks stay committed in the heap for the next.
constexpr long long MemorySlack = 256 * 1024;

long long SystemGuiObjects(DWORD Kind) { return GetGuiResources(GetCurrentProcess(), Kind); }

long long PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX Counters{};
    Counters.cb = sizeof Counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&Counters),
                              sizeof Counters))
        return 0;
    return static_cast<long long>(Counters.PrivateUsage);
}

long long CommittedPrivateBytes() {
    long long Sum = 0;
    MEMORY_BASIC_INFORMATION Region{};
    const char* At = nullptr;
    while (VirtualQuery(At, &Region, sizeof Region) == sizeof Region) {
        if (Region.State == MEM_COMMIT && Region.Type == MEM_PRIVATE)
            Sum += static_cast<long long>(Region.RegionSize);
        const char* Next = static_cast<const char*>(Region.BaseAddress) + Region.RegionSize;
        if (Next <= At) break;
        At = Next;
    }
    return Sum;
}

// Wine's GDI handle table, which it keeps in the process and names in the process environment
// block: one entry of 24 bytes per handle, whose type byte (offset 14) is 0 while it is free.
struct HandleEntry {
    std::uint64_t Object;
    std::uint32_t Owner;
    std::uint16_t Unique;
    std::uint8_t Type;
    std::uint8_t Flags;
    std::uint64_t UserPointer;
};
static_assert(sizeof(HandleEntry) == 24);
constexpr int HandleEntries = 0x10000;

const HandleEntry* GdiHandleTable() {
    struct BasicInformation {
        void* Reserved1;
        void* PebBaseAddress;
        void* Reserved2[4];
    } Information{};
    using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto Query = reinterpret_cast<QueryProcess>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    ULONG Length = 0;
    if (!Query || Query(GetCurrentProcess(), 0, &Information, sizeof Information, &Length) != 0 ||
        !Information.PebBaseAddress)
        return nullptr;
    // GdiSharedHandleTable's place in the process environment block.
    constexpr std::size_t Offset = sizeof(void*) == 8 ? 0xF8 : 0x94;
    return *reinterpret_cast<const HandleEntry* const*>(
        static_cast<const char*>(Information.PebBaseAddress) + Offset);
}

long long TableGdiObjects(const HandleEntry* Table) {
    long long N = 0;
    for (int I = 0; I < HandleEntries; ++I) N += Table[I].Type != 0;
    return N;
}

// The table, when it is there and counts: a pen made shows as one more, and is gone once deleted.
const HandleEntry* CountingGdiHandleTable() {
    static const HandleEntry* const Table = []() -> const HandleEntry* {
        const HandleEntry* T = GdiHandleTable();
        if (!T) return nullptr;
        const long long Before = TableGdiObjects(T);
        HPEN Pen = CreatePen(PS_SOLID, 1, 0);
        const long long With = TableGdiObjects(T);
        DeleteObject(Pen);
        return With == Before + 1 && TableGdiObjects(T) == Before ? T : nullptr;
    }();
    return Table;
}

// The windows of this process: top-level ones, their children, and message-only ones.
long long ProcessWindows() {
    struct Tally {
        long long N = 0;
        static BOOL CALLBACK Child(HWND Wnd, LPARAM Data) {
            DWORD Process = 0;
            GetWindowThreadProcessId(Wnd, &Process);
            if (Process == GetCurrentProcessId()) ++reinterpret_cast<Tally*>(Data)->N;
            return TRUE;
        }
        static BOOL CALLBACK TopLevel(HWND Wnd, LPARAM Data) {
            Child(Wnd, Data);
            EnumChildWindows(Wnd, Child, Data);
            return TRUE;
        }
    } Count;
    EnumWindows(Tally::TopLevel, reinterpret_cast<LPARAM>(&Count));
    for (HWND Wnd = nullptr; (Wnd = FindWindowExW(HWND_MESSAGE, Wnd, nullptr, nullptr));)
        Tally::Child(Wnd, reinterpret_cast<LPARAM>(&Count));
    return Count.N;
}

std::filesystem::path SettingsPath() {
    return std::filesystem::path(reinterpret_cast<const wchar_t*>(DefaultSettingsFile().c_str()));
}

}  // namespace

Counts ReadCounts() {
    Counts All;
    if (const long long Private = PrivateBytes())
        All.push_back({"private bytes (GetProcessMemoryInfo)", Private, MemorySlack});
    else
        All.push_back({"committed private memory (VirtualQuery)", CommittedPrivateBytes(),
                       MemorySlack});
    if (const long long Gdi = SystemGuiObjects(GR_GDIOBJECTS))
        All.push_back({"GDI objects (GetGuiResources)", Gdi, 0});
    else if (const HandleEntry* Table = CountingGdiHandleTable())
        All.push_back({"GDI objects (the process's GDI handle table)", TableGdiObjects(Table), 0});
    All.push_back(
        {"GDI objects held by the program's owners", DrawingLayer::LiveGdiObjects(), 0});
    if (const long long User = SystemGuiObjects(GR_USEROBJECTS))
        All.push_back({"USER objects (GetGuiResources)", User, 0});
    else
        All.push_back({"windows of the process (enumerated)", ProcessWindows(), 0});
    return All;
}

struct OneMoreOfEach::Held {
    void* Memory = nullptr;
    Win32::GdiObject<HPEN> Pen;
    Win32::WindowPtr Window;
};

OneMoreOfEach::OneMoreOfEach() : Held_(std::make_unique<Held>()) {
    constexpr SIZE_T Bytes = 4 << 20;
    Held_->Memory = VirtualAlloc(nullptr, Bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    Held_->Pen = Win32::GdiObject<HPEN>(CreatePen(PS_SOLID, 1, 0));
    Held_->Window.reset(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr));
}

OneMoreOfEach::~OneMoreOfEach() {
    if (Held_->Memory) VirtualFree(Held_->Memory, 0, MEM_RELEASE);
}

// On Windows the settings always lie beside the executable: the test's own, named after it.
void UseOwnSettingsFile() { RemoveOwnSettingsFile(); }

void RemoveOwnSettingsFile() {
    std::error_code Ignored;
    std::filesystem::remove(SettingsPath(), Ignored);
}

bool ShowOnScreen(TForm& Form, std::string& Error) {
    Form.Show();
    Application.ProcessMessages();
    if (!IsWindowVisible(static_cast<HWND>(Form.Handle()))) {
        Error = "the window is not shown";
        return false;
    }
    return true;
}

std::vector<std::uint8_t> ScreenPixels(TForm& Form, const TImage& Image, int Width, int Height,
                                       std::string& Error) {
    HWND Wnd = static_cast<HWND>(Form.Handle());
    Win32::ScopedGetDC Window(Wnd);
    Win32::MemoryDc Copy;
    const BITMAPINFO Info = Win32::TopDown24BitInfo(Width, Height);
    void* Bits = nullptr;
    Win32::GdiObject<HBITMAP> Shot(
        Copy.Get() ? CreateDIBSection(Copy.Get(), &Info, DIB_RGB_COLORS, &Bits, nullptr, 0)
                   : nullptr);
    if (!Window.Get() || !Shot || !Bits) {
        Error = "no bitmap to read the window into";
        return {};
    }
    {
        Win32::ScopedSelect Selected(Copy.Get(), Shot.Get());
        if (!Selected.Succeeded() || !BitBlt(Copy.Get(), 0, 0, Width, Height, Window.Get(),
                                             Image.Left(), Image.Top(), SRCCOPY)) {
            Error = "the window's pixels cannot be read back";
            return {};
        }
        GdiFlush();
    }
    const std::size_t Stride = (std::size_t(Width) * 3 + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> Bgr;
    Bgr.reserve(std::size_t(Width) * Height * 3);
    for (int Y = 0; Y < Height; ++Y) {
        const auto* Row = static_cast<const std::uint8_t*>(Bits) + Stride * Y;
        Bgr.insert(Bgr.end(), Row, Row + std::size_t(Width) * 3);
    }
    return Bgr;
}

struct ErrorBoxes::Watch {
    Win32Forms::ErrorBoxStandIn StandIn;
};

ErrorBoxes::ErrorBoxes() : Watch_(std::make_unique<Watch>()) {}
ErrorBoxes::~ErrorBoxes() = default;
std::vector<std::string> ErrorBoxes::Shown() const { return Watch_->StandIn.Shown(); }

}  // namespace soak
