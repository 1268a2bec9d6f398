// The Linux settings file beyond what the profile functions promise: whole-file replacement under
// a lock, file permissions, refused writes, and writers that die or run side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/Text.h"
#include "platform/gtk/IniEngine.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "settings/INIToolz.h"
#include "toolbox/Toolz.h"

// The calls that take a write to the disk, noted while DiskTrail is set: the test program is
// linked with these wrapped (tests/CMakeLists.txt), so that a test sees their order.
std::vector<std::string>* DiskTrail = nullptr;

namespace {

std::string FileOfDescriptor(int Fd) {
    char Name[PATH_MAX];
    const ssize_t Length =
        ::readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), Name, sizeof Name);
    return Length > 0 ? std::string(Name, static_cast<std::size_t>(Length)) : "?";
}

void Note(const std::string& Call) {
    if (DiskTrail) DiskTrail->push_back(Call);
}

}  // namespace

// While set, every write() of the program takes nothing and says so (returns 0), as a misbehaving
// FUSE file system has been seen to.
bool WritesTakeNothing = false;

extern "C" {
ssize_t __real_write(int Fd, const void* Data, size_t Count);
ssize_t __wrap_write(int Fd, const void* Data, size_t Count) {
    if (WritesTakeNothing && Fd > 2) return 0;
    return __real_write(Fd, Data, Count);
}
int __real_fsync(int Fd);
int __real_fdatasync(int Fd);
int __real_ftruncate(int Fd, off_t Length);
int __real_rename(const char* From, const char* To);

int __wrap_fsync(int Fd) {
    Note("fsync " + FileOfDescriptor(Fd));
    return __real_fsync(Fd);
}
int __wrap_fdatasync(int Fd) {
    Note("fdatasync " + FileOfDescriptor(Fd));
    return __real_fdatasync(Fd);
}
int __wrap_ftruncate(int Fd, off_t Length) {
    Note("ftruncate " + FileOfDescriptor(Fd) + " " + std::to_string(Length));
    return __real_ftruncate(Fd, Length);
}
int __wrap_rename(const char* From, const char* To) {
    Note(std::string("rename ") + From + " " + To);
    return __real_rename(From, To);
}
}

namespace {

namespace fs = std::filesystem;

constexpr uid_t NobodyId = 65534;

class ProfileTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device Random;
        Folder = fs::temp_directory_path() /
                 ("mirvado-profile-" + std::to_string(Random()) + std::to_string(Random()));
        fs::create_directories(Folder);
        Path = Folder / "clock.INI";
        File = Path.u16string();
    }
    void TearDown() override {
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }

    void WriteText(const std::string& Text) const { std::ofstream(Path, std::ios::binary) << Text; }
    std::string ReadText() const {
        std::ifstream In(Path, std::ios::binary);
        std::ostringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }
    std::set<std::string> Listing() const {
        std::set<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(Folder))
            Names.insert(Entry.path().filename().string());
        return Names;
    }
    static struct stat StatOf(const fs::path& Of) {
        struct stat Info {};
        EXPECT_EQ(::lstat(Of.c_str(), &Info), 0);
        return Info;
    }

    fs::path Folder;
    fs::path Path;
    UnicodeString File;
};

// Runs Body in a child process and gives its exit status; Body returns the status.
template <typename Function>
int InChild(Function Body) {
    const pid_t Child = ::fork();
    if (Child == 0) ::_exit(Body());
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

// As an ordinary user: root writes through permission bits, the program's users do not.
bool BecomeNobody() {
    if (::geteuid() != 0) return true;
    return ::setgid(NobodyId) == 0 && ::setuid(NobodyId) == 0;
}

TEST_F(ProfileTest, ReadsNeverTouchTheFileOrTheFolder) {
    WriteText("[Main]\nSize=400\n");
    ASSERT_EQ(::chmod(Path.c_str(), 0640), 0);
    const struct stat Before = StatOf(Path);
    const auto NamesBefore = Listing();

    EXPECT_EQ(ProfileReadString(File, u"Main", u"Size"), u"400");
    EXPECT_EQ(ProfileReadString(File, u"Main", u"Missing"), u"");
    EXPECT_EQ(ProfileReadString(File, u"Missing", u"Size"), u"");
    ProfileFlush(File);

    const struct stat After = StatOf(Path);
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
    EXPECT_EQ(After.st_mtim.tv_sec, Before.st_mtim.tv_sec);
    EXPECT_EQ(Listing(), NamesBefore);
}

TEST_F(ProfileTest, AWriteReplacesTheFileWholeAndLeavesNothingBeside) {
    WriteText("[Main]\nSize=400\n");
    const struct stat Before = StatOf(Path);
    ASSERT_TRUE(ProfileWriteString(File, u"Main", u"X", u"640"));
    EXPECT_NE(StatOf(Path).st_ino, Before.st_ino);
    EXPECT_EQ(ReadText(), "[Main]\nSize=400\nX=640\n");
    EXPECT_EQ(Listing(), std::set<std::string>{"clock.INI"});
}

TEST_F(ProfileTest, AWriteKeepsThePermissionsOfTheFile) {
    WriteText("[Main]\nSize=400\n");
    ASSERT_EQ(::chmod(Path.c_str(), 0604), 0);
    ASSERT_TRUE(ProfileWriteString(File, u"Main", u"Size", u"200"));
    EXPECT_EQ(StatOf(Path).st_mode & 07777, 0604u);
}

TEST_F(ProfileTest, ANewFileGetsThePermissionsTheUmaskAllows) {
    const mode_t Old = ::umask(027);
    const bool Written = ProfileWriteString(File, u"Main", u"Size", u"200");
    ::umask(Old);
    ASSERT_TRUE(Written);
    EXPECT_EQ(StatOf(Path).st_mode & 07777, 0640u);
}

TEST_F(ProfileTest, AWriteGoesThroughASymbolicLink) {
    const fs::path Real = Folder / "real.INI";
    std::ofstream(Real, std::ios::binary) << "[Main]\nSize=400\n";
    fs::create_symlink(Real, Path);
    ASSERT_TRUE(ProfileWriteString(File, u"Main", u"Size", u"200"));
    EXPECT_TRUE(fs::is_symlink(Path));
    EXPECT_EQ(ProfileReadString(Real.u16string(), u"Main", u"Size"), u"200");
}

TEST_F(ProfileTest, AnUnchangedValueLeavesTheFileAsItIs) {
    WriteText("[Main]\nSize=400\n");
    const struct stat Before = StatOf(Path);
    ASSERT_TRUE(ProfileWriteString(File, u"Main", u"Size", u"400"));
    EXPECT_EQ(StatOf(Path).st_ino, Before.st_ino);
}

TEST_F(ProfileTest, ANonRegularFileIsNeitherReadNorReplaced) {
    ASSERT_EQ(::mkfifo(Path.c_str(), 0644), 0);
    // A fifo would block a reader forever; it is no settings file.
    EXPECT_EQ(IniReadInt(u"Main", u"Size", 200, File), 200);
    EXPECT_FALSE(ProfileWriteString(File, u"Main", u"Size", u"400"));
    EXPECT_TRUE(fs::is_fifo(Path));
}

struct RefusedPlace {
    const char* Name;
    mode_t FolderMode;
    mode_t FileMode;
};

class ProfileRefusedTest : public ProfileTest, public testing::WithParamInterface<RefusedPlace> {};

// The writer runs as an ordinary user in a child process, since root may write anywhere.
TEST_P(ProfileRefusedTest, WritesAreDroppedReadsStillWork) {
    const std::string Text = "; mine\n[Main]\nSize=400\n";
    WriteText(Text);
    // Handing the files to another user needs root; an ordinary user cannot set this case up.
    if (::chown(Folder.c_str(), NobodyId, NobodyId) != 0 && errno == EPERM)
        GTEST_SKIP() << "cannot give files to another user here (needs root): "
                     << std::strerror(errno);
    ASSERT_EQ(::chown(Folder.c_str(), NobodyId, NobodyId), 0) << std::strerror(errno);
    ASSERT_EQ(::chown(Path.c_str(), NobodyId, NobodyId), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(Path.c_str(), GetParam().FileMode), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), GetParam().FolderMode), 0);
    const auto NamesBefore = Listing();

    const int Status = InChild([&] {
        if (!BecomeNobody()) return 10;
        if (ProfileWriteString(File, u"Main", u"Size", u"200")) return 11;
        IniWriteInt(u"Main", u"X", 640, File);
        IniWriteBool(u"New", u"LockMode", true, File);
        return IniReadInt(u"Main", u"Size", 200, File) == 400 ? 0 : 12;
    });
    ::chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), Text);
    EXPECT_EQ(Listing(), NamesBefore);
}

INSTANTIATE_TEST_SUITE_P(Places, ProfileRefusedTest,
                         testing::Values(RefusedPlace{"ReadOnlyFile", 0755, 0444},
                                         RefusedPlace{"ReadOnlyBoth", 0555, 0444}),
                         [](const testing::TestParamInfo<RefusedPlace>& Info) {
                             return std::string(Info.param.Name);
                         });

TEST_F(ProfileTest, AFullDiskDropsTheWriteAndKeepsTheOldFile) {
    const std::string Text = "[Main]\nSize=400\n" + std::string(4000, ';') + "\n";
    WriteText(Text);
    // A file size limit fails the write of the temporary file as a full disk would.
    const int Status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 10;
        return ProfileWriteString(File, u"Main", u"Size", u"200") ? 11 : 0;
    });
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), Text);
    EXPECT_EQ(Listing(), std::set<std::string>{"clock.INI"});
}

// A file system that takes no byte and reports no error refuses the write instead of being asked
// for ever.
TEST_F(ProfileTest, AWriteThatTakesNothingIsRefused) {
    WriteText("[Main]\nSize=400\n");
    const int Status = InChild([&] {
        WritesTakeNothing = true;
        const bool Written = ProfileWriteString(File, u"Main", u"Size", u"200");
        WritesTakeNothing = false;
        return Written ? 11 : 0;
    });
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), "[Main]\nSize=400\n");
    EXPECT_EQ(Listing(), std::set<std::string>{"clock.INI"});
}

// A writable file in a folder the user may not write: no temporary file can be made beside it, so
// the file itself is rewritten, shorter or longer, and nothing else appears in the folder.
TEST_F(ProfileTest, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
    WriteText("; mine\n[Main]\nSize=4000\n");
    ASSERT_EQ(::chown(Folder.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chown(Path.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chmod(Path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
    const auto NamesBefore = Listing();
    const ino_t Inode = StatOf(Path).st_ino;

    const int Status = InChild([&] {
        if (!BecomeNobody()) return 10;
        if (!ProfileWriteString(File, u"Main", u"Size", u"5")) return 11;
        if (ReadText() != "; mine\n[Main]\nSize=5\n") return 12;
        IniWriteInt(u"Main", u"X", 640, File);
        return 0;
    });
    ::chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), "; mine\n[Main]\nSize=5\nX=640\n");
    EXPECT_EQ(StatOf(Path).st_ino, Inode);
    EXPECT_EQ(Listing(), NamesBefore);
}

TEST_F(ProfileTest, AFullDiskRefusesAnInPlaceWriteBeforeTouchingTheFile) {
    const std::string Text = "[Main]\nSize=400\n" + std::string(4000, ';') + "\n";
    WriteText(Text);
    ASSERT_EQ(::chown(Folder.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chown(Path.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
    const int Status = InChild([&] {
        if (!BecomeNobody()) return 10;
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{Text.size() + 2, Text.size() + 2};
        if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 11;
        return ProfileWriteString(File, u"Main", u"Size", u"1234567") ? 12 : 0;
    });
    ::chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), Text);
}

// Makes every later call of the system function Number in this process fail with Error.
bool FailSystemCall(long Number, int Error) {
    sock_filter Filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(Number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (Error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog Program{static_cast<unsigned short>(std::size(Filter)), Filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) == 0;
}

// A rewrite in place that fails after its one write, at the cut to the new length: the file holds
// the new text and blank lines, not the old text's tail as garbled or repeated keys.
TEST_F(ProfileTest, AnInPlaceRewriteStoppedBeforeTheCutLeavesTheFileWhole) {
    const std::string Long(40, '7');
    WriteText("; mine\n[Main]\nSize=" + Long + "\nX=640\n[Tail]\nEnd=1\n");
    ASSERT_EQ(::chown(Folder.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chown(Path.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
    const int Status = InChild([&] {
        if (!BecomeNobody()) return 10;
        if (!FailSystemCall(SYS_ftruncate, EIO)) return 11;
        return ProfileWriteString(File, u"Main", u"Size", u"5") ? 12 : 0;
    });
    ::chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), "; mine\n[Main]\nSize=5\nX=640\n[Tail]\nEnd=1\n" +
                              std::string(Long.size() - 1, '\n'));
}

// A rewrite in place of a longer text that fails at its one write, after room for it was
// reserved: the file is left as it was, not grown to the new length with a tail of zero bytes.
TEST_F(ProfileTest, AnInPlaceRewriteThatGrowsAndFailsAtItsWriteLeavesTheOldText) {
    const std::string Text = "; mine\n[Main]\nSize=4\n[Tail]\nEnd=1\n";
    WriteText(Text);
    ASSERT_EQ(::chown(Folder.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chown(Path.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
    const int Status = InChild([&] {
        if (!BecomeNobody()) return 10;
        if (!FailSystemCall(SYS_write, EIO)) return 11;
        return ProfileWriteString(File, u"Main", u"Size", u"1234567") ? 12 : 0;
    });
    ::chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), Text);
}

// A disk that fills up during a longer text's rewrite in place, on a file system that reserves
// nothing (network and FUSE file systems refuse fallocate). A file size limit the writer cannot
// look up stands for the full disk: it cuts the write short where the disk would, with no warning
// before. Room: the bytes beyond the old text the disk takes (none: no limit).
struct UnreservedRoom {
    const char* Name;
    std::optional<rlim_t> Room;
    bool FullAtTheSync;  // the disk says it is full only when the data is synced, as NFS does
    bool Written;
};

class ProfileUnreservedTest : public ProfileTest,
                              public testing::WithParamInterface<UnreservedRoom> {};

// Either the new text or the old one, never the new text's start over the old text's end.
TEST_P(ProfileUnreservedTest, AGrowingRewriteInPlaceLeavesTheOldTextOrTheNew) {
    const std::string Text = "[Main]\nSize=4\nScheme=1\n";
    WriteText(Text);
    ASSERT_EQ(::chown(Folder.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chown(Path.c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
    const UnreservedRoom Case = GetParam();
    const int Status = InChild([&] {
        if (!BecomeNobody()) return 10;
        if (Case.Room) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit Limit{Text.size() + *Case.Room, Text.size() + *Case.Room};
            if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 11;
        }
        if (!FailSystemCall(SYS_fallocate, EOPNOTSUPP) || !FailSystemCall(SYS_prlimit64, ENOSYS) ||
            !FailSystemCall(SYS_getrlimit, ENOSYS))
            return 12;
        if (Case.FullAtTheSync && !FailSystemCall(SYS_fdatasync, ENOSPC)) return 13;
        return ProfileWriteString(File, u"Main", u"Size", u"2000") == Case.Written ? 0 : 14;
    });
    ::chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), Case.Written ? "[Main]\nSize=2000\nScheme=1\n" : Text);
}

INSTANTIATE_TEST_SUITE_P(Disks, ProfileUnreservedTest,
                         testing::Values(UnreservedRoom{"RoomEnough", std::nullopt, false, true},
                                         UnreservedRoom{"FullAtTheOldLength", 0, false, false},
                                         UnreservedRoom{"FullWithinTheGrowth", 2, false, false},
                                         UnreservedRoom{"FullSaidAtTheSync", std::nullopt, true,
                                                        false}),
                         [](const testing::TestParamInfo<UnreservedRoom>& Info) {
                             return std::string(Info.param.Name);
                         });

// The disk calls a write of Size=5 makes over FileText, in a child process; AsNobody: as an
// ordinary user, with the folder read-only.
std::vector<std::string> DiskTrailOfAWrite(const fs::path& Folder, const fs::path& Path,
                                           const std::string& FileText, bool AsNobody) {
    std::ofstream(Path, std::ios::binary) << FileText;
    if (AsNobody) {
        EXPECT_EQ(::chown(Folder.c_str(), NobodyId, NobodyId), 0);
        EXPECT_EQ(::chown(Path.c_str(), NobodyId, NobodyId), 0);
        EXPECT_EQ(::chmod(Folder.c_str(), 0555), 0);
    }
    int Pipe[2];
    EXPECT_EQ(::pipe(Pipe), 0);
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        if (AsNobody && !BecomeNobody()) ::_exit(10);
        std::vector<std::string> Trail;
        DiskTrail = &Trail;
        const bool Written = ProfileWriteString(Path.u16string(), u"Main", u"Size", u"5");
        DiskTrail = nullptr;
        std::string Out;
        for (const std::string& Call : Trail) Out += Call + "\n";
        if (!Written) Out += "refused\n";
        const bool Sent = ::write(Pipe[1], Out.data(), Out.size()) == ssize_t(Out.size());
        ::_exit(Sent ? 0 : 11);
    }
    ::close(Pipe[1]);
    std::string Text;
    char Buffer[4096];
    for (ssize_t Count; (Count = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Text.append(Buffer, static_cast<std::size_t>(Count));
    ::close(Pipe[0]);
    int Status = -1;
    ::waitpid(Child, &Status, 0);
    ::chmod(Folder.c_str(), 0755);
    EXPECT_EQ(Status, 0);
    std::vector<std::string> Trail;
    std::istringstream Lines(Text);
    for (std::string Line; std::getline(Lines, Line);) Trail.push_back(Line);
    return Trail;
}

std::string Joined(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines) Text += "\n  " + Line;
    return Text;
}

// The new text is on the disk before it takes the file's name, and the new name is on the disk
// before the write returns.
TEST_F(ProfileTest, AReplacementIsSyncedThenRenamedThenItsFolderSynced) {
    const std::vector<std::string> Trail =
        DiskTrailOfAWrite(Folder, Path, "[Main]\nSize=400\n", false);
    const std::string Target = fs::canonical(Path).string();
    ASSERT_EQ(Trail.size(), 3u) << Joined(Trail);
    const std::string Synced = "fsync " + Target + ".tmp-";
    ASSERT_EQ(Trail[0].substr(0, Synced.size()), Synced) << Joined(Trail);
    const std::string Temporary = Trail[0].substr(6);
    EXPECT_EQ(Trail[1], "rename " + Temporary + " " + Target) << Joined(Trail);
    EXPECT_EQ(Trail[2], "fsync " + fs::canonical(Folder).string()) << Joined(Trail);
}

// In place, a shorter text: the padded text reaches the disk before the file is cut, so that no
// file system stores the new length over the old bytes.
TEST_F(ProfileTest, AnInPlaceRewriteIsSyncedBeforeTheCutAndAfterIt) {
    const std::vector<std::string> Trail =
        DiskTrailOfAWrite(Folder, Path, "[Main]\nSize=4000\n", true);
    const std::string Target = fs::canonical(Path).string();
    EXPECT_EQ(Trail, (std::vector<std::string>{"fdatasync " + Target, "ftruncate " + Target + " 14",
                                               "fsync " + Target}))
        << Joined(Trail);
    EXPECT_EQ(ReadText(), "[Main]\nSize=5\n");
}

// Waits up to Limit for one byte on Fd; gives it, or 0 when none came.
char AwaitByte(int Fd, std::chrono::seconds Limit) {
    pollfd Poll{Fd, POLLIN, 0};
    char Byte = 0;
    if (::poll(&Poll, 1, static_cast<int>(Limit.count() * 1000)) != 1 || ::read(Fd, &Byte, 1) != 1)
        return 0;
    return Byte;
}

// A child process that holds the lock of Folder from its return until it is killed; -1 when it
// could not take it.
pid_t HoldFolderLock(const fs::path& Folder) {
    int Ready[2];
    if (::pipe(Ready) != 0) return -1;
    const pid_t Child = ::fork();
    if (Child == 0) {
        const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (Fd < 0 || ::flock(Fd, LOCK_EX) != 0) ::_exit(1);
        if (::write(Ready[1], "h", 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(Ready[1]);
    const char Held = AwaitByte(Ready[0], std::chrono::seconds(30));
    ::close(Ready[0]);
    if (Held == 'h') return Child;
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
    return -1;
}

// Another process that keeps the lock (stopped, or on a network folder that hangs) costs a bounded
// wait, not a frozen clock: the write is refused and said once, a read answers without the lock,
// and the refused value goes in with the next write once the lock is free. The limits here are
// far above the wait; a write that waits for ever never answers at all.
TEST_F(ProfileTest, ALockThatIsNotLetGoRefusesTheWriteInsteadOfWaitingForEver) {
    WriteText("[Main]\nSize=200\n");
    const fs::path Capture = Folder / "stderr.txt";
    const pid_t Holder = HoldFolderLock(Folder);
    ASSERT_GT(Holder, 0);
    int ToParent[2], ToChild[2];
    ASSERT_EQ(::pipe(ToParent), 0);
    ASSERT_EQ(::pipe(ToChild), 0);
    const pid_t Writer = ::fork();
    if (Writer == 0) {
        const int Fd = ::open(Capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (Fd < 0 || ::dup2(Fd, 2) < 0) ::_exit(10);
        if (IniReadInt(u"Main", u"Size", -1, File) != 200) ::_exit(13);  // the clock starts
        IniWriteInt(u"Main", u"Size", 400, File);
        const bool ReadTheFile = IniReadInt(u"Main", u"Size", -1, File) == 200;
        if (::write(ToParent[1], ReadTheFile ? "r" : "?", 1) != 1) ::_exit(11);
        if (AwaitByte(ToChild[0], std::chrono::seconds(60)) != 'g') ::_exit(12);
        IniWriteInt(u"Main", u"X", 640, File);
        ::_exit(0);
    }
    const char Answer = AwaitByte(ToParent[0], std::chrono::seconds(30));
    if (Answer == 0) ::kill(Writer, SIGKILL);
    const std::string WhileHeld = ReadText();
    ::kill(Holder, SIGKILL);
    ::waitpid(Holder, nullptr, 0);
    EXPECT_EQ(::write(ToChild[1], "g", 1), 1);
    int Status = -1;
    ::waitpid(Writer, &Status, 0);
    for (int Fd : {ToParent[0], ToParent[1], ToChild[0], ToChild[1]}) ::close(Fd);

    ASSERT_NE(Answer, 0) << "the write still waited for the lock after 30 s";
    EXPECT_EQ(Answer, 'r') << "the read did not give the file's value";
    EXPECT_EQ(WhileHeld, "[Main]\nSize=200\n");
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ReadText(), "[Main]\nSize=400\nX=640\n");
    std::ifstream Said(Capture);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Said), {}),
              "mirvado: the settings file " + Path.string() +
                  " could not be written: another process keeps it locked\n");
}

// A reader waits while a writer holds the lock, so it never sees a file half rewritten in place.
TEST_F(ProfileTest, AReadWaitsForAWriterThatHoldsTheLock) {
    WriteText("[Main]\nSize=200\n");
    int Ready[2];
    ASSERT_EQ(::pipe(Ready), 0);
    const pid_t Writer = ::fork();
    if (Writer == 0) {
        const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (Fd < 0 || ::flock(Fd, LOCK_EX) != 0) ::_exit(1);
        WriteText("[Main]\nSize=4");  // part-way through the new text
        if (::write(Ready[1], "w", 1) != 1) ::_exit(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WriteText("[Main]\nSize=400\n");
        ::_exit(0);
    }
    ::close(Ready[1]);
    const char Started = AwaitByte(Ready[0], std::chrono::seconds(30));
    const UnicodeString Read = ProfileReadString(File, u"Main", u"Size");
    int Status = -1;
    ::waitpid(Writer, &Status, 0);
    ::close(Ready[0]);
    ASSERT_EQ(Started, 'w');
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(ToUtf8(Read), "400");
}

// A dangling link is no settings file: beside the program it leaves the settings in the user's own
// file, as when nothing is there.
TEST_F(ProfileTest, ASettingsFileExistsOnlyWhereSomethingIsFoundThroughItsName) {
    std::ofstream(Folder / "real.INI") << "[Main]\n";
    fs::create_symlink(Folder / "real.INI", Folder / "link.INI");
    fs::create_symlink(Folder / "gone.INI", Folder / "dangling.INI");
    fs::create_symlink(Folder / "loop.INI", Folder / "loop.INI");
    const struct {
        const char* Leaf;
        bool Exists;
    } Cases[] = {{"real.INI", true},
                 {"link.INI", true},
                 {"dangling.INI", false},
                 {"loop.INI", false},
                 {"missing.INI", false}};
    for (const auto& C : Cases)
        EXPECT_EQ(ProfileFileExists((Folder / C.Leaf).u16string()), C.Exists) << C.Leaf;
    EXPECT_FALSE(ProfileFileExists(u""));
}

// Runs Body in a child process whose standard error goes to a file; gives what it wrote.
template <typename Function>
std::string StandardErrorOf(const fs::path& Capture, Function Body) {
    const int Status = InChild([&] {
        const int Fd = ::open(Capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (Fd < 0 || ::dup2(Fd, 2) < 0) return 10;
        Body();
        return 0;
    });
    EXPECT_EQ(Status, 0);
    std::ifstream In(Capture, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

TEST_F(ProfileTest, ARefusedWriteIsReportedOnceWithItsReason) {
    const fs::path Missing = Folder / "missing" / "clock.INI";
    const std::string Said = StandardErrorOf(Folder / "stderr.txt", [&] {
        IniWriteInt(u"Main", u"Size", 400, Missing.u16string());
        IniWriteInt(u"Main", u"X", 640, File);  // a write that succeeds in between
        IniWriteInt(u"Main", u"Y", 300, Missing.u16string());
        IniWriteBool(u"Main", u"LockMode", true, Missing.u16string());
    });
    EXPECT_EQ(Said, "mirvado: the settings file " + Missing.string() +
                        " could not be written: No such file or directory\n");
}

TEST_F(ProfileTest, NothingIsReportedWhileWritesSucceed) {
    const std::string Said = StandardErrorOf(Folder / "stderr.txt", [&] {
        IniWriteInt(u"Main", u"Size", 400, File);
        IniWriteInt(u"Main", u"Size", 400, File);
        IniReadInt(u"Main", u"Size", 200, (Folder / "missing" / "clock.INI").u16string());
    });
    EXPECT_EQ(Said, "");
}

// Sets an environment variable (or removes it, for null) until the end of the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* Name, const char* Value) : Name(Name) {
        if (const char* Old = std::getenv(Name)) Saved = Old;
        Value ? ::setenv(Name, Value, 1) : ::unsetenv(Name);
    }
    ~ScopedVariable() { Saved ? ::setenv(Name, Saved->c_str(), 1) : ::unsetenv(Name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* Name;
    std::optional<std::string> Saved;
};

std::string PasswordHome() {
    const passwd* Entry = ::getpwuid(::geteuid());
    return Entry && Entry->pw_dir ? Entry->pw_dir : "";
}

struct UserFileCase {
    const char* Name;
    const char* ConfigHome;  // XDG_CONFIG_HOME, null: unset
    const char* Home;        // HOME, null: unset
    std::string Expected;    // "@": the password database's home folder
};

class ProfileUserFileTest : public testing::TestWithParam<UserFileCase> {};

TEST_P(ProfileUserFileTest, FollowsTheBaseDirectoryRules) {
    const ScopedVariable Config("XDG_CONFIG_HOME", GetParam().ConfigHome);
    const ScopedVariable Home("HOME", GetParam().Home);
    std::string Expected = GetParam().Expected;
    if (Expected.front() == '@') Expected = PasswordHome() + Expected.substr(1);
    EXPECT_EQ(ToUtf8(ProfileUserFile()), Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileUserFileTest,
    testing::Values(
        UserFileCase{"ConfigHome", "/srv/cfg", "/home/u", "/srv/cfg/mirvado/mirvado.INI"},
        UserFileCase{"ConfigHomeWithSlash", "/srv/cfg/", "/home/u", "/srv/cfg/mirvado/mirvado.INI"},
        UserFileCase{"NoConfigHome", nullptr, "/home/u", "/home/u/.config/mirvado/mirvado.INI"},
        UserFileCase{"EmptyConfigHome", "", "/home/u", "/home/u/.config/mirvado/mirvado.INI"},
        UserFileCase{"RelativeConfigHomeIsIgnored", "cfg", "/home/u",
                     "/home/u/.config/mirvado/mirvado.INI"},
        UserFileCase{"RootAsHome", nullptr, "/", "/.config/mirvado/mirvado.INI"},
        UserFileCase{"NoHomeAsksThePasswordDatabase", nullptr, nullptr,
                     "@/.config/mirvado/mirvado.INI"},
        UserFileCase{"RelativeHomeAsksThePasswordDatabase", nullptr, "home",
                     "@/.config/mirvado/mirvado.INI"}),
    [](const testing::TestParamInfo<UserFileCase>& Info) { return std::string(Info.param.Name); });

TEST_F(ProfileTest, MakingTheFolderMakesEveryMissingParentForTheUserAlone) {
    const fs::path Deep = Folder / "a" / "b" / "mirvado" / "mirvado.INI";
    ASSERT_TRUE(ProfileMakeFolder(Deep.u16string()));
    for (const fs::path& Made : {Folder / "a", Folder / "a" / "b", Folder / "a" / "b" / "mirvado"})
        EXPECT_EQ(StatOf(Made).st_mode & 07777, 0700u) << Made;
    EXPECT_FALSE(fs::exists(Deep));
    EXPECT_TRUE(ProfileMakeFolder(Deep.u16string()));  // already there
    std::ofstream(Folder / "plain") << "";
    EXPECT_FALSE(ProfileMakeFolder((Folder / "plain" / "mirvado.INI").u16string()));
}

// An executable without a settings file beside it (this test program) keeps its settings in the
// user's configuration folder, which the first write makes.
TEST_F(ProfileTest, WithoutAFileBesideTheProgramTheSettingsAreTheUsersOwn) {
    if (ProfileFileExists(SettingsFileName(AppFileName())))
        GTEST_SKIP() << "a settings file lies beside the program";
    const ScopedVariable Config("XDG_CONFIG_HOME", (Folder / "config").c_str());
    ChooseSettingsFile();
    const UnicodeString Chosen = DefaultSettingsFile();
    const std::int32_t ReadFirst = IniReadInt(u"Main", u"Size", 200);
    const bool FolderAfterRead = fs::exists(Folder / "config");
    IniWriteInt(u"Main", u"Size", 400);
    const std::int32_t ReadBack = IniReadInt(u"Main", u"Size", 200);
    ChooseSettingsFile();

    EXPECT_EQ(fs::path(Chosen), Folder / "config" / "mirvado" / "mirvado.INI");
    EXPECT_EQ(ReadFirst, 200);
    EXPECT_FALSE(FolderAfterRead);
    EXPECT_EQ(ReadBack, 400);
    EXPECT_EQ(StatOf(Folder / "config" / "mirvado").st_mode & 07777, 0700u);
    EXPECT_EQ(ProfileReadString(Chosen, u"Main", u"Size"), u"400");
}

// Filler keys that show a cut-off file at once.
std::string FillerText(int Count) {
    std::string Text = "; settings\n[Main]\nCounter=0\nToggle=0\n";
    for (int I = 0; I < Count; ++I)
        Text += "Filler" + std::to_string(I) + "=" + std::to_string(I * 7) + "\n";
    return Text + "[Tail]\nEnd=1\n";
}

class ProfileKilledWriterTest : public ProfileTest {
protected:
    // Kills a writer that counts Counter up, 40 times at random moments spread over a few writes,
    // and checks after each kill that the counter did not go back and every other line is as it
    // was. InPlace: the writer is an ordinary user and the folder is read-only, so the file is
    // rewritten in place; there the writer also switches Toggle between a long and a short value,
    // so that the text gets shorter too, and a rewrite cut off after its one write may leave blank
    // lines at the end. Unreserved: on a file system that reserves no room (fallocate refused).
    void KillWritersAtRandomMoments(int Fillers, bool InPlace, bool Unreserved = false) {
        WriteText(FillerText(Fillers));
        // Kill moments spread over a few writes, however long a write takes on this machine.
        const auto Begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(ProfileWriteString(File, u"Main", u"Counter", u"0"));
        ASSERT_TRUE(ProfileWriteString(File, u"Main", u"Counter", u"-1"));
        const auto Span = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - Begin);
        WriteText(FillerText(Fillers));
        if (InPlace) {
            ASSERT_EQ(::chown(Folder.c_str(), NobodyId, NobodyId), 0);
            ASSERT_EQ(::chown(Path.c_str(), NobodyId, NobodyId), 0);
            ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
        }
        std::mt19937 Random(12345);
        int Last = 0;
        for (int Round = 0; Round < 40; ++Round) {
            const int Start = Last;
            // The kill moments count from the writer's first write, not from the fork: on a busy
            // machine a child may not run at all within a few writes' time.
            int Ready[2];
            ASSERT_EQ(::pipe(Ready), 0);
            const pid_t Child = ::fork();
            if (Child == 0) {
                ::close(Ready[0]);
                if (InPlace && !BecomeNobody()) ::_exit(10);
                if (Unreserved && !FailSystemCall(SYS_fallocate, EOPNOTSUPP)) ::_exit(11);
                if (::write(Ready[1], "w", 1) != 1) ::_exit(12);
                for (int I = Start + 1;; ++I) {
                    IniWriteInt(u"Main", u"Counter", I, File);
                    if (InPlace) IniWriteInt(u"Main", u"Toggle", I % 2 ? 1000000000 : 1, File);
                }
            }
            ::close(Ready[1]);
            char Started = 0;
            const bool Writing = ::read(Ready[0], &Started, 1) == 1;
            ::close(Ready[0]);
            if (Writing)
                std::this_thread::sleep_for(
                    std::chrono::microseconds(Random() % (3 * Span.count() + 1)));
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
            ASSERT_TRUE(Writing) << "round " << Round << ": the writer ended before writing";

            std::string Text = ReadText();
            const int Counter = IniReadInt(u"Main", u"Counter", -1, File);
            ASSERT_GE(Counter, Last) << "round " << Round;
            Last = Counter;
            // Everything but the counter and the toggle is as before.
            ASSERT_TRUE(IniWriteValue(Text, u"Main", u"Counter", u"0"));
            ASSERT_TRUE(IniWriteValue(Text, u"Main", u"Toggle", u"0"));
            while (InPlace && Text.size() > 1 && Text.ends_with("\n\n")) Text.pop_back();
            ASSERT_EQ(Text, FillerText(Fillers)) << "round " << Round;
        }
        ::chmod(Folder.c_str(), 0755);
        EXPECT_GT(Last, 0);
        // A later write clears what the killed writers left.
        ASSERT_TRUE(ProfileWriteString(File, u"Main", u"Counter", u"0"));
        EXPECT_EQ(Listing(), std::set<std::string>{"clock.INI"});
    }
};

TEST_F(ProfileKilledWriterTest, AWriterKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
    KillWritersAtRandomMoments(3000, false);
}

// The file stays below one page: the kernel writes that in one piece or not at all. A kill during
// a longer write can cut the one write itself, which a rewrite in place cannot guard against.
TEST_F(ProfileKilledWriterTest, AWriterKilledWhileRewritingInPlaceLeavesTheFileWhole) {
    ASSERT_LT(FillerText(150).size() + 20, 4096u);
    KillWritersAtRandomMoments(150, true);
}

// Where no room can be reserved, the room a longer text needs is made first: a kill then leaves
// the old text with blank lines after it, never a tail of zero bytes.
TEST_F(ProfileKilledWriterTest, AWriterKilledWhileRewritingInPlaceWithoutReservationLeavesItWhole) {
    KillWritersAtRandomMoments(150, true, true);
}

UnicodeString NumberedKey(char16_t Prefix, int Number) {
    UnicodeString Key(1, Prefix);
    Key += FromUtf8(std::to_string(Number));
    return Key;
}

TEST_F(ProfileTest, TwoProcessesWritingAtOnceLoseNoKey) {
    constexpr int KeysEach = 150;
    WriteText("[Main]\nSize=400\n");
    auto Writer = [&](char16_t Prefix) {
        const pid_t Child = ::fork();
        if (Child == 0) {
            for (int I = 0; I < KeysEach; ++I)
                IniWriteInt(u"Main", NumberedKey(Prefix, I), I, File);
            ::_exit(0);
        }
        return Child;
    };
    const pid_t A = Writer(u'A');
    const pid_t B = Writer(u'B');
    int StatusA = -1, StatusB = -1;
    ::waitpid(A, &StatusA, 0);
    ::waitpid(B, &StatusB, 0);
    ASSERT_EQ(StatusA, 0);
    ASSERT_EQ(StatusB, 0);

    for (int I = 0; I < KeysEach; ++I) {
        EXPECT_EQ(IniReadInt(u"Main", NumberedKey(u'A', I), -1, File), I);
        EXPECT_EQ(IniReadInt(u"Main", NumberedKey(u'B', I), -1, File), I);
    }
    EXPECT_EQ(IniReadInt(u"Main", u"Size", -1, File), 400);
}

}  // namespace
