// One value of the settings file per call. Every access opens the file, reads or writes one key,
// flushes and lets go; only the file's path, what this run last saw of each key and the choices
// that could not be written yet are kept. No failure reaches the caller: a read that cannot produce
// a value gives the default, and a write that cannot be done follows the rules below.
//
// The rules of a write (tests/sim plays them over thousands of interleavings of clocks that share
// one file on a disk that refuses writes, fails reads, holds its lock and dies mid-write):
// 1. A write of the value that this run's last read of the key gave, with no write of that key in
//    between, is the start-up write-back, not a choice. It goes in only where the key still holds
//    the text that read found, so it can only fill a missing key or put a value in its written
//    form; it is skipped when that read could not read the file, and dropped when refused. Nothing
//    the user did not choose replaces a stored value.
// 2. Every other write is a choice. A refused choice waits; a newer write of the same key from this
//    run replaces it.
// 3. With the next write to the same file that succeeds, each waiting choice goes in unless its key
//    no longer holds the choice's baseline: then another clock wrote after the refusal, and its
//    newer value stays. The check and the write are one access of the file.
// 4. The baseline is what the key held at the refusal, once a write of another clock under way at
//    that moment has ended (that write is older than the choice). When the file could not be read
//    then, it is what this run last saw of the key (read, written or found at a refusal); a choice
//    whose key this run has never seen is dropped, since it could only go in blindly, over a value
//    that may be newer.
// So a choice that is not the newest is never written over a newer one, and the newest choice is
// in the file once its clock has written again, except: it was still waiting when its clock ended;
// another clock's write under way at the refusal did not end within the wait, and changed the key
// (taken for a newer write); the file could not be read at the refusal and another clock had
// changed the key since this run last saw it (taken for a newer write); rule 4's dropped choice.
// The file holds no order of its writes, so a clock cannot tell those apart from newer writes.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "settings/IniFormat.h"

// An empty file name stands for DefaultSettingsFile(); any other name is used unchanged.

// The settings file of this run: the file beside the executable (SettingsFileName(AppFileName()))
// when it exists there or the platform keeps no per-user file (Windows), otherwise the per-user
// file (ProfileUserFile), whose folder is made on the first write. Worked out once, by
// ChooseSettingsFile or at the first access, so that the settings stay where they were when the
// executable is replaced or moved while it runs.
UnicodeString DefaultSettingsFile();
// Works the settings file out afresh and forgets the values that could not be written. The main
// block calls it first thing.
void ChooseSettingsFile();

// The value of an accepted integer text (ParseIniInteger), else Default.
std::int32_t IniReadInt(const UnicodeString& Section, const UnicodeString& Key,
                        std::int32_t Default, const UnicodeString& FileName = u"");
// An integer read with 1 or 0 as its default; true when it is not 0.
bool IniReadBool(const UnicodeString& Section, const UnicodeString& Key, bool Default,
                 const UnicodeString& FileName = u"");
// Writes the decimal text of Value.
void IniWriteInt(const UnicodeString& Section, const UnicodeString& Key, std::int32_t Value,
                 const UnicodeString& FileName = u"");
// Writes "1" for true, "0" for false.
void IniWriteBool(const UnicodeString& Section, const UnicodeString& Key, bool Value,
                  const UnicodeString& FileName = u"");
