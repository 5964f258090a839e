// The operations that replace an existing container, delete and encrypt over it, alike: one
// writer at a time, a symbolic link stays a link, the owner and group are kept where permitted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "engine/container_operations.h"
#include "engine/classic/encrypt.h"
#include "platform/file_system_wrapper.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using enum ResultKind;

std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A file system on which this process may never give a file away, as for an ordinary user.
class OwnerRefusingFileSystem final : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  platform::Error SetOwner(const std::string&, std::uint32_t, std::uint32_t) override {
    return platform::Error::kPermission;
  }
};

class ReplacingTest : public OperationsTest {
 protected:
  struct Operation {
    const char* name;
    // Replaces the container at `path`; the new one has `entries` entries.
    std::function<Result(const OperationContext&, const std::string& path)> run;
    std::uint64_t entries;
  };

  void SetUp() override {
    sources_ = {MakeFile("a.txt", PatternBytes(5000, 1)), MakeFile("b.txt", PatternBytes(100, 2)),
                MakeFile("c.txt", PatternBytes(7000, 3))};
    const std::string replacement = MakeFile("new.txt", "the new container's only file");
    operations_ = {
        {"delete", [](const OperationContext& c, const std::string& path) {
           return DeleteEntries(c, path, kPassword, {1}, nullptr);
         }, 2},
        {"encrypt over", [replacement](const OperationContext& c, const std::string& path) {
           return EncryptFiles(c, {{replacement, 0}}, path, CompressionMode::kStore, kPassword);
         }, 1},
        // Changes the container in place, with the same lock and the same refusals.
        {"add", [replacement](const OperationContext& c, const std::string& path) {
           return AddToContainer(c, path, kPassword, {{replacement, 0}}, CompressionMode::kStore, nullptr);
         }, 4},
    };
  }

  // A container of the three sources at `name` (a path inside the test's folder).
  std::string MakeContainer(const std::string& name = "box.code") {
    return Encrypt(sources_, CompressionMode::kStore, name);
  }

  std::vector<std::string> sources_;
  std::vector<Operation> operations_;
};

// While another writer holds the container's lock (the desktop program, another tvx), the
// operation fails at once: the container keeps every byte and no file is made beside it. Once
// the lock is released it goes through.
TEST_F(ReplacingTest, WhileAnotherWriterHoldsTheLockTheContainerIsNotTouched) {
  for (const Operation& op : operations_) {
    SCOPED_TRACE(op.name);
    const std::string box = MakeContainer();
    const std::string before = Contents(box);
    const std::set<std::string> files = FilesIn(dir.path());
    {
      platform::Error error = platform::Error::kOk;
      const auto held = platform::RealFileSystem().LockExclusive(box, &error);
      ASSERT_TRUE(held) << platform::ErrorText(error);
      EXPECT_EQ(op.run(Context(), box), Result::Failure(kInUse, box, platform::Error::kInUse));
      EXPECT_EQ(Contents(box), before);
      EXPECT_EQ(FilesIn(dir.path()), files);
    }
    EXPECT_EQ(op.run(Context(), box), Result());
    EXPECT_EQ(ReadBack(box).count, op.entries);
    EXPECT_EQ(FilesIn(dir.path()), files);
  }
}

// A container its owner may not write (mode 0444, or the read-only attribute on Windows) is
// refused as write-protected, even by a process that could write it (root): every byte and the
// mode stay, and no file is made beside it.
TEST_F(ReplacingTest, AWriteProtectedContainerIsRefused) {
  for (const Operation& op : operations_) {
    SCOPED_TRACE(op.name);
    const std::string box = MakeContainer();
    std::filesystem::permissions(Utf8(box), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    const std::string before = Contents(box);
    const std::set<std::string> files = FilesIn(dir.path());
    EXPECT_EQ(op.run(Context(), box).kind(), kWriteProtected);
    EXPECT_EQ(Contents(box), before);
    EXPECT_EQ(platform::RealFileSystem().Stat(box)->permissions & 0222, 0u);
    EXPECT_EQ(FilesIn(dir.path()), files);
    std::filesystem::permissions(Utf8(box), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(op.run(Context(), box), Result());
    EXPECT_EQ(ReadBack(box).count, op.entries);
  }
}

// Through a symbolic link the link's target is replaced: the link stays a link, and no file is
// left beside either.
TEST_F(ReplacingTest, ThroughALinkTheTargetIsReplaced) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links are a POSIX facility here";
#else
  std::filesystem::create_directory(dir.path() / "real");
  for (const Operation& op : operations_) {
    SCOPED_TRACE(op.name);
    const std::string target = MakeContainer("real/box.code");
    const std::filesystem::path link = dir.path() / "link.code";
    std::filesystem::remove(link);
    std::filesystem::create_symlink("real/box.code", link);
    const std::set<std::string> files = FilesIn(dir.path());

    EXPECT_EQ(op.run(Context(), Narrow(link.string())), Result());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "real/box.code");
    EXPECT_EQ(ReadBack(target).count, op.entries);
    EXPECT_EQ(FilesIn(dir.path()), files);
    EXPECT_EQ(FilesIn(dir.path() / "real"), std::set<std::string>{"box.code"});
  }
#endif
}

// The replacement keeps the owner and group where this process may give it them; where it may
// not, the operation still succeeds, with the container its own.
TEST_F(ReplacingTest, TheOwnerAndGroupAreKeptWherePermitted) {
#ifdef _WIN32
  GTEST_SKIP() << "owners are user and group ids on POSIX only";
#else
  for (const Operation& op : operations_) {
    SCOPED_TRACE(op.name);
    const std::string box = MakeContainer();
    OwnerRefusingFileSystem refusing(platform::RealFileSystem());
    EXPECT_EQ(op.run(Context(refusing, NoProgress()), box), Result());
    EXPECT_EQ(ReadBack(box).count, op.entries);
  }
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  for (const Operation& op : operations_) {
    SCOPED_TRACE(op.name);
    const std::string box = MakeContainer();
    ASSERT_EQ(chown(Utf8(box).c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(Utf8(box).c_str(), 0640), 0);
    EXPECT_EQ(op.run(Context(), box), Result());
    struct stat st;
    ASSERT_EQ(stat(Utf8(box).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
#endif
}

}  // namespace
}  // namespace tvx::testing
