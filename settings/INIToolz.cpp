#include "settings/INIToolz.h"

#include "platform/Profile.h"
#include "toolbox/Toolz.h"

namespace {

// One access to the file: releasing it flushes, whatever happened in between.
class IniAccess {
public:
    explicit IniAccess(const UnicodeString& FileName)
        : File(FileName.empty() ? SettingsFileName(AppFileName()) : FileName) {}
    ~IniAccess() {
        try {
            ProfileFlush(File);
        } catch (...) {
            // The flush result is not reported.
        }
    }
    IniAccess(const IniAccess&) = delete;
    IniAccess& operator=(const IniAccess&) = delete;

    const UnicodeString File;
};

}  // namespace

// Settings failures are absorbed here and nowhere else: reads fall back to their default and
// writes are dropped, including when memory runs out while building a path or a text.

std::int32_t IniReadInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Default,
                        const UnicodeString& FileName) {
    try {
        IniAccess Access(FileName);
        std::int32_t Value = Default;
        return ParseIniInteger(ProfileReadString(Access.File, Section, Key), Value) ? Value : Default;
    } catch (...) {
        return Default;
    }
}

bool IniReadBool(const UnicodeString& Section, const UnicodeString& Key, bool Default,
                 const UnicodeString& FileName) {
    return IniReadInt(Section, Key, Default ? 1 : 0, FileName) != 0;
}

void IniWriteInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Value,
                 const UnicodeString& FileName) {
    try {
        IniAccess Access(FileName);
        ProfileWriteString(Access.File, Section, Key, IntStr(Value));
    } catch (...) {
        // Dropped: the caller keeps its own state and the next start reads the earlier value.
    }
}

void IniWriteBool(const UnicodeString& Section, const UnicodeString& Key, bool Value,
                  const UnicodeString& FileName) {
    try {
        IniAccess Access(FileName);
        ProfileWriteString(Access.File, Section, Key, Value ? u"1" : u"0");
    } catch (...) {
    }
}
