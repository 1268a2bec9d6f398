// The settings file on Windows: the system's own profile functions.
#include "platform/Profile.h"
#include "platform/win32/Win32.h"

namespace {

// Room for 2048 characters, so a value of up to 2047 is seen whole.
constexpr DWORD ValueBufferLength = 2048;

}  // namespace

UnicodeString ProfileReadString(const UnicodeString& File, const UnicodeString& Section,
                                const UnicodeString& Key) {
    try {
        wchar_t Buffer[ValueBufferLength] = {};
        const DWORD Count =
            GetPrivateProfileStringW(Wide(Section), Wide(Key), L"", Buffer, ValueBufferLength, Wide(File));
        return UnicodeString(reinterpret_cast<const char16_t*>(Buffer),
                             Count < ValueBufferLength ? Count : ValueBufferLength - 1);
    } catch (...) {
        return {};
    }
}

bool ProfileWriteString(const UnicodeString& File, const UnicodeString& Section, const UnicodeString& Key,
                        const UnicodeString& Value) {
    return WritePrivateProfileStringW(Wide(Section), Wide(Key), Wide(Value), Wide(File)) != 0;
}

void ProfileFlush(const UnicodeString& File) {
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(File));
}
