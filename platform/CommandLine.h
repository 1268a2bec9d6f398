// Splitting a command line the way the Windows run-time library does for the program.
#pragma once

#include <vector>

#include "platform/Types.h"

// All arguments, the program's path first: runs of U+0000..U+0020 separate; a double quote runs
// to the next one or the end of the line, its characters belong to the argument and both quotes
// are dropped; a pair of quotes at the start of an argument is skipped; no escape character.
// Splitting stops at the first argument that comes out empty.
std::vector<UnicodeString> SplitCommandLine(const UnicodeString& Line);
