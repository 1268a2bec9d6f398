// One value of an INI file: read, write, flush. Windows uses the profile functions; Linux our
// own INI engine with the same observable behaviour.
#pragma once

#include <optional>

#include "platform/Types.h"

// Reads at most 2047 characters of the value; gives the empty text when the file, section or key
// does not exist or cannot be read. Never throws.
UnicodeString ProfileReadString(const UnicodeString& File, const UnicodeString& Section,
                                const UnicodeString& Key);
// The same read, but nothing when the file itself cannot be read (missing, unreadable, a dangling
// link): "the key has no value" and "the file could not be asked" are then told apart. Never
// throws.
std::optional<UnicodeString> ProfileTryReadString(const UnicodeString& File,
                                                  const UnicodeString& Section,
                                                  const UnicodeString& Key);
// Creates the file and the section when missing. False when the write is refused. Never throws.
bool ProfileWriteString(const UnicodeString& File, const UnicodeString& Section,
                        const UnicodeString& Key, const UnicodeString& Value);
// What became of a write of one value.
enum class ProfileWriteResult {
    Written,  // the file holds the value (or already did)
    Changed,  // nothing written: the key no longer held the text expected
    Refused,  // the system refused the write
};
// Writes Value for Key only when Expected is not given or the key still holds exactly Expected
// (the empty text: the key has no value, or the file does not exist). When the write is refused,
// Found receives what the key holds then, once a write of another process under way at that
// moment has ended (waited for once more, as long as the write itself waited; should it not end,
// what the key held before it): the empty text when the file does not exist, nothing when the file
// cannot be read. On
// Linux the check, the write and Found are one access under the folder's lock, so no write of
// another clock comes between them; the Windows profile functions offer no lock, so there they
// are calls in a row. Never throws.
ProfileWriteResult ProfileWriteStringIf(const UnicodeString& File, const UnicodeString& Section,
                                        const UnicodeString& Key, const UnicodeString& Value,
                                        const std::optional<UnicodeString>& Expected,
                                        std::optional<UnicodeString>& Found);
// Flushes cached writes of the file to disk; the result is not reported.
void ProfileFlush(const UnicodeString& File);

// The user's own settings file where the platform keeps one: on Linux
// $XDG_CONFIG_HOME/mirvado/mirvado.INI, or ~/.config/mirvado/mirvado.INI when XDG_CONFIG_HOME is
// unset or not an absolute path. Empty on Windows, where the settings always lie beside the
// executable, and when no home folder is known. Never throws.
UnicodeString ProfileUserFile();
// True when a file is found under the name File. On Linux a symbolic link counts only when it
// leads to something: a dangling link is no settings file. Never throws.
bool ProfileFileExists(const UnicodeString& File);
// Makes the folder that holds File, with any missing parents, readable by the user alone. True
// when the folder exists afterwards. Never throws.
bool ProfileMakeFolder(const UnicodeString& File);
