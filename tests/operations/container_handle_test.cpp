// The container handle: one opening per command, one key derivation per sealed container, and
// the operations on a handle reading the file they opened, whatever happens to its name meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/container.h"
#include "engine/sealed/encrypt.h"
#include "engine/sealed/format.h"
#include "operations_fixture.h"
#include "platform/file_system_wrapper.h"
#include "platform/path.h"

namespace tvx::testing {
namespace {

// The key-derivation cost that MakeContainer hands to every sealed container it writes.
constexpr KdfCost kCheapCost{1, 8};

// Passes every call on and counts how often one file is opened, a lock counting as an opening.
class OpeningCountingFileSystem final : public platform::FileSystemWrapper {
 public:
  OpeningCountingFileSystem(platform::FileSystem& base, std::string watched)
      : FileSystemWrapper(base), watched_(std::move(watched)) {}
  // The path is matched by exact string equality, so the same file reached under another spelling
  // is not counted.
  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer_size) override {
    if (path == watched_) ++openings;
    return FileSystemWrapper::OpenForRead(path, error, buffer_size);
  }
  // A lock on the watched path adds to the same counter as a read opening. The delete command,
  // opened for change, is expected to reach 2 with this.
  std::unique_ptr<platform::FileLock> LockExclusive(const std::string& path, platform::Error* error) override {
    if (path == watched_) ++openings;
    return FileSystemWrapper::LockExclusive(path, error);
  }
  // Public so the test can read it after the container handle has been destroyed.
  int openings = 0;

 private:
  std::string watched_;
};

class ContainerHandleTest : public OperationsTest {
 protected:
  // Writes two sources and packs them as name.code. The first is "-a.txt", holding `first`, so
  // entry 0 carries the caller's text. The second is 70000 patterned bytes. Classic containers go
  // through the fixture's zip Encrypt, sealed ones through EncryptSealed. The path of the
  // container is returned.
  std::string MakeContainer(bool sealed, const std::string& name, const std::string& first) {
    const std::vector<std::string> files{MakeFile(name + "-a.txt", first), MakeFile(name + "-b.bin", PatternBytes(70000))};
    if (!sealed) return Encrypt(files, CompressionMode::kZip, name + ".code");
    std::vector<EncryptSource> sources;
    for (const std::string& file : files) sources.push_back({file, 1000});
    const std::string out = PathOf(name + ".code");
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_EQ(EncryptSealed(Context(), sources, out, kPassword, {true, kCheapCost}), Result());
    return out;
  }
};

// What each command does with its container, in the order the command line does it.
struct Command {
  const char* name;
  OpenOptions::Access access;
  // Runs the command on the opened handle, with the output folder as its second argument.
  std::function<Result(Container&, const std::string& folder)> run;
  // How often the watched container file may be opened or locked while the command runs.
  int openings;
};

// For each of the two formats and each command, a fresh container is opened through the counting
// file system and the command is run on that one handle. The counts are checked only after the
// handle is gone: one key derivation for a sealed container and none for a classic one, however
// many operations the command chains.
TEST_F(ContainerHandleTest, EveryCommandOpensOnceOrTwiceAndDerivesTheSealedKeyOnce) {
  const Command commands[] = {
      {"list", OpenOptions::Access::kRead,
       [](Container& c, const std::string&) {
         std::vector<ListedEntry> listed;
         return c.List(&listed);
       },
       1},
      {"decrypt after listing and planning", OpenOptions::Access::kRead,
       [](Container& c, const std::string& folder) {
         std::vector<ListedEntry> listed;
         OutputPlan plan;
         DecryptReport report;
         if (Result r = c.List(&listed); !r.ok()) return r;
         if (Result r = c.PlanOutputs(Selection::All(), folder, &plan); !r.ok()) return r;
         DecryptTarget target;
         target.folder = folder;
         return c.Decrypt(target, &report);
       },
       1},
      {"test one entry after listing", OpenOptions::Access::kRead,
       [](Container& c, const std::string&) {
         std::vector<ListedEntry> listed;
         TestReport report;
         if (Result r = c.List(&listed); !r.ok()) return r;
         return c.Test(Selection::Only({1}), &report);
       },
       1},
      {"stream one entry", OpenOptions::Access::kRead,
       [this](Container& c, const std::string&) {
         // The sink is created on the real file system at another path, so it adds nothing to the
         // count.
         auto sink = platform::RealFileSystem().Create(PathOf("sink.bin"));
         StreamedEntry entry;
         return c.StreamEntry(1, {*sink, "sink", PathOf("")}, &entry);
       },
       1},
      {"delete after listing", OpenOptions::Access::kChange,
       [](Container& c, const std::string&) {
         std::vector<ListedEntry> listed;
         DeletedCounts counts;
         if (Result r = c.List(&listed); !r.ok()) return r;
         return c.Delete(Selection::Only({0}), &counts);
       },
       2},
  };
  for (const bool sealed : {false, true}) {
    for (const Command& command : commands) {
      SCOPED_TRACE(std::string(sealed ? "sealed " : "classic ") + command.name);
      // The container is rewritten for every command, so delete's removal of entry 0 never carries
      // over into the next case.
      const std::string box = MakeContainer(sealed, "box", "first");
      const std::string out = PathOf("out");
      // An empty output folder for each case keeps the decrypt command from meeting files written
      // by an earlier case.
      std::filesystem::remove_all(Utf8(out));
      std::filesystem::create_directory(Utf8(out));
      OpeningCountingFileSystem fs(platform::RealFileSystem(), box);
      // The derivation counter is not reset between cases, so it is read as a difference.
      const std::int64_t derivationsBefore = SealedKeyDerivations();
      {
        // Declared inside the block so the handle is destroyed before the counts are checked; any
        // opening or derivation made while closing is counted too.
        std::unique_ptr<Container> container;
        OpenOptions options;
        options.access = command.access;
        // The counting file system reaches the container through the context, so only this
        // command's openings are seen.
        ASSERT_EQ(OpenContainer(Context(fs, NoProgress()), box, kPassword, &container, options), Result());
        ASSERT_EQ(command.run(*container, out), Result());
      }
      EXPECT_EQ(SealedKeyDerivations() - derivationsBefore, sealed ? 1 : 0);
      EXPECT_EQ(fs.openings, command.openings);
    }
  }
}

// The name is renamed over after listing, yet entry 0 still decrypts to the first container's
// text. So the handle keeps reading the file it opened rather than opening the name again.
TEST_F(ContainerHandleTest, TheListingAndTheDecryptionReadTheFileThatWasOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "a file that is open cannot be replaced on Windows";
#else
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "classic");
    const std::string box = MakeContainer(sealed, "box", "the first container");
    const std::string other = MakeContainer(sealed, "other", "another container");
    std::unique_ptr<Container> container;
    ASSERT_EQ(OpenContainer(Context(), box, kPassword, &container), Result());
    std::vector<ListedEntry> listed;
    ASSERT_EQ(container->List(&listed), Result());
    ASSERT_EQ(listed.size(), 2u);
    // Another writer replaces the container by name between the listing and the decryption.
    std::filesystem::rename(Utf8(other), Utf8(box));
    const std::string out = PathOf(sealed ? "out-sealed" : "out-classic");
    std::filesystem::create_directory(Utf8(out));
    DecryptTarget target;
    target.folder = out;
    target.selection = Selection::Only({0});
    DecryptReport report;
    ASSERT_EQ(container->Decrypt(target, &report), Result());
    EXPECT_EQ(report.written, 1);
    // The restored file is looked up under the entry's tree path when it has one, otherwise under
    // its narrowed name.
    EXPECT_EQ(Contents(platform::JoinPath(out, listed[0].treePath.empty() ? Narrow(listed[0].name.utf8()) : listed[0].treePath)),
              "the first container");
  }
#endif
}

TEST_F(ContainerHandleTest, TheFormatDecidesWhatTheHandleCanDoBeforeAnyPassword) {
  // A header that examination takes as the legacy format, padded with 5000 zero bytes.
  const std::string legacy = MakeFile("legacy.code", std::string("7064384352") + std::string(5000, '\0'));
  const std::string classic = MakeContainer(false, "classic", "x");
  const std::string sealed = MakeContainer(true, "sealed", "x");
  struct Case {
    std::string path;
    bool listable;
    std::size_t maxPassword;
  } cases[] = {{legacy, false, 16}, {classic, true, 16}, {sealed, true, kMaxSealedPasswordCharacters}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::int64_t derivationsBefore = SealedKeyDerivations();
    std::unique_ptr<Container> container;
    ASSERT_EQ(ExamineContainer(Context(), c.path, {}, &container), Result());
    EXPECT_EQ(container->traits().listable, c.listable);
    EXPECT_EQ(container->traits().maxPasswordCharacters, c.maxPassword);
    // Examining a sealed container must not derive a key, since no password has been given yet.
    EXPECT_EQ(SealedKeyDerivations(), derivationsBefore);
    // Nothing but the password check comes before Unlock.
    std::vector<ListedEntry> listed;
    // A legacy handle reports its format rather than a password error.
    EXPECT_EQ(container->List(&listed).kind(), c.listable ? ResultKind::kWrongPassword : ResultKind::kLegacyFormat);
  }
  std::unique_ptr<Container> none;
  // A plain text file is rejected as no container, and a missing path as unreadable.
  EXPECT_EQ(ExamineContainer(Context(), MakeFile("plain.txt", "no container here"), {}, &none).kind(),
            ResultKind::kNotContainer);
  EXPECT_EQ(ExamineContainer(Context(), PathOf("missing.code"), {}, &none).kind(), ResultKind::kCannotRead);
}

}  // namespace
}  // namespace tvx::testing
