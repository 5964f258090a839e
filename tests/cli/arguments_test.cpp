/*
 * Checks ParseArguments on command lines given as word lists: each case parses a vector of strings
 * and inspects the returned ParseResult through ok(), its error text and its arguments fields. The
 * tests cover options mixed with operands, combined short options, indices too large for an int32,
 * help taking precedence, rejected lines and a lone --version. A test asserts ok() before it reads
 * any field, printing r.error on failure, so a parse error shows its message instead of a chain of
 * mismatched fields.
 */
#include <gtest/gtest.h>

#include "cli/arguments.h"

namespace tvx::cli {
namespace {

TEST(ParseArguments, AcceptsEachCommandWithOptionsAnywhere) {
  // Options sit between and after the files; the files keep their order, a.txt then b.txt, with
  // every option word removed from them.
  ParseResult r = ParseArguments({"encrypt", "a.txt", "--compress", "-o", "out.code", "b.txt", "--force", "-q"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.arguments.command, Command::kEncrypt);
  EXPECT_EQ(r.arguments.files, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(r.arguments.output, "out.code");
  EXPECT_TRUE(r.arguments.compress && r.arguments.force && r.arguments.quiet);

  // An option may come before the command, and a long option can take its value after "=".
  r = ParseArguments({"--password-file=pw", "list", "--json", "c.code"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.arguments.command, Command::kList);
  EXPECT_EQ(r.arguments.container, "c.code");
  EXPECT_EQ(r.arguments.passwordFile, "pw");
  EXPECT_TRUE(r.arguments.json);

  // "-Cout" takes the folder from the rest of the word; indices keep their order and duplicates,
  // so 2, 0, 2 stays {2, 0, 2}.
  r = ParseArguments({"decrypt", "-Cout", "c.code", "2", "0", "2"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.arguments.folder, "out");
  EXPECT_EQ(r.arguments.indices, (std::vector<std::int32_t>{2, 0, 2}));

  // After "--" a word starting with "-" is an operand, here the container.
  r = ParseArguments({"delete", "--", "-odd.code", "1"});  // "--" ends the options
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.arguments.container, "-odd.code");
  EXPECT_EQ(r.arguments.indices, std::vector<std::int32_t>{1});

  r = ParseArguments({"encrypt", "--output", "o.code", "-"});  // a lone "-" is a file name
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.arguments.files, std::vector<std::string>{"-"});

  // -o is mount's FUSE options, which may come more than once, and encrypt's OUT.
  r = ParseArguments({"mount", "-fo", "allow_other", "c.code", "-o", "ro,debug", "dir"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.arguments.command, Command::kMount);
  EXPECT_EQ(r.arguments.container, "c.code");
  EXPECT_EQ(r.arguments.mountPoint, "dir");
  // "-fo" sets foreground and takes "allow_other" from the next word; both -o values are collected
  // in order.
  EXPECT_TRUE(r.arguments.foreground);
  EXPECT_EQ(r.arguments.mountOptions, (std::vector<std::string>{"allow_other", "ro,debug"}));
  // The same "-o" under encrypt sets the output and adds no mount option, so its meaning depends
  // on the command.
  r = ParseArguments({"encrypt", "-qo", "out.code", "a.txt"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.arguments.output, "out.code");
  EXPECT_TRUE(r.arguments.mountOptions.empty());
}

// Short options combine as getopt_long combines them: flags first, the last one may take a value
// from the rest of the word or from the next word.
TEST(ParseArguments, CombinedShortOptions) {
  ParseResult r = ParseArguments({"decrypt", "-qC", "out", "c.code"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.arguments.quiet);
  EXPECT_EQ(r.arguments.folder, "out");

  r = ParseArguments({"decrypt", "-qCout", "c.code"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.arguments.folder, "out");

  r = ParseArguments({"encrypt", "-qo", "box.code", "a.txt"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.arguments.quiet);
  EXPECT_EQ(r.arguments.output, "box.code");

  r = ParseArguments({"list", "-qh"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.arguments.help);
}

// An INDEX too large for any container is no usage error: it is a file the container lacks.
TEST(ParseArguments, IndicesPastAnyContainerAreKeptAsAbsent) {
  // All three exceed the int32 maximum 2147483647 (2^31, 2^32 and a 20-digit number); the word is
  // kept as absentIndex while the in-range index 1 stays in indices.
  for (const char* index : {"2147483648", "4294967296", "99999999999999999999"}) {
    ParseResult r = ParseArguments({"decrypt", "c.code", "1", index});
    ASSERT_TRUE(r.ok()) << index << ": " << r.error;
    EXPECT_EQ(r.arguments.absentIndex, index);
    EXPECT_EQ(r.arguments.indices, std::vector<std::int32_t>{1});
  }
  // An index of 2^32 is also accepted alongside --stdout.
  EXPECT_TRUE(ParseArguments({"decrypt", "--stdout", "c.code", "4294967296"}).ok());
}

TEST(ParseArguments, HelpWinsOverEverythingElse) {
  struct Case {
    std::vector<std::string> args;
    Command command;
  };
  // Help is set even beside an unknown option ("--bogus") or an unknown command word, for which
  // the command stays kNone.
  const Case cases[] = {
      {{"--help"}, Command::kNone},
      {{"-h"}, Command::kNone},
      {{"encrypt", "--help"}, Command::kEncrypt},
      {{"decrypt", "--bogus", "-h"}, Command::kDecrypt},
      {{"delete", "c.code", "x", "--help"}, Command::kDelete},
      {{"nonsense", "--help"}, Command::kNone},
  };
  for (const Case& c : cases) {
    ParseResult r = ParseArguments(c.args);
    EXPECT_TRUE(r.ok()) << c.args.front() << ": " << r.error;
    EXPECT_TRUE(r.arguments.help);
    EXPECT_EQ(r.arguments.command, c.command);
  }
  // After "--", "--help" is an operand and does not ask for help.
  EXPECT_FALSE(ParseArguments({"list", "--", "--help"}).arguments.help);
}

TEST(ParseArguments, RejectsBadCommandLinesWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // Each reason needs only to appear somewhere in the error text; "-q=x" expects '-=' because the
  // character after the combined "q" is reported as an unknown option.
  const Case cases[] = {
      {{}, "no command"},
      {{"--quiet"}, "no command"},
      {{"pack", "a"}, "unknown command 'pack'"},
      {{"encrypt", "a.txt"}, "-o OUT"},
      {{"encrypt", "-o", "o.code"}, "at least one file"},
      {{"encrypt", "a.txt", "-o"}, "--output needs a value"},
      {{"encrypt", "-o", "x", "-o", "y", "a"}, "--output is given twice"},
      {{"encrypt", "--json", "-o", "x", "a"}, "--json does not apply to encrypt"},
      {{"list", "--compress", "c.code"}, "--compress does not apply to list"},
      {{"list"}, "exactly one container"},
      {{"list", "a.code", "b.code"}, "exactly one container"},
      {{"list", "--quiet=yes", "c.code"}, "unknown option '--quiet=yes'"},
      {{"list", "--colour", "c.code"}, "unknown option '--colour'"},
      {{"decrypt"}, "needs the container"},
      {{"decrypt", "c.code", "-1"}, "unknown option '-1'"},
      {{"decrypt", "c.code", "1x"}, "'1x' is not an entry index"},
      {{"decrypt", "c.code", "+1"}, "'+1' is not an entry index"},
      {{"decrypt", "-qX", "c.code"}, "unknown option '-X'"},
      {{"decrypt", "-q=x", "c.code"}, "unknown option '-='"},
      {{"decrypt", "-qC"}, "--directory needs a value"},
      {{"--completion", "fish"}, "--completion takes bash or zsh"},
      {{"list", "--completion", "bash", "c.code"}, "--completion does not apply to list"},
      {{"decrypt", "-C", "d", "-C", "e", "c.code"}, "--directory is given twice"},
      {{"delete", "c.code"}, "needs the indices"},
      {{"delete"}, "needs the container"},
      {{"mount", "c.code"}, "the container and the folder"},
      {{"mount", "c.code", "d", "e"}, "the container and the folder"},
      {{"mount", "-", "d"}, "standard input cannot give"},
      {{"mount", "-C", "x", "c.code", "d"}, "--directory does not apply to mount"},
      {{"encrypt", "-f", "-o", "x", "a"}, "--foreground does not apply to encrypt"},
      {{"delete", "-C", "d", "c.code", "1"}, "--directory does not apply to delete"},
      {{"list", "--version", "c.code"}, "--version does not apply to list"},
  };
  for (const Case& c : cases) {
    ParseResult r = ParseArguments(c.args);
    EXPECT_FALSE(r.ok()) << c.reason;
    // find returning npos means the expected reason is absent; the message prints both the
    // expected and the actual text.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << "expected \"" << c.reason << "\", got \"" << r.error << "\"";
  }
}

TEST(ParseArguments, VersionAlone) {
  ParseResult r = ParseArguments({"--version"});
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.arguments.version);
  // A lone --version names no command.
  EXPECT_EQ(r.arguments.command, Command::kNone);
}

}  // namespace
}  // namespace tvx::cli
