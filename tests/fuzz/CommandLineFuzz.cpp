// Any command line splits without failing, and quoting each argument gives the same arguments back.
#include <cstdint>
#include <cstdlib>

#include "platform/CommandLine.h"

// Builds a line from the fuzzer's bytes, splits it and aborts if an argument is empty or holds a
// quote, or if the arguments together outgrow the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
    static const char16_t Alphabet[] = u" \t\"a/\u00E5";
    UnicodeString Line;
    for (std::size_t I = 0; I < Size; ++I) {
        // A byte from 0xF0 up takes the next two as one code unit: F0 00 41 gives "A".
        if (Bytes[I] < 0xF0 || I + 2 >= Size) {
            Line += Alphabet[Bytes[I] % (sizeof Alphabet / sizeof Alphabet[0] - 1)];
        } else {
            Line += static_cast<char16_t>(Bytes[I + 1] << 8 | Bytes[I + 2]);
            I += 2;
        }
    }
    const std::vector<UnicodeString> Arguments = SplitCommandLine(Line);
    std::size_t Total = 0;
    UnicodeString Quoted;
    for (const UnicodeString& Argument : Arguments) {
        if (Argument.empty() || Argument.find(u'"') != UnicodeString::npos) std::abort();
        Total += Argument.size();
        // Plain quoting needs no escapes, since the check above rules out inner quotes.
        Quoted += u" \"" + Argument + u"\"";
    }
    if (Total > Line.size()) std::abort();
    if (SplitCommandLine(Quoted) != Arguments) std::abort();
    return 0;
}
