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
        const DWORD Count = GetPrivateProfileStringW(Wide(Section), Wide(Key), L"", Buffer,
                                                     ValueBufferLength, Wide(File));
        return UnicodeString(reinterpret_cast<const char16_t*>(Buffer),
                             Count < ValueBufferLength ? Count : ValueBufferLength - 1);
    } catch (...) {
        return {};
    }
}

std::optional<UnicodeString> ProfileTryReadString(const UnicodeString& File,
                                                  const UnicodeString& Section,
                                                  const UnicodeString& Key) {
    try {
        // The profile functions read a file they cannot open as an empty one: ask first.
        const HANDLE Handle =
            CreateFileW(Wide(File), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Handle == INVALID_HANDLE_VALUE) return std::nullopt;
        CloseHandle(Handle);
        return ProfileReadString(File, Section, Key);
    } catch (...) {
        return std::nullopt;
    }
}

bool ProfileWriteString(const UnicodeString& File, const UnicodeString& Section,
                        const UnicodeString& Key, const UnicodeString& Value) {
    return WritePrivateProfileStringW(Wide(Section), Wide(Key), Wide(Value), Wide(File)) != 0;
}

ProfileWriteResult ProfileWriteStringIf(const UnicodeString& File, const UnicodeString& Section,
                                        const UnicodeString& Key, const UnicodeString& Value,
                                        const std::optional<UnicodeString>& Expected,
                                        std::optional<UnicodeString>& Found) {
    Found.reset();
    try {
        // The profile functions keep no lock between two calls: the check and the write follow
        // each other as closely as they can.
        if (Expected) {
            const std::optional<UnicodeString> Now = ProfileTryReadString(File, Section, Key);
            if (!Now && ProfileFileExists(File)) return ProfileWriteResult::Refused;
            if (Now.value_or(UnicodeString()) != *Expected) return ProfileWriteResult::Changed;
        }
        if (ProfileWriteString(File, Section, Key, Value)) return ProfileWriteResult::Written;
        Found = ProfileTryReadString(File, Section, Key);
        if (!Found && !ProfileFileExists(File)) Found.emplace();
        return ProfileWriteResult::Refused;
    } catch (...) {
        Found.reset();
        return ProfileWriteResult::Refused;
    }
}

void ProfileFlush(const UnicodeString& File) {
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(File));
}

// The program's settings lie beside the executable: there is no per-user file on Windows.
UnicodeString ProfileUserFile() { return {}; }

bool ProfileFileExists(const UnicodeString& File) {
    return !File.empty() && GetFileAttributesW(Wide(File)) != INVALID_FILE_ATTRIBUTES;
}

bool ProfileMakeFolder(const UnicodeString& File) {
    try {
        const std::size_t Last = File.find_last_of(u"\\/");
        if (Last == UnicodeString::npos) return true;  // the current folder
        const UnicodeString Folder = File.substr(0, Last);
        // Each folder from the top down; a drive or share root already exists.
        for (std::size_t Sep = Folder.find_first_of(u"\\/", 1);;
             Sep = Folder.find_first_of(u"\\/", Sep + 1)) {
            const UnicodeString Part = Folder.substr(0, Sep);
            if (!Part.empty() && Part.back() != u':') CreateDirectoryW(Wide(Part), nullptr);
            if (Sep == UnicodeString::npos) break;
        }
        const DWORD Attributes = GetFileAttributesW(Wide(Folder));
        return Attributes != INVALID_FILE_ATTRIBUTES &&
               (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } catch (...) {
        return false;
    }
}
