#include "platform/CommandLine.h"

namespace {

bool IsSeparator(char16_t C) { return C <= 0x20; }

}  // namespace

std::vector<UnicodeString> SplitCommandLine(const UnicodeString& Line) {
    std::vector<UnicodeString> Arguments;
    const std::size_t N = Line.size();
    std::size_t P = 0;
    for (;;) {
        // Blanks and any number of empty "" pairs in front of an argument are passed over.
        for (;;) {
            while (P < N && IsSeparator(Line[P])) ++P;
            if (P + 1 < N && Line[P] == u'"' && Line[P + 1] == u'"')
                P += 2;
            else
                break;
        }
        UnicodeString Argument;
        while (P < N && !IsSeparator(Line[P])) {
            if (Line[P] == u'"') {
                // A quoted stretch keeps its blanks; an unclosed one runs to the end.
                ++P;
                while (P < N && Line[P] != u'"') Argument += Line[P++];
                if (P < N) ++P;
            } else {
                Argument += Line[P++];
            }
        }
        if (Argument.empty()) break;
        Arguments.push_back(std::move(Argument));
    }
    return Arguments;
}
