// File names on Linux.
#pragma once

#include <string>

// The folder that holds Path: the text before its last "/"; "/" for a name in the root folder,
// "." for a name without any folder.
inline std::string DirectoryOf(const std::string& Path) {
    const std::size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    if (Slash == 0) return "/";
    return Path.substr(0, Slash);
}
