// The jobs run the real engine operations on fixtures made here; the recording target shows what
// the dialog would receive.
#include "jobs/job_procs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <thread>

#include "jobs/end_codes.h"
#include "jobs/job_inputs.h"
#include "support/cancel_handoff.h"
#include "support/recording_target.h"
#include "support/temp_dir.h"

namespace tvx::jobs {
namespace {

using testing::RecordingTarget;

// The test posts this code itself from the clear-selection callback, so its place among the job's
// codes shows when the callback ran.
constexpr std::int32_t kSelectionCleared = 1000;  // recorded by the test's list request

// What the job runner hands a job: the real file system, a cancel request and the target; the
// request is the test's own, or one that nothing sets.
JobContext On(NotificationTarget& target, std::atomic<unsigned char>& cancel) {
  // The file system is always the real one, and the cancel token wraps the flag passed in.
  return JobContext(platform::RealFileSystem(), CancelToken(cancel), target);
}
JobContext On(NotificationTarget& target) {
  // It is static, so the token's reference stays valid after this function returns. Nothing ever
  // sets it, so jobs given this context are never cancelled.
  static std::atomic<unsigned char> never{0};
  return On(target, never);
}

// A recording target that runs `action` at the first notification of the operation's progress.
class FirstProgressTarget : public RecordingTarget {
 public:
  explicit FirstProgressTarget(std::function<void()> action) : action_(std::move(action)) {}
  void Post(std::int32_t code, std::int64_t value) override {
    RecordingTarget::Post(code, value);
    // Among value notifications, JN_ENCRYPTING and JN_PROGRESS count as progress.
    if (code == JN_ENCRYPTING || code == JN_PROGRESS) First();
  }
  void PostText(std::int32_t code, std::string text) override {
    const bool progress = code == JN_WRITING || code == JN_LEGACY_WRITING;
    // The notification is recorded before the action runs, so the log already holds it when the
    // action acts.
    RecordingTarget::PostText(code, std::move(text));
    if (progress) First();
  }

 private:
  void First() {
    // std::exchange sets seen_ and returns its old value. The action therefore runs once, however
    // many progress notifications follow.
    if (std::exchange(seen_, true)) return;
    action_();
  }
  std::function<void()> action_;
  bool seen_ = false;
};

// Three source files of distinct sizes and seeds, plus an empty out folder. Each test builds the
// containers it needs from them.
class JobProcsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(dir_.File("a.txt"), testing::PatternBytes(10000, 1));
    testing::WriteFile(dir_.File("b.txt"), testing::PatternBytes(300, 2));
    testing::WriteFile(dir_.File("c.txt"), testing::PatternBytes(5000, 3));
    std::filesystem::create_directory(dir_.path() / "out");
  }

  // Encrypts a.txt, b.txt and c.txt in that order, so they become entries 0, 1 and 2. It also
  // expects success. The entry indices used by the tests below rest on this order.
  std::string Container(const std::string& password = "secret") {
    EncryptJob job;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) job.sources.push_back({dir_.File(name), 7});
    job.outputPath = dir_.File("box.code");
    job.password = password;
    RecordingTarget target;
    EXPECT_EQ(EncryptJobProc(job, On(target)), 1);
    EXPECT_EQ(target.codes().back(), JN_SUCCEEDED);
    return job.outputPath;
  }

  // Each call builds a new container with Container() before returning the decrypt job.
  DecryptJob Decrypt(std::vector<std::int32_t> selection = {}, std::string password = "secret") {
    return {Container(), OutFolder(), std::move(password), std::move(selection)};
  }

  // The folder path ends in a slash, because the tests append file names straight onto it.
  std::string OutFolder() const { return (dir_.path() / "out").string() + "/"; }

  testing::TempDir dir_;
};

TEST_F(JobProcsTest, EncryptPostsEachFileThenProgressThenSuccess) {
  const FileRowList rows = {{1, "a.txt", 10000, 7, dir_.File("a.txt")},
                            {2, "b.txt", 300, 7, dir_.File("b.txt")}};
  // The password " pw " reaches the job trimmed, as MakeEncryptJob does for every password.
  EncryptJob job = MakeEncryptJob(QStringLiteral(" pw "), dir_.File("x.code"), CompressionMode::kStore, rows);
  RecordingTarget target;
  EXPECT_EQ(EncryptJobProc(job, On(target)), 1);
  const auto codes = target.codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), JN_SUCCEEDED);
  const auto log = target.log();
  std::vector<std::int64_t> files;
  for (const auto& n : log) {
    // Only the per-file notifications have non-negative codes here, so the sign filter leaves the
    // file indices: 0 and 1, in row order.
    if (n.code >= 0) files.push_back(n.value);
  }
  EXPECT_EQ(files, (std::vector<std::int64_t>{0, 1}));
  // The second-to-last notification is the final 100 percent, just before success.
  EXPECT_EQ(log[log.size() - 2], (testing::Notification{JN_PROGRESS, 100, {}}));
  EXPECT_TRUE(std::filesystem::exists(job.outputPath));
}

TEST_F(JobProcsTest, EncryptCancelledRemovesThePartialContainer) {
  // A 1 MiB source leaves work after the first progress notification, which is where the cancel
  // flag is set.
  testing::WriteFile(dir_.File("big.bin"), testing::PatternBytes(1 << 20, 4));
  EncryptJob job;
  job.sources.push_back({dir_.File("big.bin"), 0});
  job.outputPath = dir_.File("big.code");
  job.password = "pw";
  std::atomic<unsigned char> cancel{0};
  // The flag is set on the job's own thread, inside the first progress notification.
  FirstProgressTarget target([&] { cancel = 1; });
  EncryptJobProc(job, On(target, cancel));
  EXPECT_EQ(target.codes().back(), JN_CANCELLED);
  EXPECT_FALSE(std::filesystem::exists(job.outputPath));
  EXPECT_EQ(cancel.load(), 0);  // taken by the job it stopped
}

TEST_F(JobProcsTest, DecryptOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> selection;
    std::string password;
    std::int32_t end;
    std::vector<std::string> written;
  };
  // A selection names entries by index in any order: {2, 0} picks c.txt and a.txt. The expected
  // files are listed sorted to match the sorted directory listing.
  const std::vector<Case> cases = {
      {"all", {}, "secret", JN_DECRYPTED, {"a.txt", "b.txt", "c.txt"}},
      {"selected", {2, 0}, "secret", JN_DECRYPTED, {"a.txt", "c.txt"}},
      {"wrong password", {}, "wrong", JN_WRONG_PASSWORD, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The out folder is emptied for each case, so a case counts only the files it wrote.
    std::filesystem::remove_all(dir_.path() / "out");
    std::filesystem::create_directory(dir_.path() / "out");
    RecordingTarget target;
    // The callback posts into the same target, which records where it falls among the job's codes.
    // The job returns 1 even when the password is wrong.
    EXPECT_EQ(DecryptJobProc(Decrypt(c.selection, c.password), On(target),
                             [&] { target.Post(kSelectionCleared, 0); }),
              1);
    auto codes = target.codes();
    ASSERT_GE(codes.size(), 1u);
    EXPECT_EQ(codes.back(), c.end);
    const bool cleared = std::count(codes.begin(), codes.end(), kSelectionCleared) == 1;
    // On success the callback runs exactly once. After a wrong password it does not run at all.
    EXPECT_EQ(cleared, c.end == JN_DECRYPTED);
    if (cleared) {
      EXPECT_EQ(codes[codes.size() - 2], kSelectionCleared);  // before the end code
    }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "out")) {
      written.push_back(entry.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.written);
    if (!written.empty()) {
      EXPECT_TRUE(testing::ReadFile(OutFolder() + "a.txt") == testing::PatternBytes(10000, 1));
    }
  }
}

TEST_F(JobProcsTest, DecryptOfAMissingOrForeignFileIsNotAContainer) {
  // 2000 bytes of 'x' make a file that exists but is not a container.
  testing::WriteFile(dir_.File("plain.code"), std::string(2000, 'x'));
  for (const std::string& path : {dir_.File("missing.code"), dir_.File("plain.code")}) {
    RecordingTarget target;
    bool cleared = false;
    DecryptJobProc({path, OutFolder(), "secret", {}}, On(target), [&] { cleared = true; });
    // The job posts the single end code and nothing else, and it never calls the callback.
    EXPECT_EQ(target.codes(), std::vector<std::int32_t>{JN_NOT_CONTAINER}) << path;
    EXPECT_FALSE(cleared);
  }
}

TEST_F(JobProcsTest, DecryptHandsAnOlderContainerToTheLegacyDecoder) {
  // The legacy marker, then a header that does not decrypt to the magic under any password.
  std::string bytes("7064384352\0\0", 12);
  bytes += testing::PatternBytes(3 * 4096, 9);
  testing::WriteFile(dir_.File("old.code"), bytes);
  RecordingTarget target;
  DecryptJobProc({dir_.File("old.code"), OutFolder(), "secret", {1}}, On(target), nullptr);
  const auto codes = target.codes();
  ASSERT_FALSE(codes.empty());
  // The file is not rejected as foreign and does not decrypt, so it ends on the wrong-password
  // code.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), JN_NOT_CONTAINER), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), JN_DECRYPTED), 0);
  EXPECT_EQ(codes.back(), JN_WRONG_PASSWORD);
}

TEST_F(JobProcsTest, DeletionReportsTheCountAndKeepsTheRest) {
  const std::string container = Container();
  RecordingTarget target;
  // Entry 1 is b.txt, and the end notification carries the count of deleted entries.
  EXPECT_EQ(DeletionJobProc({container, "secret", {1}}, On(target)), 1);
  EXPECT_EQ(target.log().back(), (testing::Notification{JN_DELETED, 1, {}}));

  RecordingTarget wrong;
  // A wrong password ends the job without touching the container, as the later decrypt shows.
  DeletionJobProc({container, "nope", {0}}, On(wrong));
  EXPECT_EQ(wrong.codes().back(), JN_WRONG_PASSWORD);

  RecordingTarget after;
  std::filesystem::create_directory(dir_.path() / "out");
  // Decrypting afterwards finds a.txt and c.txt but no b.txt, so only the first deletion took
  // effect.
  DecryptJobProc({container, OutFolder(), "secret", {}}, On(after), nullptr);
  EXPECT_EQ(after.codes().back(), JN_DECRYPTED);
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "b.txt"));
  EXPECT_TRUE(std::filesystem::exists(OutFolder() + "c.txt"));
}

// Opening one entry restores it alone and names the file only once it is whole; what cannot be
// opened ends the job without a path.
TEST_F(JobProcsTest, OpenRestoresOneEntryAndNamesItsFile) {
  const std::string container = Container();
  RecordingTarget target;
  // Entry 1 is b.txt, and the end notification carries the full path of the restored file.
  EXPECT_EQ(OpenJobProc({container, OutFolder(), "secret", 1}, On(target)), 1);
  ASSERT_FALSE(target.log().empty());
  EXPECT_EQ(target.log().back(), (testing::Notification{JN_OPENED, 0, OutFolder() + "b.txt"}));
  EXPECT_EQ(testing::PathsBelow(dir_.path() / "out").size(), 1u);
  EXPECT_TRUE(testing::ReadFile(OutFolder() + "b.txt") == testing::PatternBytes(300, 2));

  std::string bytes("7064384352\0\0", 12);
  bytes += testing::PatternBytes(3 * 4096, 9);
  testing::WriteFile(dir_.File("old.code"), bytes);
  // Entry 7 is past the three entries. The legacy file is only ever restored whole, and the last
  // path does not exist.
  const struct {
    OpenJob job;
    JobNotify end;
  } cases[] = {
      {{container, OutFolder(), "nope", 0}, JN_WRONG_PASSWORD},
      {{container, OutFolder(), "secret", 7}, JN_OPEN_FAILED},
      {{dir_.File("old.code"), OutFolder(), "secret", 0}, JN_OPEN_FAILED},  // restored whole only
      {{dir_.File("missing.code"), OutFolder(), "secret", 0}, JN_OPEN_FAILED},
  };
  for (const auto& c : cases) {
    RecordingTarget failed;
    OpenJobProc(c.job, On(failed));
    // Each failure posts its end code alone, with no progress before it.
    EXPECT_EQ(failed.codes(), std::vector<std::int32_t>{c.end}) << c.job.containerPath << " " << c.job.entry;
  }
  // Still one file under out, so none of the failed opens left anything behind.
  EXPECT_EQ(testing::PathsBelow(dir_.path() / "out").size(), 1u);
}

TEST_F(JobProcsTest, AddReportsTheCountAndTheFailure) {
  const std::string container = Container();
  testing::WriteFile(dir_.File("d.txt"), "delta");
  RecordingTarget target;
  // d.txt becomes the fourth entry, index 3, after a, b and c.
  EXPECT_EQ(AddJobProc({container, {{dir_.File("d.txt"), 7}}, CompressionMode::kZip, "secret"}, On(target)), 1);
  EXPECT_EQ(target.log().back(), (testing::Notification{JN_ADDED, 1, {}}));
  RecordingTarget wrong;
  AddJobProc({container, {{dir_.File("d.txt"), 7}}, CompressionMode::kStore, "nope"}, On(wrong));
  EXPECT_EQ(wrong.codes().back(), JN_WRONG_PASSWORD);
  RecordingTarget itself;
  // A container added to itself is refused, and the notification carries a reason.
  AddJobProc({container, {{container, 7}}, CompressionMode::kStore, "secret"}, On(itself));
  EXPECT_EQ(itself.codes().back(), JN_ADD_FAILED);
  EXPECT_FALSE(itself.log().back().text.empty());  // the reason, for the note's second line
  RecordingTarget after;
  // Selection {3} restores only the added d.txt.
  DecryptJobProc({container, OutFolder(), "secret", {3}}, On(after), nullptr);
  EXPECT_EQ(after.codes().back(), JN_DECRYPTED);
  EXPECT_EQ(testing::ReadFile(OutFolder() + "d.txt"), "delta");
}

TEST_F(JobProcsTest, DeletionOfAMissingContainerFails) {
  RecordingTarget target;
  DeletionJobProc({dir_.File("missing.code"), "secret", {0}}, On(target));
  EXPECT_EQ(target.codes().back(), JN_DELETE_FAILED);
  // A failed deletion does not create the container it could not find.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.code")));
}

// A write-protected container is not rewritten by the dialog's delete either: the job fails with
// a reason that says so, and the container keeps every byte.
TEST_F(JobProcsTest, DeletionOfAWriteProtectedContainerSaysSoAndKeepsIt) {
  const std::string container = Container();
  // Leaves only the owner's read permission, so the container cannot be written.
  std::filesystem::permissions(container, std::filesystem::perms::owner_read);
  const std::string before = testing::ReadFile(container);
  RecordingTarget target;
  DeletionJobProc({container, "secret", {1}}, On(target));
  ASSERT_FALSE(target.log().empty());
  EXPECT_EQ(target.log().back().code, JN_DELETE_FAILED);
  EXPECT_TRUE(FromNarrow(target.log().back().text).contains(QStringLiteral("写保护"))) << target.log().back().text;
  EXPECT_TRUE(testing::ReadFile(container) == before);
  // Write permission is given back, so that removing the temporary folder does not meet a
  // read-only file.
  std::filesystem::permissions(container, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// Starts `job` on a worker thread with a cancel request of its own, which this thread sets at the
// job's first progress notification while the worker waits there, as the dialog's Close button
// does. The request must have been taken by the job it stopped.
std::vector<std::int32_t> RunAndCancel(const std::function<void(const JobContext&)>& job) {
  // The flag belongs to this call alone, so a cancel cannot reach any other job.
  std::atomic<unsigned char> cancel{0};
  testing::CancelHandoff handoff(cancel);
  FirstProgressTarget target([&] { handoff.Reached(); });
  std::thread worker([&] {
    job(On(target, cancel));
    handoff.Finished();
  });
  handoff.CancelWhenReached();
  worker.join();
  // The job clears the flag when it takes the cancel, so 0 here shows that this job consumed it.
  EXPECT_EQ(cancel.load(), 0);
  return target.codes();
}

TEST_F(JobProcsTest, DecryptAndDeleteCancelledFromAnotherThreadEndCancelledWithTheContainerIntact) {
  // A 32 MiB source keeps the job busy past its first progress notification, where the cancel
  // lands.
  testing::WriteFile(dir_.File("big.bin"), testing::PatternBytes(32 << 20, 5));
  EncryptJob encrypt;
  encrypt.sources = {{dir_.File("big.bin"), 0}, {dir_.File("b.txt"), 0}};
  encrypt.outputPath = dir_.File("big.code");
  encrypt.password = "pw";
  RecordingTarget made;
  EncryptJobProc(encrypt, On(made));
  ASSERT_EQ(made.codes().back(), JN_SUCCEEDED);
  // A copy of every byte, to show that neither cancelled job changed the container.
  const std::string before = testing::ReadFile(encrypt.outputPath);

  const std::vector<std::int32_t> decrypted = RunAndCancel([&](const JobContext& context) {
    DecryptJobProc({encrypt.outputPath, OutFolder(), "pw", {}}, context, nullptr);
  });
  EXPECT_EQ(decrypted.back(), JN_CANCELLED);
  // A cancelled decrypt leaves no file in the out folder, not even a partial one.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "out"));
  const std::vector<std::int32_t> deleted = RunAndCancel([&](const JobContext& context) {
    // Deleting entry 1 would rewrite the container, and this run is cancelled partway through.
    DeletionJobProc({encrypt.outputPath, "pw", {1}}, context);
  });
  EXPECT_EQ(deleted.back(), JN_CANCELLED);
  EXPECT_TRUE(testing::ReadFile(encrypt.outputPath) == before);
  // No file with the .new suffix is left beside the container.
  EXPECT_FALSE(std::filesystem::exists(encrypt.outputPath + ".new"));
}

// The lists come before the end code, so that the end's note can say that a file failed.
TEST_F(JobProcsTest, DecryptReportsRenamedAndUnwrittenFilesAsValuesBeforeItsEnd) {
  std::filesystem::create_directory(dir_.path() / "other");
  testing::WriteFile(dir_.File("other/a.txt"), "a second a.txt");
  EncryptJob encrypt;
  // Both sources are named a.txt. The second one decrypts to a unique name, because the first
  // already holds a.txt.
  encrypt.sources = {{dir_.File("a.txt"), 0}, {dir_.File("other/a.txt"), 0}, {dir_.File("c.txt"), 0}};
  encrypt.outputPath = dir_.File("box.code");
  encrypt.password = "secret";
  RecordingTarget made;
  EncryptJobProc(encrypt, On(made));
  ASSERT_EQ(made.codes().back(), JN_SUCCEEDED);
  // A folder named c.txt blocks the third entry, so that entry is reported as not created.
  std::filesystem::create_directory(dir_.path() / "out" / "c.txt");  // in the way of the third entry

  RecordingTarget target;
  DecryptJobProc({encrypt.outputPath, OutFolder(), "secret", {}}, On(target), nullptr);
  const auto codes = target.codes();
  ASSERT_GE(codes.size(), 3u);
  // The two list notifications come right before the end code, in the order renamed, then not
  // created.
  EXPECT_EQ(std::vector<std::int32_t>(codes.end() - 3, codes.end()),
            (std::vector<std::int32_t>{JN_RENAMED, JN_NOT_CREATED, JN_DECRYPTED}));
  const auto reports = target.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].first, JN_RENAMED);
  ASSERT_EQ(reports[0].second.renamed.size(), 1u);
  EXPECT_EQ(reports[0].second.renamed[0].storedName.utf8(), "a.txt");
  // The stored name stays a.txt, while the path shows the unique name the file was written under.
  EXPECT_EQ(reports[0].second.renamed[0].path, OutFolder() + "a (1).txt");
  EXPECT_EQ(reports[1].first, JN_NOT_CREATED);
  EXPECT_EQ(reports[1].second.notCreated, std::vector<std::string>{OutFolder() + "c.txt"});
  // The renamed file holds the contents of other/a.txt, so the second entry is the one that moved
  // aside.
  EXPECT_EQ(testing::ReadFile(OutFolder() + "a (1).txt"), "a second a.txt");
}

TEST(ProgressNotifications, EachEventBecomesTheNotificationTheDialogReceives) {
  RecordingTarget target;
  ProgressNotifications sink(target);
  sink.FileStarted(3);
  sink.Percent(42);
  sink.Writing("/out/\xBA\xC3");
  // A legacy item is posted with its stored name. The output path is not carried.
  sink.WritingLegacyItem("sub/a.txt", "/out/sub/a.txt");
  EXPECT_EQ(target.log(), (std::vector<testing::Notification>{{JN_ENCRYPTING, 3, ""},
                                                               {JN_PROGRESS, 42, ""},
                                                               {JN_WRITING, 0, "/out/\xBA\xC3"},
                                                               {JN_LEGACY_WRITING, 0, "sub/a.txt"}}));
}

TEST(EndCodes, EachJobMapsEveryKindOfResult) {
  using enum ResultKind;
  struct Case {
    ResultKind kind;
    JobNotify encrypt, decrypt, legacy, deletion, open, add;
  };
  // Decrypt maps every failure except a wrong password to JN_NOT_CONTAINER. Encrypt maps even a
  // wrong password to JN_FAILED.
  const Case cases[] = {
      {kOk, JN_SUCCEEDED, JN_DECRYPTED, JN_SUCCEEDED, JN_DELETED, JN_OPENED, JN_ADDED},
      {kCancelled, JN_CANCELLED, JN_CANCELLED, JN_CANCELLED, JN_CANCELLED, JN_CANCELLED, JN_CANCELLED},
      {kWrongPassword, JN_FAILED, JN_WRONG_PASSWORD, JN_WRONG_PASSWORD, JN_WRONG_PASSWORD, JN_WRONG_PASSWORD,
       JN_WRONG_PASSWORD},
      {kDamaged, JN_FAILED, JN_NOT_CONTAINER, JN_FAILED, JN_DELETE_FAILED, JN_OPEN_FAILED, JN_ADD_FAILED},
      {kCannotWrite, JN_FAILED, JN_NOT_CONTAINER, JN_FAILED, JN_DELETE_FAILED, JN_OPEN_FAILED, JN_ADD_FAILED},
      {kNotContainer, JN_FAILED, JN_NOT_CONTAINER, JN_FAILED, JN_DELETE_FAILED, JN_OPEN_FAILED, JN_ADD_FAILED},
      {kInUse, JN_FAILED, JN_NOT_CONTAINER, JN_FAILED, JN_DELETE_FAILED, JN_OPEN_FAILED, JN_ADD_FAILED},
      {kWriteProtected, JN_FAILED, JN_NOT_CONTAINER, JN_FAILED, JN_DELETE_FAILED, JN_OPEN_FAILED, JN_ADD_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ResultKindName(c.kind));
    // kOk uses a default Result. Each failure carries the text "x", and only its kind decides the
    // end code.
    const Result result = c.kind == kOk ? Result() : Result::Failure(c.kind, "x");
    EXPECT_EQ(EncryptEndCode(result), c.encrypt);
    EXPECT_EQ(DecryptEndCode(result), c.decrypt);
    EXPECT_EQ(LegacyDecodeEndCode(result), c.legacy);
    EXPECT_EQ(DeleteEndCode(result), c.deletion);
    EXPECT_EQ(OpenEndCode(result), c.open);
    EXPECT_EQ(AddEndCode(result), c.add);
  }
}

}  // namespace
}  // namespace tvx::jobs

namespace tvx::jobs {
namespace {

TEST_F(JobProcsTest, SealedContainersRoundTripThroughTheJobsWithFolders) {
  std::filesystem::create_directories(dir_.path() / "docs" / "sub");
  testing::WriteFile(dir_.File("docs/sub/data.txt"), std::string(9000, 'd'));
  EncryptJob encrypt;
  // A folder holding a nested subfolder and file, plus one plain file, are packed together.
  encrypt.sources = {{dir_.File("docs"), 0}, {dir_.File("a.txt"), 0}};
  encrypt.outputPath = dir_.File("sealed.code");
  encrypt.password = "secret";
  encrypt.compressionMode = CompressionMode::kZip;
  encrypt.sealed = true;
  encrypt.cost = {1, 8};
  RecordingTarget made;
  EncryptJobProc(encrypt, On(made));
  ASSERT_EQ(made.codes().back(), JN_SUCCEEDED);

  RecordingTarget wrong;
  DecryptJobProc({encrypt.outputPath, OutFolder(), "nope", {}}, On(wrong), nullptr);
  EXPECT_EQ(wrong.codes().back(), JN_WRONG_PASSWORD);
  // A wrong password writes nothing to the out folder, even for a sealed container.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "out"));

  RecordingTarget decrypted;
  DecryptJobProc({encrypt.outputPath, OutFolder(), "secret", {}}, On(decrypted), nullptr);
  EXPECT_EQ(decrypted.codes().back(), JN_DECRYPTED);
  // The folder path docs/sub is recreated under the out folder with its file's contents.
  EXPECT_EQ(testing::ReadFile(OutFolder() + "docs/sub/data.txt"), std::string(9000, 'd'));
  EXPECT_EQ(testing::ReadFile(OutFolder() + "a.txt"), testing::PatternBytes(10000, 1));

  RecordingTarget deleted;
  // Deletion by entry index works on a sealed container too, ending on JN_DELETED.
  DeletionJobProc({encrypt.outputPath, "secret", {3}}, On(deleted));
  EXPECT_EQ(deleted.codes().back(), JN_DELETED);
}

}  // namespace
}  // namespace tvx::jobs
