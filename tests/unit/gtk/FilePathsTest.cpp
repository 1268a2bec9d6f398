// The folder of a Linux file name, as the settings file and the window icon find it.
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/FilePaths.h"

namespace {

TEST(DirectoryOf, IsTheTextBeforeTheLastSlashAndAlwaysAFolder) {
    const struct {
        const char* Path;
        const char* Folder;
    } Cases[] = {
        {"/home/u/.config/mirvado/mirvado.INI", "/home/u/.config/mirvado"},
        {"/mirvado.INI", "/"},  // the root folder, not an empty name
        {"mirvado.INI", "."},
        {"bin/mirvado", "bin"},
        {"/opt/my.apps/mirvado", "/opt/my.apps"},
        {"", "."},
    };
    for (const auto& C : Cases) EXPECT_EQ(DirectoryOf(C.Path), C.Folder) << C.Path;
}

}  // namespace
