// The settings file on Linux: our INI engine over POSIX files. Every write replaces the file as a
// whole (a temporary file beside it, synced, renamed over it) under an exclusive advisory lock on
// its folder, so a crash in the middle of a write or two clocks writing at once never lose a key;
// reads take the same lock shared. Where no temporary file can be made beside a file that is
// itself writable, the file is rewritten in place, as the Windows profile functions do. No access
// waits long for the lock: a holder that is stopped, or a network folder that hangs, turns a write
// into a refused one (kept and made again later) and a read into one without the lock.
#include "platform/Profile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Text.h"
#include "platform/gtk/FilePaths.h"
#include "platform/gtk/IniEngine.h"

namespace {

// A file descriptor closed on every way out.
class ScopedFd {
public:
    explicit ScopedFd(int Fd = -1) : Fd(Fd) {}
    ~ScopedFd() {
        if (Fd >= 0) ::close(Fd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int Get() const { return Fd; }
    int Release() {
        const int Old = Fd;
        Fd = -1;
        return Old;
    }
    void Reset(int New) {
        if (Fd >= 0) ::close(Fd);
        Fd = New;
    }

private:
    int Fd;
};

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::string& Path, std::string& Text) {
    Text.clear();
    ScopedFd Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (Fd.Get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat Info;
    if (::fstat(Fd.Get(), &Info) != 0) return ReadResult::Failed;
    // Only a regular file is a settings file: a fifo or a device could block or never end.
    if (!S_ISREG(Info.st_mode)) {
        errno = S_ISDIR(Info.st_mode) ? EISDIR : EINVAL;
        return ReadResult::Failed;
    }
    char Buffer[65536];
    for (;;) {
        const ssize_t Count = ::read(Fd.Get(), Buffer, sizeof Buffer);
        if (Count == 0) return ReadResult::Ok;
        if (Count < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Failed;
        }
        Text.append(Buffer, static_cast<std::size_t>(Count));
    }
}

bool WriteAll(int Fd, const std::string& Text) {
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t Count = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (Count == 0) {
            errno = ENOSPC;  // nothing taken: no room (a file system that never says why)
            return false;
        }
        if (Count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Done += static_cast<std::size_t>(Count);
    }
    return true;
}

// The file that a write replaces: a symbolic link is followed, so that the link stays a link.
bool ResolveTarget(const std::string& Path, std::string& Target) {
    struct stat Info;
    if (::lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) {
        Target = Path;
        return true;
    }
    char* Resolved = ::realpath(Path.c_str(), nullptr);
    if (Resolved == nullptr) return false;
    Target = Resolved;
    std::free(Resolved);
    return true;
}

// How long an access waits for another process to let go of the folder's lock. A writer holds it
// for milliseconds; one that is stopped, or a network folder that hangs, must not freeze the clock.
constexpr std::chrono::milliseconds LockPatience{2000};
// Once a wait has run out, that folder's lock is tried only briefly until it is free again, so the
// dozen accesses of a start-up do not each wait the whole time.
constexpr std::chrono::milliseconds StuckLockPatience{50};

enum class LockState {
    Held,
    Unavailable,  // the folder cannot be opened or offers no locks: go on without
    Busy,         // another process held it for the whole wait
};

std::set<std::string>& StuckFolders() {
    static std::set<std::string> Stuck;
    return Stuck;
}

// How long an access to Folder waits for its lock now.
std::chrono::nanoseconds PatienceFor(const std::string& Folder) {
    return StuckFolders().count(Folder) != 0 ? StuckLockPatience : LockPatience;
}

// An advisory lock on the folder that holds the file: LOCK_EX for a writer, LOCK_SH for a reader.
// The folder stays the same object while the file is replaced by rename, and no lock file is left
// lying beside the settings. Lock keeps the lock while it is held.
LockState LockFolder(const std::string& Folder, int Mode, ScopedFd& Lock,
                     std::chrono::nanoseconds Patience) {
    std::set<std::string>& Stuck = StuckFolders();
    ScopedFd Fd(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Fd.Get() < 0) return LockState::Unavailable;
    const auto Start = std::chrono::steady_clock::now();
    std::chrono::nanoseconds Pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(Fd.Get(), Mode | LOCK_NB) == 0) {
            Stuck.erase(Folder);
            Lock.Reset(Fd.Release());
            return LockState::Held;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LockState::Unavailable;
        const auto Waited = std::chrono::steady_clock::now() - Start;
        if (Waited >= Patience) {
            Stuck.insert(Folder);
            return LockState::Busy;
        }
        std::this_thread::sleep_for(std::min(Pause, Patience - Waited));
        Pause = std::min<std::chrono::nanoseconds>(Pause * 2, std::chrono::milliseconds(50));
    }
}

std::string LeafOf(const std::string& Path) { return Path.substr(Path.rfind('/') + 1); }

std::string TemporaryPrefix(const std::string& Target) { return Target + ".tmp-"; }

// Temporary files of this target that a writer killed mid-write left behind. Only called under
// the folder lock, which every writer holds while its temporary file exists.
void RemoveStaleTemporaries(const std::string& Target) {
    const std::string Folder = DirectoryOf(Target);
    const std::string Prefix = LeafOf(TemporaryPrefix(Target));
    DIR* Dir = ::opendir(Folder.c_str());
    if (Dir == nullptr) return;
    while (const dirent* Entry = ::readdir(Dir)) {
        const std::string_view Leaf(Entry->d_name);
        if (Leaf.substr(0, Prefix.size()) == Prefix && Leaf.size() > Prefix.size())
            ::unlinkat(::dirfd(Dir), Entry->d_name, 0);
    }
    ::closedir(Dir);
}

// A new file beside Target, opened for writing; its permissions follow the umask like any new file.
ScopedFd CreateTemporary(const std::string& Target, std::string& TempPath) {
    static unsigned Counter = 0;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        TempPath =
            TemporaryPrefix(Target) + std::to_string(::getpid()) + "-" + std::to_string(++Counter);
        ScopedFd Fd(
            ::open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (Fd.Get() >= 0) return ScopedFd(Fd.Release());
        if (errno != EEXIST) break;
    }
    TempPath.clear();
    return ScopedFd();
}

// Room for Length bytes where the file system reserves none (network and FUSE file systems): the
// missing length goes on the end as line breaks, blank lines after the old text, and reaches the
// disk before the old text is touched, since a network file system may say the disk is full only
// at the sync. The overwrite that follows then needs no new room. Without the room, the file is
// cut back to its old text.
bool PadToLength(int Fd, off_t OldLength, off_t Length) {
    const std::string Padding(static_cast<std::size_t>(Length - OldLength), '\n');
    std::size_t Done = 0;
    bool Ok = true;
    while (Ok && Done < Padding.size()) {
        const ssize_t Count = ::pwrite(Fd, Padding.data() + Done, Padding.size() - Done,
                                       OldLength + static_cast<off_t>(Done));
        if (Count > 0) {
            Done += static_cast<std::size_t>(Count);
        } else if (Count == 0 || errno != EINTR) {
            if (Count == 0) errno = ENOSPC;  // nothing taken: no room
            Ok = false;
        }
    }
    if (Ok && ::fdatasync(Fd) == 0) return true;
    const int Error = errno;
    // Should the cut fail too, blank lines after the old text read as nothing.
    [[maybe_unused]] const bool Cut = ::ftruncate(Fd, OldLength) == 0;
    errno = Error;
    return false;
}

// Rewrites Target where it is, for a folder in which no temporary file can be made. A shorter text
// goes in padded with line breaks to the old length, so that after that one write the file reads
// whole at every step: the new keys and then blank lines, never the old text's tail as cut-off or
// repeated keys. Only once the padded text is on the disk is the file cut to length. Room for a
// longer text is reserved first, so a full disk refuses the write before the old text is touched.
// What this cannot promise is a crash during the one write itself: the file is the only copy of
// the settings and nothing may be made beside it to write first, so the new text's beginning can
// end up over the old text's end.
bool RewriteInPlace(const std::string& Target, const std::string& Text) {
    ScopedFd Fd(::open(Target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (Fd.Get() < 0) return false;
    struct stat Info;
    if (::fstat(Fd.Get(), &Info) != 0) return false;
    if (!S_ISREG(Info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const off_t Length = static_cast<off_t>(Text.size());
    // A longer text must fit, before the old one is touched: within the file size this process
    // may write, and in room reserved on the disk. The room is reserved without the file's length
    // changing: a length grown first would read, should the write not follow, as the old text and
    // a tail of zero bytes. Where nothing can be reserved, the length grows by line breaks.
    rlimit Limit{};
    if (Length > Info.st_size && ::getrlimit(RLIMIT_FSIZE, &Limit) == 0 &&
        Limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(Length) > Limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    if (Length > Info.st_size &&
        ::fallocate(Fd.Get(), FALLOC_FL_KEEP_SIZE, Info.st_size, Length - Info.st_size) != 0) {
        // A real refusal ends here; file systems without reservation get their room another way.
        if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) return false;
        if (!PadToLength(Fd.Get(), Info.st_size, Length)) return false;
    }
    if (Length >= Info.st_size) {
        if (!WriteAll(Fd.Get(), Text)) return false;
    } else {
        std::string Padded = Text;
        Padded.append(static_cast<std::size_t>(Info.st_size - Length), '\n');
        // The padded text reaches the disk before the cut: a file system may store a new length
        // before the bytes written over the old ones.
        if (!WriteAll(Fd.Get(), Padded) || ::fdatasync(Fd.Get()) != 0 ||
            ::ftruncate(Fd.Get(), Length) != 0)
            return false;
    }
    if (::fsync(Fd.Get()) != 0) return false;
    return ::close(Fd.Release()) == 0;
}

bool ReplaceFile(const std::string& Target, const std::string& Text) {
    std::string TempPath;
    ScopedFd Temp = CreateTemporary(Target, TempPath);
    if (Temp.Get() < 0) {
        // A folder we may not write holding a file we may: write the file itself.
        if ((errno == EACCES || errno == EPERM) && ::access(Target.c_str(), W_OK) == 0)
            return RewriteInPlace(Target, Text);
        return false;
    }

    bool Ok = WriteAll(Temp.Get(), Text);
    struct stat Old;
    if (Ok && ::stat(Target.c_str(), &Old) == 0) {
        // The replacement keeps what the old file's owner had set.
        Ok = ::fchmod(Temp.Get(), Old.st_mode & 07777) == 0;
        if (Ok && ::fchown(Temp.Get(), Old.st_uid, Old.st_gid) != 0 && ::geteuid() == 0) Ok = false;
    }
    Ok = Ok && ::fsync(Temp.Get()) == 0;
    Ok = ::close(Temp.Release()) == 0 && Ok;
    Ok = Ok && ::rename(TempPath.c_str(), Target.c_str()) == 0;
    if (!Ok) {
        const int Error = errno;
        ::unlink(TempPath.c_str());
        errno = Error;
        return false;
    }
    // The rename itself reaches the disk with the folder.
    ScopedFd Folder(::open(DirectoryOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Folder.Get() >= 0) ::fsync(Folder.Get());
    return true;
}

}  // namespace

std::optional<UnicodeString> ProfileTryReadString(const UnicodeString& File,
                                                  const UnicodeString& Section,
                                                  const UnicodeString& Key) {
    try {
        std::string Target;
        if (!ResolveTarget(ToUtf8(File), Target)) return std::nullopt;
        // Shared with other readers, never with a writer, so a file being rewritten in place is not
        // read half done. A lock that stays busy is not waited for: a file replaced by rename is
        // whole at every moment.
        ScopedFd Lock;
        const std::string Folder = DirectoryOf(Target);
        LockFolder(Folder, LOCK_SH, Lock, PatienceFor(Folder));
        std::string Text;
        if (ReadWholeFile(Target, Text) != ReadResult::Ok) return std::nullopt;
        return IniReadValue(Text, Section, Key);
    } catch (...) {
        return std::nullopt;
    }
}

UnicodeString ProfileReadString(const UnicodeString& File, const UnicodeString& Section,
                                const UnicodeString& Key) {
    return ProfileTryReadString(File, Section, Key).value_or(UnicodeString());
}

namespace {

// Writes one value unless the key holds another text than Expected; 0 when done, ECANCELED when
// the key held another text, else the reason for the refusal as an errno value, with Found set to
// what the key held then where that is known.
int WriteValue(const std::string& Path, const UnicodeString& Section, const UnicodeString& Key,
               const UnicodeString& Value, const std::optional<UnicodeString>& Expected,
               std::optional<UnicodeString>& Found) {
    Found.reset();
    std::string Target;
    if (!ResolveTarget(Path, Target)) return errno;
    const std::string Folder = DirectoryOf(Target);
    const std::chrono::nanoseconds Patience = PatienceFor(Folder);
    ScopedFd Lock;
    const LockState Locked = LockFolder(Folder, LOCK_EX, Lock, Patience);
    if (Locked == LockState::Busy) {
        // Writing beside a holder that does not let go could lose what it writes: this value waits
        // for a later write instead. What the holder is writing is older than this value, so the
        // key is read once its write has ended, waited for as long again.
        // Should it not end, the file as it was before (whole: every write replaces it by rename).
        ScopedFd Shared;
        LockFolder(Folder, LOCK_SH, Shared, Patience);
        std::string Text;
        if (ReadWholeFile(Target, Text) != ReadResult::Failed) Found = IniReadValue(Text, Section, Key);
        return EWOULDBLOCK;
    }
    if (Locked == LockState::Held) RemoveStaleTemporaries(Target);

    // Read under the lock, so that a key another process has just written is kept.
    std::string Text;
    const ReadResult Read = ReadWholeFile(Target, Text);
    if (Read == ReadResult::Failed) return errno;
    const UnicodeString Now = IniReadValue(Text, Section, Key);
    if (Expected && Now != *Expected) return ECANCELED;
    // From here on a refusal leaves the key as it was read.
    Found = Now;
    // A file we may not write stays as it is, even where the folder would let us replace it.
    if (Read == ReadResult::Ok && ::access(Target.c_str(), W_OK) != 0) return errno;
    const std::string OldText = Text;
    if (!IniWriteValue(Text, Section, Key, Value)) return EINVAL;
    if (Text == OldText) return 0;  // the file already says so
    return ReplaceFile(Target, Text) ? 0 : errno;
}

// Nothing else tells a user on Linux that the choices made will not be there at the next start:
// say so once per file, with the reason, on the standard error.
void ReportRefusedWrite(const std::string& Path, int Error) {
    static std::set<std::string> Reported;
    if (!Reported.insert(Path).second) return;
    const char* Reason = Error == EWOULDBLOCK ? "another process keeps it locked"
                                              : std::strerror(Error != 0 ? Error : EIO);
    std::fprintf(stderr, "mirvado: the settings file %s could not be written: %s\n", Path.c_str(),
                 Reason);
}

std::string HomeFolder() {
    if (const char* Home = std::getenv("HOME"); Home && Home[0] == '/') return Home;
    // HOME unset or odd (a service, sudo -H): the password database knows.
    if (const passwd* Entry = ::getpwuid(::geteuid());
        Entry && Entry->pw_dir && Entry->pw_dir[0] == '/')
        return Entry->pw_dir;
    return {};
}

}  // namespace

ProfileWriteResult ProfileWriteStringIf(const UnicodeString& File, const UnicodeString& Section,
                                        const UnicodeString& Key, const UnicodeString& Value,
                                        const std::optional<UnicodeString>& Expected,
                                        std::optional<UnicodeString>& Found) {
    Found.reset();
    try {
        if (File.empty()) return ProfileWriteResult::Refused;
        const std::string Path = ToUtf8(File);
        const int Error = WriteValue(Path, Section, Key, Value, Expected, Found);
        if (Error == 0) return ProfileWriteResult::Written;
        if (Error == ECANCELED) return ProfileWriteResult::Changed;
        ReportRefusedWrite(Path, Error);
        return ProfileWriteResult::Refused;
    } catch (...) {
        Found.reset();
        return ProfileWriteResult::Refused;
    }
}

bool ProfileWriteString(const UnicodeString& File, const UnicodeString& Section,
                        const UnicodeString& Key, const UnicodeString& Value) {
    std::optional<UnicodeString> Found;
    return ProfileWriteStringIf(File, Section, Key, Value, std::nullopt, Found) ==
           ProfileWriteResult::Written;
}

UnicodeString ProfileUserFile() {
    try {
        // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
        std::string Folder;
        if (const char* Config = std::getenv("XDG_CONFIG_HOME"); Config && Config[0] == '/') {
            Folder = Config;
        } else {
            const std::string Home = HomeFolder();
            if (Home.empty()) return {};
            Folder = Home + (Home.back() == '/' ? "" : "/") + ".config";
        }
        if (Folder.back() != '/') Folder += '/';
        return FromUtf8(Folder + "mirvado/mirvado.INI");
    } catch (...) {
        return {};
    }
}

bool ProfileFileExists(const UnicodeString& File) {
    try {
        // Through a symbolic link: one that leads nowhere is no settings file.
        struct stat Info;
        return !File.empty() && ::stat(ToUtf8(File).c_str(), &Info) == 0;
    } catch (...) {
        return false;
    }
}

bool ProfileMakeFolder(const UnicodeString& File) {
    try {
        const std::string Folder = DirectoryOf(ToUtf8(File));
        // Each missing folder from the top down; the configuration folders are the user's alone.
        for (std::size_t Slash = Folder.find('/', 1);; Slash = Folder.find('/', Slash + 1)) {
            const std::string Part = Folder.substr(0, Slash);
            if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) {
                ReportRefusedWrite(ToUtf8(File), errno);
                return false;
            }
            if (Slash == std::string::npos) break;
        }
        struct stat Info;
        return ::stat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
    } catch (...) {
        return false;
    }
}

void ProfileFlush(const UnicodeString&) {
    // Every write is on disk before it returns; there is nothing to flush.
}
