// Any bytes as a settings file: reads never fail, and a write changes exactly the one key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Text.h"
#include "platform/gtk/IniEngine.h"

namespace {

// Probe names from a small ASCII alphabet, so that they often meet names in the text and their
// case-blind equality is plain ASCII.
UnicodeString ProbeName(FuzzedDataProvider& Data) {
    static const char Alphabet[] = "MainmAINSizesizeX ;=[]\t\"'";
    UnicodeString Name;
    const std::size_t Length = Data.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t I = 0; I < Length; ++I)
        Name += Alphabet[Data.ConsumeIntegralInRange<std::size_t>(0, sizeof Alphabet - 2)];
    return Name;
}

UnicodeString ProbeValue(FuzzedDataProvider& Data) {
    static const char Alphabet[] = "0123456789-xX$abc";
    UnicodeString Value;
    const std::size_t Length = Data.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t I = 0; I < Length; ++I)
        Value += Alphabet[Data.ConsumeIntegralInRange<std::size_t>(0, sizeof Alphabet - 2)];
    return Value;
}

bool SameAscii(const UnicodeString& A, const UnicodeString& B) {
    if (A.size() != B.size()) return false;
    for (std::size_t I = 0; I < A.size(); ++I) {
        auto Up = [](char16_t C) { return C >= u'a' && C <= u'z' ? char16_t(C - 32) : C; };
        if (Up(A[I]) != Up(B[I])) return false;
    }
    return true;
}

void Check(bool Condition) {
    if (!Condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    const UnicodeString Section = ProbeName(Data), Key = ProbeName(Data), Value = ProbeValue(Data);
    const UnicodeString OtherSection = ProbeName(Data), OtherKey = ProbeName(Data);
    const std::string Text = Data.ConsumeRemainingBytesAsString();

    Check(IniReadValue(Text, Section, Key).size() <= IniMaxValueLength);
    const UnicodeString OtherBefore = IniReadValue(Text, OtherSection, OtherKey);

    std::string Written = Text;
    if (!IniWriteValue(Written, Section, Key, Value)) {
        Check(Written == Text);
        return 0;
    }
    Check(IniReadValue(Written, Section, Key) == Value);
    const bool SameKey = SameAscii(Section, OtherSection) && SameAscii(Key, OtherKey);
    if (!SameKey) Check(IniReadValue(Written, OtherSection, OtherKey) == OtherBefore);

    // Writing the same value again changes nothing.
    std::string Again = Written;
    Check(IniWriteValue(Again, Section, Key, Value) && Again == Written);

    // The text decodes without failing whatever it holds.
    Check(FromUtf8(Text).size() <= Text.size());
    return 0;
}
