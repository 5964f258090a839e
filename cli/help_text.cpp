/*
 * Assembles the text that tvx --help and each command's --help print. Every page is a fixed
 * opening string ending in an "Options:" heading, then the option lines OptionsHelp builds from
 * the option table for that command, then a fixed closing string; HelpText picks the pair by
 * command and joins the three. Text shared by several pages, such as the password sources and the
 * exit statuses, lives in macros spliced into the string literals at compile time. The parts that
 * differ by system are chosen with _WIN32 before those macros are used.
 */
#include "cli/help_text.h"

#include "cli/option_help.h"

namespace tvx::cli {
namespace {

// What differs per system: where names come from and where the manual is. tvx.exe comes alone,
// without a manual page, and reads its arguments as the system's UTF-16 text.
#ifdef _WIN32
#define TVX_ASKED_ON "    the console            asked without echo\n"
// Both system variants of this macro begin in mid-sentence. kGeneralHelpEnd ends with "a CONTAINER
// `-` is read" and the macro goes on with "from standard input.", so a change to either side must
// keep the sentence whole.
#define TVX_SYSTEM_HELP                                                                          \
  "from standard input. Names are taken as Windows gives them (Unicode) and shown in\n"          \
  "the console as they are; written to a file or a pipe, output is UTF-8. Each\n"               \
  "command's --help tells more.\n"
#else
// The prompt line of the password source list is padded to the same column as the --password-file
// and TVX_PASSWORD lines in TVX_PASSWORD_HELP: four spaces, then the source in 23 characters.
#define TVX_ASKED_ON "    the terminal           asked without echo\n"
#define TVX_SYSTEM_HELP                                                                          \
  "from standard input. Names are taken and shown in the locale's character set\n"              \
  "(UTF-8 by default). The manual: man tvx.\n"
#endif

// Lists the three password sources in the order ObtainPassword tries them: the file, then the
// environment variable, then the prompt that TVX_ASKED_ON names. The general page and every
// command page share this block.
#define TVX_PASSWORD_HELP                                                                        \
  "Password:\n"                                                                                  \
  "  The password is never given on the command line. tvx takes it from the first of:\n"         \
  "    --password-file FILE   the first line of FILE (\"-\" reads standard input)\n"              \
  "    TVX_PASSWORD           the environment variable\n"                                        \
  TVX_ASKED_ON                                                                                   \
  "  Leading and trailing blanks are dropped; what remains must be at most 16 characters\n"      \
  "  (256 for sealed containers), and encrypt refuses a password of blanks alone.\n"

// Statuses 0 to 3 match the ExitStatus enumerators; 130 is 128 plus 2, the number of SIGINT.
#define TVX_EXIT_HELP                                                                            \
  "Exit status:\n"                                                                               \
  "  0 success, 1 failure, 2 bad usage (command line or password), 3 wrong password,\n"           \
  "  130 cancelled by Ctrl-C (128 + the signal's number).\n"

// The general page, used for Command::kNone. OptionsHelp(kNone) tests rows against kOnAll, so only
// options whose bits cover every command appear under "Options of every command:":
// --password-file, --quiet and --help in the current table. --version and --completion carry
// kOnNoCommand alone, so they show only in the usage lines above.
constexpr char kGeneralHelp[] =
    "tvx - the TVXEncode file encryptor on the command line\n"
    "\n"
    "Usage:\n"
    "  tvx encrypt [--format sealed|classic] [--compress] [--force] -o OUT FILE...\n"
    "                                                      pack files into a new container\n"
    "  tvx list [--json] CONTAINER                         show the files a container holds\n"
    "  tvx decrypt [-C DIR] [--force|--ask] CONTAINER [INDEX...]   restore all or chosen files\n"
    "  tvx decrypt --stdout CONTAINER INDEX                one file's content to standard output\n"
    "  tvx delete CONTAINER INDEX...                       remove files from a container\n"
    "  tvx add [--compress] CONTAINER FILE...              add files to a container\n"
    "  tvx test CONTAINER [INDEX...]                       check that the files are whole\n"
    "  tvx mount [-f] [-o OPTIONS] CONTAINER DIR           show a container as a read-only folder\n"
    "  tvx COMMAND --help                                  help on one command\n"
    "  tvx --version | tvx --completion bash|zsh\n"
    "\n"
    "A container (usually named *.code) holds any number of files under one password.\n"
    "The classic format (AES-128, the default) opens in every TVXEncode; the sealed\n"
    "format (Argon2id, XChaCha20-Poly1305, folders) resists guessing and detects any\n"
    "change, but opens only in this version and later. Files are named by their INDEX, counted from 0, as\n"
    "`tvx list` shows. Containers made by the TVXEncode desktop program open here and\n"
    "the other way round.\n"
    "\n"
    "Options of every command:\n";
// The closing part of the general page. The compiler joins the adjacent literals and macro bodies
// into this one array, so the prose must read on across each join.
constexpr char kGeneralHelpEnd[] =
    "\n" TVX_PASSWORD_HELP
    "\n"
    "Messages and the progress bar go to standard error; `tvx list` prints to standard\n"
    "output. `-o -` writes the container to standard output, and a CONTAINER `-` is read\n"
    TVX_SYSTEM_HELP
    "\n" TVX_EXIT_HELP;

// Each command page is a pair. The opening ends with "Options:\n", so the option lines HelpText
// inserts start on a line of their own. The matching *End string starts with "\n", which leaves
// one empty line after them.
constexpr char kEncryptHelp[] =
    "Usage: tvx encrypt [--format sealed|classic] [--compress] [--force] -o OUT FILE...\n"
    "\n"
    "Packs the FILEs, in the order given, into the new container OUT. Each file keeps its\n"
    "name, its absolute path and its last-access time (seconds since 1970), which\n"
    "`tvx list` shows. The password is asked twice when it comes from the terminal.\n"
    "\n"
    "Every FILE is checked before anything is written: a missing or unreadable file, or\n"
    "a folder, stops tvx with its name. A file named twice is packed once. OUT must not\n"
    "be one of the FILEs (also not through another name or a link).\n"
    "\n"
    "Options:\n";
// Of the command pages, only encrypt's closing part adds text, about Ctrl-C, before the shared
// password and exit sections.
constexpr char kEncryptHelpEnd[] =
    "\n"
    "Ctrl-C stops the encryption and removes the partial container; a second Ctrl-C\n"
    "ends tvx at once. A failed encryption leaves no container behind.\n"
    "\n" TVX_PASSWORD_HELP "\n" TVX_EXIT_HELP;

constexpr char kListHelp[] =
    "Usage: tvx list [--json] CONTAINER\n"
    "\n"
    "CONTAINER - reads the container from standard input.\n"
    "\n"
    "Shows the files CONTAINER holds, after checking the password, without decrypting\n"
    "them: per file its INDEX, its size in bytes, its time stamp (the last-access time\n"
    "when it was packed), its name and the path it was packed from; control characters\n"
    "in names are shown escaped, as ls -b shows them. Sizes are kept to\n"
    "32 bits in the listing: a file of 4 GiB or more shows its size modulo 4 GiB.\n"
    "Containers of the older 2.x format cannot be listed.\n"
    "\n"
    "Options:\n";
// The closing parts of the other command pages are the password and exit sections alone.
constexpr char kListHelpEnd[] = "\n" TVX_PASSWORD_HELP "\n" TVX_EXIT_HELP;

// Two usage lines, because --stdout changes the argument form to exactly one INDEX.
constexpr char kDecryptHelp[] =
    "Usage: tvx decrypt [-C DIR] [--force|--ask] CONTAINER [INDEX...]\n"
    "       tvx decrypt --stdout CONTAINER INDEX\n"
    "\n"
    "Restores the files of CONTAINER into the folder DIR (default: the current folder),\n"
    "each under its own name; with INDEXes only those files (see `tvx list`). Files that\n"
    "exist already are listed and nothing is written, unless --force replaces them (each\n"
    "only once its new file is whole) or --ask asks for each. Two files of one name are\n"
    "both kept (\"same (1).txt\"). An INDEX the container does not have is an error, and\n"
    "nothing is written.\n"
    "\n"
    "A container of the older 2.x format is always restored whole (INDEXes are ignored),\n"
    "with the folders its names hold below DIR; files that cannot be created are listed\n"
    "and tvx exits with 1.\n"
    "\n"
    "CONTAINER - reads the container from standard input; it is then kept, still\n"
    "encrypted, in an unnamed file in DIR while tvx runs.\n"
    "\n"
    "Options:\n";
constexpr char kDecryptHelpEnd[] = "\n" TVX_PASSWORD_HELP "\n" TVX_EXIT_HELP;

constexpr char kTestHelp[] =
    "Usage: tvx test CONTAINER [INDEX...]\n"
    "\n"
    "Reads CONTAINER through and says for each file (or each INDEX given) whether it is\n"
    "whole; nothing is written. In a sealed container every byte is authenticated. In a\n"
    "classic container the password, the structure and the CRC of each compressed file\n"
    "are checked; its stored files carry nothing to check them by and are shown as\n"
    "\"not checked\". Exit status 0 only when every checked file is whole.\n"
    "\n"
    "Options:\n";
constexpr char kTestHelpEnd[] = "\n" TVX_PASSWORD_HELP "\n" TVX_EXIT_HELP;

constexpr char kDeleteHelp[] =
    "Usage: tvx delete CONTAINER INDEX...\n"
    "\n"
    "Removes the files with the given INDEXes (see `tvx list`) from CONTAINER. The\n"
    "container is rewritten beside itself and replaces the old one only when the new\n"
    "one is complete, so a failure leaves it unchanged; this needs free disk space of\n"
    "the container's size. The remaining files are numbered 0, 1, 2, ... again. At\n"
    "least one file must remain.\n"
    "\n"
    "Options:\n";
constexpr char kDeleteHelpEnd[] = "\n" TVX_PASSWORD_HELP "\n" TVX_EXIT_HELP;

// The rule on folders here (refused for a classic container, walked as a tree for a sealed one)
// follows the --format description in the option table.
constexpr char kAddHelp[] =
    "Usage: tvx add [--compress] CONTAINER FILE...\n"
    "\n"
    "Adds the FILEs, in the order given, to CONTAINER (classic or sealed): they are\n"
    "encrypted after its last file, as encrypt would pack them, and get the next\n"
    "INDEXes. The files already in the container are neither rewritten nor copied, so\n"
    "adding to a large container writes little and needs no room for a copy. The new\n"
    "files reach the disk before the container says they are there: a failure, Ctrl-C\n"
    "or a crash leaves the container with its old files.\n"
    "\n"
    "Every FILE is checked first, as by encrypt: a missing or unreadable file stops tvx\n"
    "with its name, and so does a folder for a classic container (a sealed one takes\n"
    "it as a tree); a file named twice is added once; the container cannot be one of\n"
    "the FILEs. In a sealed container a name it holds already gets a number\n"
    "(\"a (1).txt\"). Containers of the older 2.x format cannot be changed.\n"
    "\n"
    "Options:\n";
constexpr char kAddHelpEnd[] = "\n" TVX_PASSWORD_HELP "\n" TVX_EXIT_HELP;


#ifdef _WIN32
// Chosen before kMountHelp, which splices it in after the unmount line. On Windows it says that
// mounting is not available; elsewhere it covers a system without /dev/fuse.
#define TVX_MOUNT_SYSTEM "This tvx.exe cannot mount: FUSE is a facility of Linux. It says so and exits with 1.\n"
#else
#define TVX_MOUNT_SYSTEM                                                                         \
  "Without FUSE (no /dev/fuse) tvx says so and exits with 1.\n"
#endif

constexpr char kMountHelp[] =
    "Usage: tvx mount [-f] [-o OPTIONS] CONTAINER DIR\n"
    "\n"
    "Shows the files of CONTAINER as a read-only folder at DIR (FUSE), after asking the\n"
    "password once, without restoring them: a sealed container shows its tree, a classic\n"
    "one its files under the names decrypt would give them. Sizes, times and modes come\n"
    "from the container; a file is deciphered as it is read, and only the part read (a\n"
    "compressed file is unpacked forward from its start). Nothing is written to the\n"
    "disk; writing into DIR is refused. A sealed file's damaged part gives an I/O error\n"
    "for that part only, never wrong bytes.\n"
    "\n"
    "tvx goes to the background once DIR is mounted; `fusermount3 -u DIR` unmounts it.\n"
    TVX_MOUNT_SYSTEM
    "\n"
    "Options:\n";
constexpr char kMountHelpEnd[] = "\n" TVX_PASSWORD_HELP "\n" TVX_EXIT_HELP;

#undef TVX_MOUNT_SYSTEM
#undef TVX_PASSWORD_HELP
#undef TVX_EXIT_HELP
#undef TVX_ASKED_ON
#undef TVX_SYSTEM_HELP

}  // namespace

// Builds the page anew on each call. Because the option lines come from OptionsHelp(command), a
// row added to the table appears on every page whose command bit it carries, with no edit here.
// Example: Command::kList yields kListHelp, then the lines of --json, --password-file, --quiet and
// --help in table order, then kListHelpEnd.
std::string HelpText(Command command) {
  // start is a const char*, but OptionsHelp returns std::string. So the first + uses std::string's
  // operator, and the expression builds a new string.
  const auto page = [command](const char* start, const char* end) { return start + OptionsHelp(command) + end; };
  switch (command) {
    case Command::kEncrypt: return page(kEncryptHelp, kEncryptHelpEnd);
    case Command::kList: return page(kListHelp, kListHelpEnd);
    case Command::kDecrypt: return page(kDecryptHelp, kDecryptHelpEnd);
    case Command::kDelete: return page(kDeleteHelp, kDeleteHelpEnd);
    case Command::kTest: return page(kTestHelp, kTestHelpEnd);
    case Command::kAdd: return page(kAddHelp, kAddHelpEnd);
    case Command::kMount: return page(kMountHelp, kMountHelpEnd);
    // kNone, and any value outside the listed enumerators, leaves the switch and gets the general
    // page.
    case Command::kNone: break;
  }
  return page(kGeneralHelp, kGeneralHelpEnd);
}

// A fixed single line naming every command. Unlike HelpText, it does not change with the command
// given.
const char* UsageText() {
  return "Usage: tvx encrypt|list|decrypt|delete|test|add|mount ... (tvx --help tells more)\n";
}

}  // namespace tvx::cli
