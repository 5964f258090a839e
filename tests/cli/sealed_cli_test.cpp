// tvx with sealed containers, and tvx test on both formats: the real program over real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "口令 pw";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SealedCliTest : public ::testing::Test {
 protected:
  TvxRun Tvx(const std::vector<std::string>& args, const std::string& password = kPassword,
             std::optional<std::string> input = std::nullopt) {
    return RunTvxWithPassword(dir_.path().string(), args, password, std::move(input));
  }
  // Encrypts in the sealed format at a cheap cost, so that the tests stay fast.
  TvxRun Seal(std::vector<std::string> args, const std::string& password = kPassword) {
    args.insert(args.begin(), {"encrypt", "--format", "sealed", "--kdf-cost", "1,1", "--quiet"});
    return Tvx(args, password);
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Make(const std::string& name, const std::string& bytes) {
    fs::create_directories(Utf8Path(Path(name)).parent_path());
    WriteFile(Path(name), bytes);
  }

  TempDir dir_;
};

// tvx list shows a sealed record's time as stored, also one before 1970.
TEST_F(SealedCliTest, TheListingShowsTimesBefore1970) {
  Make("old.txt", "from before 1970");
  // 1960-01-01 00:00 UTC.
  const auto sixties =
      fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point(std::chrono::seconds(-315619200)));
  fs::last_write_time(Utf8Path(Path("old.txt")), sixties);
  ASSERT_EQ(Seal({"-o", "box.code", "old.txt"}).status, 0);
  const TvxRun list = Tvx({"list", "--json", "box.code"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_TRUE(Contains(list.out, "\"time\": -315619200")) << list.out;
}

TEST_F(SealedCliTest, FoldersRoundTripAndEveryStepIsChecked) {
  Make("照片/2024/海边.jpg", PatternBytes(70000, 4));
  Make("照片/说明.txt", std::string(5000, 'z'));
  Make("空.bin", "");
#ifndef _WIN32
  fs::create_symlink(Path("照片/说明.txt"), Path("照片/链接"));  // symbolic links: POSIX here
#endif
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    std::vector<std::string> args{"-o", "box.code", "照片", "空.bin"};
    if (compress) args.push_back("--compress");
    TvxRun encrypt = Seal(args);
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;
    TvxRun list = Tvx({"list", "--json", "box.code"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Contains(list.out, "\"name\": \"照片/2024\"")) << list.out;
    EXPECT_TRUE(Contains(list.out, "\"folder\": true")) << list.out;
    EXPECT_FALSE(Contains(list.out, "链接")) << list.out;
    TvxRun test = Tvx({"test", "box.code"});
    EXPECT_EQ(test.status, 0) << test.err;
    EXPECT_TRUE(Contains(test.err, "every byte authenticated")) << test.err;

    fs::create_directory(Path("out"));
    TvxRun decrypt = Tvx({"decrypt", "-C", "out", "box.code"});
    ASSERT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(FilesBelow(Path("out")), (std::map<std::string, std::string>{{"照片/2024/海边.jpg", PatternBytes(70000, 4)},
                                                                {"照片/说明.txt", std::string(5000, 'z')},
                                                                {"空.bin", ""}}));
    // Files in the way are refused as for the classic format, nothing is written.
    TvxRun again = Tvx({"decrypt", "-C", "out", "box.code"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(Contains(again.err, "海边.jpg")) << again.err;

    TvxRun removed = Tvx({"delete", "box.code", "2"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(Tvx({"test", "box.code"}).status, 0);
    fs::remove_all(Path("out"));
    fs::remove(Path("box.code"));
  }
  TvxRun classic = Tvx({"encrypt", "-o", "c.code", "照片"});
  EXPECT_EQ(classic.status, 1);
  EXPECT_TRUE(Contains(classic.err, "--format sealed")) << classic.err;
}

// A folder named with a separator at its end, as `.` or as `..` is packed under its own name.
TEST_F(SealedCliTest, AFolderIsPackedUnderItsOwnNameHoweverItIsSpelt) {
  Make("pics/sub/a.txt", "a");
  struct Case {
    const char* folder;  // where tvx runs, below the test folder
    const char* given;
  };
  for (const Case& c : {Case{"", "pics/"}, Case{"", "pics//"}, Case{"pics", "."}, Case{"pics/sub", ".."},
                        Case{"pics", "../pics/./"}}) {
    SCOPED_TRACE(c.given);
    fs::remove(Path("box.code"));
    TvxRun encrypt = RunTvxWithPassword(
        Path(c.folder), {"encrypt", "--format", "sealed", "--kdf-cost", "1,1", "-q", "-o", Path("box.code"), c.given},
        kPassword);
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;
    TvxRun list = Tvx({"list", "--json", "box.code"});
    EXPECT_TRUE(Contains(list.out, "\"name\": \"pics/sub/a.txt\"")) << list.out;
  }
}

#ifndef _WIN32
// Packing a folder into itself, again and again, packs its files only; a name the format cannot
// hold is named with why, and nothing is written.
TEST_F(SealedCliTest, AFolderPackedIntoItselfLeavesTheContainerOutAndUnstorableNamesAreNamed) {
  Make("pics/a.txt", "a");
  for (int run = 0; run < 2; ++run) {
    TvxRun encrypt = Seal({"--force", "-o", "pics/all.code", "pics"});
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;
  }
  TvxRun list = Tvx({"list", "--json", "pics/all.code"});
  EXPECT_FALSE(Contains(list.out, "all.code")) << list.out;

  Make("pics/a:b.txt", "colon");
  TvxRun refused = Seal({"-o", "colon.code", "pics"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "pics/a:b.txt\" has a name the sealed format cannot store")) << refused.err;
  EXPECT_FALSE(fs::exists(Path("colon.code")));
}
#endif

TEST_F(SealedCliTest, DamageWrongPasswordAndHostileCostFailClearlyAndWriteNothing) {
  Make("a.txt", std::string(3000, 'a'));
  Make("b.bin", PatternBytes(100, 9));
  ASSERT_EQ(Seal({"-o", "box.code", "--compress", "a.txt", "b.bin"}).status, 0);
  const std::string good = ReadFile(Path("box.code"));
  auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    return bytes;
  };
  struct Case {
    std::string what;
    std::string bytes;
    int status;
    std::string message;
  };
  const std::vector<Case> cases{
      {"cost raised", flipped(15), 1, "key derivation cost"},
      {"salt changed", flipped(25), 3, "wrong password"},
      {"directory's place changed", flipped(86), 1, "damaged"},
      {"first record changed", flipped(130), 1, "damaged"},
      {"first data changed", flipped(230), 1, "damaged"},
      {"directory changed", flipped(good.size() - 5), 1, "damaged"},
      {"cut short", good.substr(0, good.size() - 1), 1, "damaged"},
  };
  fs::create_directory(Path("out"));
  for (const Case& c : cases) {
    WriteFile(Path("bad.code"), c.bytes);
    for (const std::string command : {"test", "test -", "decrypt"}) {
      TvxRun run = command == "test"     ? Tvx({"test", "bad.code"})
                   : command == "test -" ? Tvx({"test", "-"}, kPassword, c.bytes)
                                         : Tvx({"decrypt", "-C", "out", "bad.code"});
      EXPECT_EQ(run.status, c.status) << c.what << " " << command << ": " << run.err;
      EXPECT_TRUE(Contains(run.err, c.message)) << c.what << " " << command << ": " << run.err;
    }
    EXPECT_TRUE(fs::is_empty(Path("out"))) << c.what;
  }
  TvxRun wrong = Tvx({"decrypt", "-C", "out", "box.code"}, "not it");
  EXPECT_EQ(wrong.status, 3);
  EXPECT_TRUE(fs::is_empty(Path("out")));
  EXPECT_EQ(Tvx({"test", "-"}, "not it", good).status, 3);
  TvxRun piped = Tvx({"test", "-", "1"}, kPassword, good);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(Contains(piped.out, "ok")) << piped.out;
  // Bytes after the directory (what an interrupted append leaves) are never read: the container
  // gives out exactly its own files.
  WriteFile(Path("more.code"), good + "extra");
  TvxRun more = Tvx({"decrypt", "-C", "out", "more.code"});
  EXPECT_EQ(more.status, 0) << more.err;
  EXPECT_EQ(FilesBelow(Path("out")),
            (std::map<std::string, std::string>{{"a.txt", std::string(3000, 'a')}, {"b.bin", PatternBytes(100, 9)}}));
}

// A file of many batches is written by all the workers at once; it still comes out whole, and
// damage anywhere in it leaves no output: neither a part of it nor a file it was to replace.
TEST_F(SealedCliTest, ALargeFileComesOutWholeAndItsDamageAnywhereLeavesWhatWasThere) {
  const std::string big = PatternBytes(24 * 1024 * 1024 + 77, 5);
  Make("big.bin", big);
  ASSERT_EQ(Seal({"-o", "box.code", "big.bin"}).status, 0);
  fs::create_directory(Path("out"));
  TvxRun run = Tvx({"decrypt", "--quiet", "-C", "out", "box.code"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFile(Path("out/big.bin")) == big);

  const std::string good = ReadFile(Path("box.code"));
  for (std::size_t at : {good.size() / 2, good.size() - 200}) {
    SCOPED_TRACE(at);
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    WriteFile(Path("bad.code"), bytes);
    WriteFile(Path("out/big.bin"), "what was there");
    run = Tvx({"decrypt", "--quiet", "--force", "-C", "out", "bad.code"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "damaged")) << run.err;
    EXPECT_EQ(FilesBelow(Path("out")), (std::map<std::string, std::string>{{"big.bin", "what was there"}}));
  }
}

TEST_F(SealedCliTest, PasswordsUpTo256CharactersForSealedAnd16ForClassic) {
  Make("a.txt", "x");
  std::string longest;
  for (int i = 0; i < 128; ++i) longest += "密码";
  EXPECT_EQ(Seal({"-o", "long.code", "a.txt"}, longest).status, 0);
  EXPECT_EQ(Tvx({"test", "long.code"}, longest).status, 0);
  EXPECT_EQ(Tvx({"test", "long.code"}, longest.substr(0, longest.size() - 3)).status, 3);
  EXPECT_EQ(Seal({"-o", "longer.code", "a.txt"}, longest + "x").status, 2);
  EXPECT_EQ(Tvx({"encrypt", "-o", "c.code", "a.txt"}, std::string(17, 'p')).status, 2);
}

TEST_F(SealedCliTest, TestOnClassicContainersChecksCompressedEntriesAndSaysStoredOnesCannotBe) {
  Make("text.txt", std::string(20000, 't'));
  Make("photo.jpg", PatternBytes(3000, 2));
  ASSERT_EQ(Tvx({"encrypt", "--compress", "--quiet", "-o", "c.code", "text.txt", "photo.jpg"}).status, 0);
  TvxRun test = Tvx({"test", "c.code"});
  EXPECT_EQ(test.status, 0) << test.err;
  EXPECT_TRUE(Contains(test.out, "ok")) << test.out;
  EXPECT_TRUE(Contains(test.out, "not checked")) << test.out;
  EXPECT_TRUE(Contains(test.err, "cannot be checked")) << test.err;
  EXPECT_EQ(Tvx({"test", "c.code"}, "wrong").status, 3);

  // A changed byte inside the compressed entry's data: the CRC tells.
  std::string bytes = ReadFile(Path("c.code"));
  const std::size_t at = 316 + 592 + 45;  // inside the first entry's deflated bytes
  bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
  WriteFile(Path("bad.code"), bytes);
  TvxRun bad = Tvx({"test", "bad.code", "0"});
  EXPECT_EQ(bad.status, 1) << bad.err;
  EXPECT_TRUE(Contains(bad.out, "DAMAGED")) << bad.out;

  // The same from a pipe, where the compressed entry's archive cannot be read out of order.
  TvxRun piped = Tvx({"test", "-"}, kPassword, ReadFile(Path("c.code")));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, test.out);
  TvxRun pipedBad = Tvx({"test", "-", "0"}, kPassword, bytes);
  EXPECT_EQ(pipedBad.status, 1) << pipedBad.err;
  EXPECT_TRUE(Contains(pipedBad.out, "DAMAGED")) << pipedBad.out;
}

// What the command line did for the classic format only: one entry to standard output, a
// container read from a pipe, and a container written to standard output.
TEST_F(SealedCliTest, StandardStreamsCarrySealedContainersAsTheyDoClassicOnes) {
  Make("a.txt", "first file\n");
  Make("d/b.bin", PatternBytes(70000, 3));  // more than one chunk of the stream
  ASSERT_EQ(Seal({"-o", "box.code", "a.txt", "d"}).status, 0);
  const std::string box = ReadFile(Path("box.code"));
  const std::map<std::string, std::string> files{{"a.txt", "first file\n"}, {"d/b.bin", PatternBytes(70000, 3)}};

  // Entries: a.txt, d, d/b.bin.
  TvxRun one = Tvx({"decrypt", "--stdout", "box.code", "2"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, PatternBytes(70000, 3));
  EXPECT_TRUE(Contains(one.err, "70000 bytes")) << one.err;
  TvxRun onePiped = Tvx({"decrypt", "--stdout", "--quiet", "-", "0"}, kPassword, box);
  ASSERT_EQ(onePiped.status, 0) << onePiped.err;
  EXPECT_EQ(onePiped.out, "first file\n");
  EXPECT_EQ(Tvx({"decrypt", "--stdout", "box.code", "0"}, "not it").status, 3);
  EXPECT_EQ(Tvx({"decrypt", "--stdout", "box.code", "3"}).status, 1);

  TvxRun listed = Tvx({"list", "--json", "box.code"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  TvxRun listedPiped = Tvx({"list", "--json", "-"}, kPassword, box);
  ASSERT_EQ(listedPiped.status, 0) << listedPiped.err;
  EXPECT_EQ(listedPiped.out, listed.out);
  // From a pipe too, a container cut short is damaged, and bytes after its directory are not read.
  TvxRun damaged = Tvx({"list", "-"}, kPassword, box.substr(0, box.size() - 1));
  EXPECT_EQ(damaged.status, 1) << damaged.out;
  EXPECT_TRUE(Contains(damaged.err, "damaged")) << damaged.err;
  TvxRun longer = Tvx({"list", "--json", "-"}, kPassword, box + "x");
  EXPECT_EQ(longer.status, 0) << longer.err;
  EXPECT_EQ(longer.out, listed.out);

  fs::create_directory(Path("piped"));
  TvxRun decrypted = Tvx({"decrypt", "-C", "piped", "-"}, kPassword, box);
  ASSERT_EQ(decrypted.status, 0) << decrypted.err;
  EXPECT_EQ(FilesBelow(Path("piped")), files);

  // Written onto standard output, the container lists, tests and decrypts as one written to a file.
  TvxRun streamed = Seal({"-o", "-", "a.txt", "d"});
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  WriteFile(Path("streamed.code"), streamed.out);
  TvxRun streamedList = Tvx({"list", "--json", "streamed.code"});
  ASSERT_EQ(streamedList.status, 0) << streamedList.err;
  EXPECT_TRUE(Contains(streamedList.out, "\"name\": \"d/b.bin\"")) << streamedList.out;
  EXPECT_EQ(Tvx({"test", "streamed.code"}).status, 0);
  fs::create_directory(Path("streamed"));
  TvxRun streamedOut = Tvx({"decrypt", "-C", "streamed", "streamed.code"});
  ASSERT_EQ(streamedOut.status, 0) << streamedOut.err;
  EXPECT_EQ(FilesBelow(Path("streamed")), files);
}

// A write-protected container (mode 0444, as its owner made it) is neither rewritten by delete
// nor replaced by encrypt --force, in either format: tvx says why and leaves it as it was.
TEST_F(SealedCliTest, AWriteProtectedContainerIsLeftAsItIs) {
  Make("a.txt", "a");
  Make("b.txt", "b");
  const std::vector<std::string> classic = {"encrypt", "--format", "classic", "-q", "-o", "box.code", "a.txt", "b.txt"};
  const std::vector<std::string> sealed = {"encrypt", "--format", "sealed", "--kdf-cost", "1,1", "-q",
                                           "-o", "box.code", "a.txt", "b.txt"};
  for (const auto& make : {classic, sealed}) {
    for (const std::vector<std::string>& change : {std::vector<std::string>{"delete", "box.code", "0"},
                                                   std::vector<std::string>{"encrypt", "--force", "--format", "classic",
                                                                            "-o", "box.code", "a.txt"}}) {
      SCOPED_TRACE(make[2] + " then " + change[0]);
      fs::remove(Path("box.code"));
      ASSERT_EQ(Tvx(make).status, 0);
      fs::permissions(Path("box.code"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      const std::string before = ReadFile(Path("box.code"));
      TvxRun run = Tvx(change);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_TRUE(Contains(run.err, "is write-protected")) << run.err;
      EXPECT_TRUE(ReadFile(Path("box.code")) == before) << "the container was changed";
      EXPECT_EQ(fs::status(Path("box.code")).permissions() & fs::perms::owner_write, fs::perms::none);
      fs::permissions(Path("box.code"), fs::perms::owner_write, fs::perm_options::add);
    }
  }
}


// A symbolic link or a FIFO in the output folder under an entry's name is never replaced, in
// either format: without --force it is one of the files that exist already, and with --force it
// is named with the reason while the other entries are restored; either way it stays as it was.
TEST_F(SealedCliTest, ALinkOrFifoAtAnOutputNameIsNeverReplaced) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links and FIFOs are POSIX facilities";
#else
  Make("src/a.txt", "alpha");
  Make("src/ok.txt", "fine");
  Make("outside.txt", "victim");
  struct Case {
    const char* format;
    const char* thing;
    bool force;
  } cases[] = {{"classic", "link", false}, {"classic", "link", true}, {"classic", "fifo", false},
               {"classic", "fifo", true},  {"sealed", "link", false},  {"sealed", "link", true},
               {"sealed", "fifo", false},  {"sealed", "fifo", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.thing + (c.force ? " --force" : ""));
    fs::remove_all(Path("out"));
    fs::remove(Path("box.code"));
    fs::create_directory(Path("out"));
    std::vector<std::string> encrypt{"encrypt", "--format", c.format, "-q", "-o", "box.code", "src/a.txt", "src/ok.txt"};
    if (std::string(c.format) == "sealed") encrypt.insert(encrypt.begin() + 3, {"--kdf-cost", "1,1"});
    const TvxRun made = Tvx(encrypt);
    ASSERT_EQ(made.status, 0) << made.err;
    const bool link = std::string(c.thing) == "link";
    if (link) {
      fs::create_symlink("../outside.txt", Path("out/a.txt"));
    } else {
      ASSERT_EQ(mkfifo(Path("out/a.txt").c_str(), 0600), 0);
    }
    std::vector<std::string> args{"decrypt", "-q", "-C", "out", "box.code"};
    if (c.force) args.insert(args.begin() + 1, "--force");
    const TvxRun run = Tvx(args);
    EXPECT_EQ(run.status, 1) << run.err;
    if (c.force) {
      EXPECT_TRUE(Contains(run.err, link ? "a link is in the way" : "not a regular file")) << run.err;
      EXPECT_EQ(ReadFile(Path("out/ok.txt")), "fine");
    } else {
      EXPECT_TRUE(Contains(run.err, "exist already")) << run.err;
      EXPECT_FALSE(fs::exists(Path("out/ok.txt")));
    }
    EXPECT_EQ(link ? fs::is_symlink(fs::symlink_status(Path("out/a.txt"))) : fs::is_fifo(Path("out/a.txt")), true);
    EXPECT_EQ(ReadFile(Path("outside.txt")), "victim");
  }
#endif
}

}  // namespace
}  // namespace tvx::testing
