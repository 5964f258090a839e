// The options of tvx: the table behind the parser, --help and the completion scripts.
#include "cli/option_table.h"

namespace tvx::cli {
namespace {

// Stores value only if the field is still empty, and reports whether it did. The value options
// built on it therefore refuse a second appearance: "-o a.code -o b.code" fails at the second -o,
// and the first value stays. An empty string given first still counts as given, since the optional
// then holds a value.
bool SetOnce(std::optional<std::string>& field, const std::string& value) {
  if (field) return false;
  field = value;
  return true;
}

// A new option is one row here, with the commands it belongs to.
constexpr OptionRow kOptions[] = {
    {"output", 'o', "OUT", kOnEncrypt,
     "the container to write (required); - for standard output, which must not be a terminal",
     ValueKind::kContainer, nullptr, [](Arguments& a, const std::string& v) { return SetOnce(a.output, v); }},
    {"format", 0, "FORMAT", kOnEncrypt,
     "the container format: classic (the default, which every TVXEncode opens, keeps casual eyes "
     "out only) or sealed (a hardened password, every byte authenticated, FILEs may be folders, which are walked without "
     "following links; opens only in TVXEncode 3 and later)",
     ValueKind::kWords, "sealed classic", [](Arguments& a, const std::string& v) { return SetOnce(a.format, v); }},
    {"kdf-cost", 0, "PASSES,MIB", kOnEncrypt, "Argon2id's cost for --format sealed (default 3,256; at most 6,512)",
     ValueKind::kFree, nullptr, [](Arguments& a, const std::string& v) { return SetOnce(a.kdfCost, v); }},
    {"compress", 0, nullptr, kOnEncrypt | kOnAdd,
     "zip each file first, except types that are compressed already (zip rar 7z cab mp3 mp4 rm rmvb "
     "wmv asf 3gp avi m4v jpg gif code ebk); each archive goes straight into the container",
     ValueKind::kNone, nullptr, [](Arguments& a, const std::string&) { return a.compress = true; }},
    {"json", 0, nullptr, kOnList,
     "print a JSON array instead of the table, one object per file: {\"index\", \"name\", \"path\", "
     "\"size\", \"time\"}, with time in seconds since 1970",
     ValueKind::kNone, nullptr, [](Arguments& a, const std::string&) { return a.json = true; }},
    {"directory", 'C', "DIR", kOnDecrypt, "the existing folder to restore into (default: the current folder)",
     ValueKind::kFolder, nullptr, [](Arguments& a, const std::string& v) { return SetOnce(a.folder, v); }},
    {"force", 0, nullptr, kOnEncrypt | kOnDecrypt,
     "replace what exists already: the container OUT of encrypt, the files in the way of decrypt "
     "(each only once its new file is whole)",
     ValueKind::kNone, nullptr, [](Arguments& a, const std::string&) { return a.force = true; }},
    {"ask", 0, nullptr, kOnDecrypt,
     "ask on the terminal what to do with each existing file: replace it, keep it, or restore "
     "under the next free name",
     ValueKind::kNone, nullptr, [](Arguments& a, const std::string&) { return a.ask = true; }},
    {"stdout", 0, nullptr, kOnDecrypt,
     "write the content of the one file INDEX to standard output instead (the container is read "
     "only up to that file)",
     ValueKind::kNone, nullptr, [](Arguments& a, const std::string&) { return a.toStdout = true; }},
    {"foreground", 'f', nullptr, kOnMount,
     "stay in the foreground until the folder is unmounted (Ctrl-C unmounts it) instead of going to the background "
     "once it is mounted",
     ValueKind::kNone, nullptr, [](Arguments& a, const std::string&) { return a.foreground = true; }},
    {"mount-options", 'o', "OPTIONS", kOnMount,
     "FUSE mount options, separated by commas, as other FUSE file systems take them (allow_other, debug, ...); "
     "may be given more than once",
     ValueKind::kFree, nullptr,
     [](Arguments& a, const std::string& v) {
       // Unlike the SetOnce rows, --mount-options appends each value and always reports success,
       // so it may repeat. The flag rows above also return true each time, since the assignment's
       // value is true. The short name 'o' also belongs to --output, but the two rows' command
       // bits (kOnEncrypt and kOnMount) do not overlap.
       a.mountOptions.push_back(v);
       return true;
     }},
    {"password-file", 0, "FILE", kOnAll, "read the password from the first line of FILE (- reads standard input)",
     ValueKind::kFile, nullptr, [](Arguments& a, const std::string& v) { return SetOnce(a.passwordFile, v); }},
    {"quiet", 'q', nullptr, kOnAll,
     "no progress bar, no closing summary and no advice on the default format (what was left out is still noted)",
     ValueKind::kNone, nullptr,
     [](Arguments& a, const std::string&) { return a.quiet = true; }},
    {"help", 'h', nullptr, kOnAll | kOnNoCommand, "show the help of the command", ValueKind::kNone, nullptr,
     [](Arguments& a, const std::string&) { return a.help = true; }},
    {"version", 0, nullptr, kOnNoCommand, "show the version", ValueKind::kNone, nullptr,
     [](Arguments& a, const std::string&) { return a.version = true; }},
    {"completion", 0, "SHELL", kOnNoCommand, "print the completion script for bash or zsh", ValueKind::kWords,
     "bash zsh", [](Arguments& a, const std::string& v) { return SetOnce(a.completion, v); }},
};

// Each summary repeats word for word the text beside that command's usage line on the general help
// page. That page is a literal of its own, so a change to one must be repeated in the other.
constexpr CommandRow kCommands[] = {
    {Command::kEncrypt, "pack files into a new container"},
    {Command::kList, "show the files a container holds"},
    {Command::kDecrypt, "restore all or chosen files"},
    {Command::kDelete, "remove files from a container"},
    {Command::kTest, "check that the files are whole"},
    {Command::kAdd, "add files to a container"},
    {Command::kMount, "show a container as a read-only folder"},
};

}  // namespace

// Maps a command to its single bit in CommandBits, for tests such as OptionsHelp's (row.commands &
// bit) != bit. kNone, and any value not listed, gets kOnNoCommand (32). kOnAll leaves that bit
// out, so only rows marked kOnNoCommand match it.
unsigned BitOf(Command command) {
  switch (command) {
    case Command::kEncrypt: return kOnEncrypt;
    case Command::kList: return kOnList;
    case Command::kDecrypt: return kOnDecrypt;
    case Command::kDelete: return kOnDelete;
    case Command::kTest: return kOnTest;
    case Command::kAdd: return kOnAdd;
    case Command::kMount: return kOnMount;
    case Command::kNone: break;
  }
  return kOnNoCommand;
}

// The span views the static constexpr array, so it stays valid for the whole run and needs no
// copy. Rows come in the order --help prints them.
std::span<const OptionRow> OptionTable() { return kOptions; }

// Like OptionTable, a view of a static array that lives for the whole run.
std::span<const CommandRow> CommandTable() { return kCommands; }

}  // namespace tvx::cli
