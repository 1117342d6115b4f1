/*
 * Checks file streams that keep DOS-style results over a replaceable file system: the real one in
 * a temporary directory, or a fake with chosen failures. Init opens, the operations move data, and
 * Done closes; none of them throws a result at the caller, who reads Status and ErrorInfo instead.
 * The first failure sticks until then, so later calls cannot hide it. Path rules and the errno
 * table are tested separately, because the stream's error codes depend on both.
 */
#include "files/file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/posix/errno_to_dos_code.h"
#include "platform/posix/file_system.h"
#include "support/fake_file_system.h"
#include "support/temp_dir.h"
#include "util/path.h"

namespace trax {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The same errno can need different codes, so each row pairs it with the circumstances in which it
// arose.
struct ErrnoCase {
  const char* name;
  int error_number;
  ErrnoContext context;
  uint16_t dos_error;
};

class ErrnoTableTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTableTest, MapsToDosCode) {
  EXPECT_EQ(DosErrorFromErrno(GetParam().error_number, GetParam().context), GetParam().dos_error);
}

// The second field tells whether the parent folder exists, the third whether the handle is
// read-only. They turn ENOENT from 2 into 3 and EBADF from 6 into 5.
constexpr ErrnoContext kRead{FileOperation::kRead, true, false};
constexpr ErrnoContext kWrite{FileOperation::kWrite, true, false};
constexpr ErrnoContext kNoParent{FileOperation::kOpen, false, false};
constexpr ErrnoContext kWriteReadOnly{FileOperation::kWrite, true, true};

// EIO depends on the direction, 161 for a read and 160 for a write. EOVERFLOW stands for errnos
// without a code of their own, which get 162.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoTableTest,
    ::testing::Values(
        ErrnoCase{"EnoentParentThere", ENOENT, kRead, 2},
        ErrnoCase{"EnoentParentMissing", ENOENT, kNoParent, 3},
        ErrnoCase{"Enotdir", ENOTDIR, kRead, 3}, ErrnoCase{"Emfile", EMFILE, kRead, 4},
        ErrnoCase{"Enfile", ENFILE, kRead, 4}, ErrnoCase{"Eacces", EACCES, kRead, 5},
        ErrnoCase{"Eperm", EPERM, kRead, 5}, ErrnoCase{"Eisdir", EISDIR, kRead, 5},
        ErrnoCase{"Eloop", ELOOP, kRead, 5}, ErrnoCase{"Ebadf", EBADF, kWrite, 6},
        ErrnoCase{"EbadfWriteOnReadOnly", EBADF, kWriteReadOnly, 5},
        ErrnoCase{"Erofs", EROFS, kWrite, 150}, ErrnoCase{"Enxio", ENXIO, kRead, 152},
        ErrnoCase{"Enodev", ENODEV, kRead, 152}, ErrnoCase{"Enomedium", ENOMEDIUM, kRead, 152},
        ErrnoCase{"EioRead", EIO, kRead, 161}, ErrnoCase{"EioWrite", EIO, kWrite, 160},
        ErrnoCase{"Eexist", EEXIST, kWrite, 80}, ErrnoCase{"Other", EOVERFLOW, kRead, 162}),
    [](const auto& row) { return std::string(row.param.name); });

// These errnos are kept apart from real errors because a stream reports a full disk as status -4
// with no code, while EIO keeps its code.
TEST(DiskFullTest, FullDiskErrnosAreShortWrites) {
  EXPECT_TRUE(IsDiskFull(ENOSPC));
  EXPECT_TRUE(IsDiskFull(EDQUOT));
  EXPECT_TRUE(IsDiskFull(EFBIG));
  EXPECT_FALSE(IsDiskFull(EIO));
}

TEST(NormalizePathTest, ResolvesLexically) {
  EXPECT_EQ(NormalizePath("/work", "test.img"), "/work/test.img");
  EXPECT_EQ(NormalizePath("/work/a", "../b//./c.IMG"), "/work/b/c.IMG");
  // A surplus ".." stops at the root instead of failing.
  EXPECT_EQ(NormalizePath("/work", "/x/../../y"), "/y");
  EXPECT_EQ(NormalizePath("/", ".."), "/");
  EXPECT_EQ(NormalizePath("/work", ""), "/work");
  // The trailing slash must survive, since opening relies on it to refuse the name as a file.
  EXPECT_EQ(NormalizePath("/work", "newdir/"), "/work/newdir/");
  EXPECT_EQ(NormalizePath("/work", "/"), "/");
  EXPECT_EQ(ParentDirectory("/work/a.img"), "/work");
  EXPECT_EQ(ParentDirectory("/a.img"), "/");
}

class PosixStreamTest : public ::testing::Test {
 protected:
  TempDir dir;
  PosixFileSystem files;
};

TEST_F(PosixStreamTest, OpenFailuresGiveDosCodesAndNoHandle) {
  FileStream missing(files);
  missing.Init(dir.File("none.img"), kOpenRead);
  EXPECT_EQ(missing.Status, -2);
  EXPECT_EQ(missing.ErrorInfo, 2);
  EXPECT_EQ(missing.Handle, -1);

  FileStream no_path(files);
  no_path.Init(dir.File("nodir/x.img"), kOpenCreate);
  EXPECT_EQ(no_path.ErrorInfo, 3);

  FileStream directory(files);
  directory.Init(dir.path(), kOpenRead);  // Linux would open it; DOS refused
  EXPECT_EQ(directory.ErrorInfo, 5);
  FileStream directory_create(files);
  // A folder in the way gives access denied, not the "file exists" code that a plain file gives.
  directory_create.Init(dir.path(), kOpenCreateNew);
  EXPECT_EQ(directory_create.ErrorInfo, 5);
}

// A missing folder anywhere on the way is a missing path, also where a
// ".." after it would lead back to a folder that exists.
TEST_F(PosixStreamTest, MissingFolderOnTheWayIsPathNotFound) {
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
  WriteFileBytes(dir.File("there.img"), {1});
  // there.img and sub exist, so resolving the names as text alone would open the first case or
  // report 2. Code 2 is right only where every folder on the way is real, as in "sub/../x.img".
  const struct {
    const char* name;
    uint16_t mode;
    int16_t code;
  } cases[] = {
      {"missing/../there.img", kOpenRead, 3},
      {"missing/../new.img", kOpenCreateNew, 3},
      {"sub/missing/../../x.img", kOpenRead, 3},
      {"sub/../x.img", kOpenRead, 2},
      {"sub//x.img", kOpenRead, 2},
      {"sub/./missing/x.img", kOpenCreate, 3},
      {"missing//../there.img", kOpenRead, 3},
  };
  for (const auto& c : cases) {
    FileStream s(files);
    s.Init(dir.File(c.name), c.mode);
    EXPECT_EQ(s.ErrorInfo, c.code) << c.name;
  }
  // The failed create must not have left a file at the place the text of the name leads to.
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.img")));
}

TEST_F(PosixStreamTest, NameWithTrailingSlashIsNeverAFile) {
  FileStream created(files);
  // FullPath comes first, as it does for names from a user, to show that the slash is still there
  // when the file is opened.
  created.Init(files.FullPath(dir.File("newdir/")), kOpenCreateNew);
  EXPECT_EQ(created.Status, -2);
  EXPECT_FALSE(std::filesystem::exists(dir.File("newdir")));
  WriteFileBytes(dir.File("out.img"), {1});
  FileStream opened(files);
  opened.Init(files.FullPath(dir.File("out.img/")), kOpenRead);
  EXPECT_EQ(opened.Status, -2);
  EXPECT_EQ(opened.ErrorInfo, 3);
}

TEST_F(PosixStreamTest, ExclusiveCreateNeverOverwrites) {
  WriteFileBytes(dir.File("a.img"), {1, 2, 3});
  FileStream s(files);
  s.Init(dir.File("a.img"), kOpenCreateNew);
  EXPECT_EQ(s.Status, -2);
  EXPECT_EQ(s.ErrorInfo, kDosFileExists);
  EXPECT_EQ(ReadFileBytes(dir.File("a.img")), (std::vector<uint8_t>{1, 2, 3}));
}

// A reservation for the raw image must not change the image it will
// replace: a power loss before the copy back finds it as it was.
TEST_F(PosixStreamTest, ReserveKeepsTheFilesSizeAndBytes) {
  WriteFileBytes(dir.File("a.img"), {1, 2, 3});
  FileStream s(files);
  s.Init(dir.File("a.img"), kOpenReadWrite);
  ASSERT_EQ(s.Status, 0);
  // Asks for far more than the 3 bytes present, so a reservation that extended the file would show
  // in the size below.
  const FileSystem::ReserveResult reserved = files.Reserve(s.Handle, 1474560);
  EXPECT_TRUE(reserved.reserved);
  EXPECT_EQ(reserved.dos_error, 0);
  EXPECT_EQ(s.GetSize(), 3);
  s.Done();
  EXPECT_EQ(ReadFileBytes(dir.File("a.img")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PosixStreamTest, ShortReadZeroFillsAndSticks) {
  WriteFileBytes(dir.File("a.img"), std::vector<uint8_t>(100, 0x55));
  FileStream s(files);
  s.Init(dir.File("a.img"), kOpenRead);
  uint8_t buf[512];
  // Filled with a value that is neither zero nor file data, so untouched bytes can be told from
  // zeroed ones.
  std::memset(buf, 0xAA, sizeof buf);
  s.Read(buf, 512);
  EXPECT_EQ(s.Status, -3);
  // Reaching the end of the file is no system error, so the status alone tells of it.
  EXPECT_EQ(s.ErrorInfo, 0);
  // The 100 bytes that were there are zeroed too: a short read delivers nothing, not a part.
  EXPECT_EQ(std::count(buf, buf + 512, 0), 512);
  // Sticky: later operations do nothing, a read still zero-fills.
  std::memset(buf, 0xAA, sizeof buf);
  s.Read(buf, 10);
  EXPECT_EQ(buf[0], 0);
  // The zero-fill covers exactly the count asked for; byte 10 lies just beyond it.
  EXPECT_EQ(buf[10], 0xAA);
  EXPECT_EQ(s.GetPos(), -1);
  EXPECT_EQ(s.GetSize(), -1);
  EXPECT_EQ(s.Status, -3);
}

TEST_F(PosixStreamTest, ExclusiveCreateOnADanglingLinkIsAnExistingName) {
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("link.img").c_str()), 0);
  FileStream s(files);
  s.Init(dir.File("link.img"), kOpenCreateNew);
  EXPECT_EQ(s.ErrorInfo, kDosFileExists);
  // The link itself counts as the existing name, and its target must not be created through it.
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
}

// A deleted current directory has no name: a relative name must fail to
// open, never be put into another directory.
TEST_F(PosixStreamTest, RelativeNameInADeletedCurrentDirectoryIsPathNotFound) {
  // The current directory belongs to the whole process, so a child changes it and the other tests
  // keep theirs.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string gone = dir.File("gone");
    if (mkdir(gone.c_str(), 0777) != 0 || chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0)
      _exit(2);
    PosixFileSystem own;
    FileStream s(own);
    s.Init(own.FullPath("x.img"), kOpenCreateNew);
    // The exit code carries the verdict: 0 passed, 1 a check failed, 2 the setup failed. _exit
    // skips destructors, so the child does not tear down the fixture it shares with the parent.
    _exit(own.FullPath("x.img") == "x.img" && s.Status == -2 && s.ErrorInfo == 3 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
}

TEST_F(PosixStreamTest, SeekNegativeMovesToStartAndSizeKeepsPosition) {
  WriteFileBytes(dir.File("a.img"), {1, 2, 3, 4, 5});
  FileStream s(files);
  s.Init(dir.File("a.img"), kOpenRead);
  s.Seek(3);
  EXPECT_EQ(s.GetSize(), 5);
  EXPECT_EQ(s.GetPos(), 3);
  // A negative position is not an error: the stream goes to the start and stays usable.
  s.Seek(-5);
  EXPECT_EQ(s.GetPos(), 0);
  EXPECT_EQ(s.Status, 0);
}

TEST_F(PosixStreamTest, WriteOnReadOnlyIsAccessDenied) {
  WriteFileBytes(dir.File("a.img"), {1});
  FileStream s(files);
  s.Init(dir.File("a.img"), kOpenRead);
  uint8_t b = 7;
  s.Write(&b, 1);
  // The failure is an ordinary error, -1, not a short write, -4, which is kept for a full disk.
  EXPECT_EQ(s.Status, -1);
  EXPECT_EQ(s.ErrorInfo, 5);
  // A zero-byte write (which ends the file) is a write too.
  FileStream t(files);
  t.Init(dir.File("a.img"), kOpenRead);
  t.Truncate();
  EXPECT_EQ(t.Status, -1);
  EXPECT_EQ(t.ErrorInfo, 5);
  // Write access still reads.
  FileStream w(files);
  w.Init(dir.File("a.img"), kOpenWrite);
  w.Read(&b, 1);
  EXPECT_EQ(w.Status, 0);
  EXPECT_EQ(b, 1);
}

TEST_F(PosixStreamTest, ZeroByteWriteAndTruncateEndTheFile) {
  WriteFileBytes(dir.File("a.img"), {1, 2, 3, 4, 5});
  FileStream s(files);
  s.Init(dir.File("a.img"), kOpenReadWrite);
  s.Seek(3);
  // A count of zero cuts the file at the current position, here 3, and needs no buffer. It must
  // not be skipped as a write with nothing to do.
  s.Write(nullptr, 0);
  EXPECT_EQ(s.GetSize(), 3);
  s.Seek(1);
  s.Truncate();
  s.Done();
  EXPECT_EQ(s.Status, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("a.img")), (std::vector<uint8_t>{1}));
}

// The limit acts as a disk that fills up: 1024 of the 4096 bytes fit, and they stay in the file.
TEST_F(PosixStreamTest, FileSizeLimitIsAShortWriteWithoutCode) {
  // Runs in a child so the limit stays there; SIGXFSZ ignored as in the program.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal would kill the child before the write could return its error.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      1024, 1024
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    FileStream s(files);
    s.Init(dir.File("big.img"), kOpenCreate);
    std::vector<uint8_t> data(4096, 1);
    s.Write(data.data(), 4096);
    _exit(s.Status == -4 && s.ErrorInfo == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::filesystem::file_size(dir.File("big.img")), 1024u);
}

TEST_F(PosixStreamTest, CopyFromWritesZerosAfterSourceFails) {
  WriteFileBytes(dir.File("src"), std::vector<uint8_t>(1500, 9));
  FileStream src(files), dst(files);
  src.Init(dir.File("src"), kOpenRead);
  dst.Init(dir.File("dst"), kOpenCreate);
  // The pieces are 1024, 1024 and 952 bytes. The second finds just 476 bytes, so it is zeroed
  // whole, and the third is zeros because the source's failure sticks.
  dst.CopyFrom(src, 3000);  // the second piece comes up short
  EXPECT_EQ(src.Status, -3);
  // The failure stays with the source; the copy looks complete, so a caller has to check both
  // streams.
  EXPECT_EQ(dst.Status, 0);
  std::vector<uint8_t> out = ReadFileBytes(dir.File("dst"));
  ASSERT_EQ(out.size(), 3000u);
  EXPECT_EQ(std::count(out.begin(), out.begin() + 1024, 9), 1024);
  EXPECT_EQ(std::count(out.begin() + 1024, out.end(), 0), 3000 - 1024);
}

TEST_F(PosixStreamTest, TemporaryFileRefusesSymbolicLink) {
  WriteFileBytes(dir.File("victim"), {1, 2, 3});
  ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("tmp").c_str()), 0);
  FileStream s(files);
  s.Init(dir.File("tmp"), kOpenCreateTemp);
  EXPECT_EQ(s.Status, -2);
  EXPECT_EQ(s.ErrorInfo, 5);
  // Refusing comes before any truncation, so the file behind the link keeps its bytes.
  EXPECT_EQ(ReadFileBytes(dir.File("victim")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PosixStreamTest, TemporaryFileWaitsForTheHolderAndReopensADeletedName) {
  FileStream first(files);
  first.Init(dir.File("tmp"), kOpenCreateTemp);
  ASSERT_EQ(first.Status, 0);
  uint8_t mark = 1;
  first.Write(&mark, 1);
  std::atomic<bool> second_opened{false};
  std::thread waiter([&] {
    FileStream second(files);
    // Blocks here until the first stream lets go of the file.
    second.Init(dir.File("tmp"), kOpenCreateTemp);
    second_opened = second.Status == 0;
    uint8_t two = 2;
    second.Write(&two, 1);
    second.Done();
  });
  // Gives the waiter time to reach the lock. On a slow machine it may not get there, which weakens
  // the check below but cannot make it fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Must not be an ASSERT: returning with the thread still joinable would end the whole program.
  EXPECT_FALSE(second_opened.load());
  // Delete while holding the lock, then close: the waiter must not keep the
  // deleted file but make a new one under the name.
  EXPECT_EQ(files.Delete(dir.File("tmp")), 0);
  first.Done();
  waiter.join();
  EXPECT_TRUE(second_opened.load());
  EXPECT_EQ(ReadFileBytes(dir.File("tmp")), (std::vector<uint8_t>{2}));
}

TEST(FakeStreamTest, InjectedFailuresKeepTheFirstCode) {
  testing::FakeFileSystem fake;
  fake.AddFile("a.img", std::vector<uint8_t>(10, 1));
  fake.fail_read = {1, 161};
  FileStream s(fake);
  s.Init("a.img", kOpenRead);
  uint8_t buf[4];
  s.Read(buf, 4);
  EXPECT_EQ(s.Status, -1);
  EXPECT_EQ(s.ErrorInfo, 161);
  // Far beyond the file's 10 bytes, so a read that was really tried would be a short one, with
  // code 0. Keeping 161 shows that it was not.
  s.Seek(100000);
  s.Read(buf, 4);
  EXPECT_EQ(s.ErrorInfo, 161);
}

// A system whose next descriptor is `next`, which records what is closed.
class HandleNumberFileSystem : public testing::FakeFileSystem {
 public:
  // Opens nothing: it hands out the chosen number with no error, so large descriptors need no
  // large number of open files.
  OpenResult Open(const std::string&, uint16_t) override { return {next, 0}; }
  uint16_t Close(int handle) override {
    closed.push_back(handle);
    return 0;
  }
  int next = 0;
  std::vector<int> closed;
};

TEST(FakeStreamTest, ADescriptorBeyondSixteenBitsIsClosedAndRefused) {
  HandleNumberFileSystem files;
  // 32767 is the largest value a signed 16-bit handle holds. Cut to 16 bits, 70003 would become
  // 4467, which could be another file's descriptor.
  for (const int fd : {32767, 32768, 70003}) {
    SCOPED_TRACE(fd);
    files.next = fd;
    // Each round must see its own closes alone.
    files.closed.clear();
    FileStream s(files);
    s.Init("a.img", kOpenRead);
    if (fd == 32767) {
      EXPECT_EQ(s.Status, 0);
      EXPECT_EQ(s.Handle, 32767);
      s.Done();
      EXPECT_EQ(files.closed, std::vector<int>{32767});
    } else {
      EXPECT_EQ(s.Status, FileStream::kStatusInitError);
      EXPECT_EQ(s.ErrorInfo, 4);  // too many open files
      EXPECT_EQ(s.Handle, -1);
      // The full number must be closed, exactly once: without this the refused descriptor would
      // leak, and a shortened one would close the wrong file.
      EXPECT_EQ(files.closed, std::vector<int>{fd});
    }
  }
}

}  // namespace
}  // namespace trax
