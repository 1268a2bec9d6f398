// The face's text in an italic font whose digits reach beyond their advance boxes, on GDI: the
// measured overhang holds every glyph's ink, and the painter, redrawing no further around a
// changed text than that, still equals DrawClock. The face asks for Verdana; Windows resolves a
// name through its font substitutes, read once as a process starts: this program starts itself
// again with Verdana standing for Z003 (URW's Zapf Chancery, a family with only an italic face),
// and that process runs the checks.
#include <gtest/gtest.h>

#include <string>

#include "unit/PainterRun.h"
#include "unit/TextInk.h"

// After our headers: windows.h defines macros named like some of our constants.
#include "platform/win32/Win32.h"
#undef TextOut

namespace {

constexpr wchar_t ChildVariable[] = L"MIRVADO_ITALIC_FACE_READY";
constexpr wchar_t Substitutes[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
constexpr wchar_t ItalicFamily[] = L"Z003";

// Started again with the variable set (the name of an event), this program resolves a font at
// once, so that it has read the substitutes, and says so: its parent can then take Verdana's
// substitute away again before any other program of the build starts and reads it.
const bool ItalicChild = [] {
    wchar_t Ready[64] = {};
    if (!GetEnvironmentVariableW(ChildVariable, Ready, 64)) return false;
    HDC Dc = CreateCompatibleDC(nullptr);
    HFONT Font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"Verdana");
    HGDIOBJ Old = SelectObject(Dc, Font);
    TEXTMETRICW Metrics{};
    GetTextMetricsW(Dc, &Metrics);
    SelectObject(Dc, Old);
    DeleteObject(Font);
    DeleteDC(Dc);
    if (HANDLE Event = OpenEventW(EVENT_MODIFY_STATE, FALSE, Ready)) {
        SetEvent(Event);
        CloseHandle(Event);
    }
    return true;
}();

// The 32-bit API calls back with stdcall, which a lambda cannot be converted to.
int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM Found) {
    *reinterpret_cast<bool*>(Found) = true;
    return 0;
}

bool FamilyInstalled(const wchar_t* Family) {
    HDC Dc = CreateCompatibleDC(nullptr);
    LOGFONTW Wanted{};
    Wanted.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(Wanted.lfFaceName, Family, LF_FACESIZE - 1);
    bool Found = false;
    EnumFontFamiliesExW(Dc, &Wanted, NoteFound, reinterpret_cast<LPARAM>(&Found), 0);
    DeleteDC(Dc);
    return Found;
}

// Verdana's substitute for as long as it exists; the one there was before, if any, afterwards.
class VerdanaStandsFor {
public:
    explicit VerdanaStandsFor(const wchar_t* Family) {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Substitutes, 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &Key_,
                            nullptr) != ERROR_SUCCESS)
            return;
        wchar_t Before[LF_FACESIZE] = {};
        DWORD Bytes = sizeof Before;
        Had_ = RegGetValueW(Key_, nullptr, L"Verdana", RRF_RT_REG_SZ, nullptr, Before, &Bytes) ==
               ERROR_SUCCESS;
        if (Had_) Before_ = Before;
        Set_ = RegSetValueExW(Key_, L"Verdana", 0, REG_SZ, reinterpret_cast<const BYTE*>(Family),
                              DWORD((wcslen(Family) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~VerdanaStandsFor() { Restore(); }
    bool Set() const { return Set_; }
    void Restore() {
        if (!Key_) return;
        if (Had_)
            RegSetValueExW(Key_, L"Verdana", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(Before_.c_str()),
                           DWORD((Before_.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(Key_, L"Verdana");
        RegCloseKey(Key_);
        Key_ = nullptr;
    }

private:
    HKEY Key_ = nullptr;
    bool Had_ = false, Set_ = false;
    std::wstring Before_;
};

std::wstring ExePath() {
    wchar_t Path[MAX_PATH + 1] = {};
    const DWORD Length = GetModuleFileNameW(nullptr, Path, MAX_PATH + 1);
    return std::wstring(Path, Length);
}

// What the process started with the italic face checks.
void CheckWithTheItalicFace() {
    for (const int Size : {200, 400, 57}) {
        SCOPED_TRACE(Size);
        TTextOverhang Over;
        const text_ink::InkReach Furthest =
            text_ink::ExpectOverhangHoldsTheInk(Size, u"0123456789:", Over);
        ASSERT_GT(Furthest.Right, 1) << "no ink right of a box: is Verdana standing for Z003?";
        EXPECT_LE(Over.Right, Furthest.Right + 1);

        // Seventy seconds: every last digit many times, tens of seconds turning, a minute turning.
        const TDateTime From = painter_test::At(10, 14, 25, 250);
        painter_test::PainterRun Run;
        for (int I = 0; I < 70; ++I)
            if (!Run.Step(Size, true, From + I * painter_test::Second)) break;
    }
}

}  // namespace

TEST(GdiItalicFace, TheOverhangHoldsTheInkAndThePainterEqualsDrawClock) {
    if (ItalicChild) {
        CheckWithTheItalicFace();
        return;
    }
    if (!FamilyInstalled(ItalicFamily))
        GTEST_SKIP() << "no Z003 font (fonts-urw-base35) for the face's font to stand for";
    VerdanaStandsFor Italic(ItalicFamily);
    ASSERT_TRUE(Italic.Set());

    const std::wstring Ready = L"MirvadoItalicFace" + std::to_wstring(GetCurrentProcessId());
    HANDLE Event = CreateEventW(nullptr, TRUE, FALSE, Ready.c_str());
    ASSERT_NE(Event, nullptr);
    ASSERT_TRUE(SetEnvironmentVariableW(ChildVariable, Ready.c_str()));
    const std::wstring Exe = ExePath();
    std::wstring Line =
        L"\"" + Exe +
        L"\" --gtest_filter=GdiItalicFace.TheOverhangHoldsTheInkAndThePainterEqualsDrawClock";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    const BOOL Started = CreateProcessW(Exe.c_str(), Line.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &Startup, &Process);
    SetEnvironmentVariableW(ChildVariable, nullptr);
    if (Started) {
        const HANDLE Either[2] = {Event, Process.hProcess};
        WaitForMultipleObjects(2, Either, FALSE, 60000);
    }
    Italic.Restore();
    CloseHandle(Event);
    ASSERT_TRUE(Started);
    const DWORD Waited = WaitForSingleObject(Process.hProcess, 240000);
    DWORD Status = 99;
    GetExitCodeProcess(Process.hProcess, &Status);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    EXPECT_EQ(Waited, WAIT_OBJECT_0);
    EXPECT_EQ(Status, 0u) << "the checks with the italic face failed (see the output above)";
}
