// Preview and import agree on set-ups generated from a table of conditions, and both give the
// verdict the conditions call for: where one of them refuses, the preview refuses and the import
// refuses with the same message and leaves every entry as it was; where none does, the import
// succeeds, a second one changes nothing and the restore puts every client file back. A condition
// whose verdict the rest of the set-up decides (a closed file the earlier import already wrote)
// asks only for agreement. The set-ups are drawn from a fixed seed; a failure prints the seed, the
// case's index and the whole set-up. AGREEMENT_SEED, AGREEMENT_CASES and AGREEMENT_CASE (one
// index) rerun other draws or one case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "records/enums.h"
#include "support/ops_probe.h"
#include "support/test_relay.h"
#include "support/test_support.h"

namespace connector::lib {
namespace {

namespace fs = std::filesystem;
using records::Client;

// The default seed of the draws. AGREEMENT_SEED replaces it, so the seed printed in a failure
// reruns the same cases.
constexpr std::uint32_t SEED = 0x5eed2026;
// The drawn cases after the fixed ones; fewer under the sanitizers, where each probe runs slower.
#ifdef __SANITIZE_ADDRESS__
constexpr int CASES = 24;
#else
// AGREEMENT_CASES replaces this count.
constexpr int CASES = 80;
#endif
constexpr int SHARDS = 8;       // test cases of their own, which CTest runs side by side
constexpr uid_t USER = 54321;   // the user the probe runs as when the test is root
constexpr uid_t OTHER = 54322;  // another local user
constexpr uid_t ROOT = 0;

// Where the client's folder is: under the home, or named by CODEX_HOME / CLAUDE_CONFIG_DIR (for the
// VS Code edition of Claude Code, VS_CODES_FOLDER names it in VS Code's settings).
enum class Place {
  // The order matches PLACES, whose names are looked up by the enumerator's value. refused_place
  // also treats every place from LINK_IN_OTHERS on as refused, so the order carries meaning.
  HOME,
  OUTSIDE,
  ROOTS_STICKY,
  OTHERS_STICKY,
  THROUGH_A_LINK,
  ROOTS_OPEN,
  VS_CODES_FOLDER,
  LINK_IN_OTHERS,
  BESIDE_THE_HOME,
  DANGLING_LINK,
  SECOND_SPELLING
};
// Like each state enumeration here, its order matches its table of names below, which is indexed
// by the enumerator's value. Value 0 is the plain state that pick never draws.
enum class HomeState { PLAIN, PRIVATE, READ_ONLY, ROOTS };
// One of the folders the edition writes into.
enum class FolderState { PLAIN, PRIVATE, READ_ONLY, A_FILE, A_LINK, ROOTS, ROOTS_PRIVATE, OTHERS };
// One of the edition's client files.
enum class FileState {
  // Same order as FILE_STATES. IMMUTABLE is applied only after every other state, by
  // make_immutable.
  PLAIN,
  READ_ONLY,
  GROUP_WRITABLE,
  A_LINK,
  A_FOLDER,
  HARD_LINKED,
  ROOTS,
  ROOTS_PRIVATE,
  OTHERS,
  IMMUTABLE,
  BIG
};
// Same order as BACKUP_STATES. EARLIER_IMPORT, MOVED_AFTER_IMPORT and PENDING_MARKER need an
// earlier import, as imports_first reports.
enum class BackupState {
  NONE,
  EARLIER_IMPORT,
  MOVED_AFTER_IMPORT,
  PENDING_MARKER,
  EMPTY_FROM_AN_EARLIER_RUN,
  MANIFEST_NOT_JSON,
  MANIFEST_A_LINK,
  MANIFEST_WRITABLE_BY_ALL,
  MANIFEST_HARD_LINKED,
  FOLDER_A_FILE,
  FOLDER_0500,
  FOLDER_0770,
  FOLDER_ROOTS,
  LOCK_A_FOLDER,
  LOCK_0000,
  LOCK_ROOTS,
  RECOVERY_A_FILE,
};
// draw_cases casts 1 + below(2) to this type, so MAIN_FILE and EVERY_FILE must stay its second and
// third values.
enum class Seeded { NOTHING, MAIN_FILE, EVERY_FILE };

// A state's printed name. Options marked needs_root are drawn only when the test runs as root,
// since making them takes chown to another uid.
struct Option {
  const char* name;
  bool needs_root = false;  // makes an entry of root's or another user's
};

// Names of Place in enum order. The same string prints in the set-up text and in the expected
// refusals.
constexpr Option PLACES[] = {
    {"in the home"},
    {"outside the home"},
    {"in root's 1777 folder", true},
    {"in another user's 1777 folder", true},
    {"through the user's ~/lnk, a link to their folder in another user's 0755 folder", true},
    {"in root's 0777 folder without the sticky bit", true},
    {"VS Code's user folder, named in VS Code's settings: one settings.json for both"},
    {"through the user's link in another user's 0755 folder, to a folder of the user's", true},
    {"beside the home in root's 0777 folder that holds the home too", true},
    {"below the user's ~/dang, a link that leads nowhere"},
    {"VS Code's user folder spelled through ~/cl, a link to ~/.config/Code"}};
constexpr Option HOME_STATES[] = {{"0755"}, {"0700"}, {"0555"}, {"root's 0755", true}};
constexpr Option FOLDER_STATES[] = {{"as made"},
                                    {"0700"},
                                    {"0555"},
                                    {"a regular file"},
                                    {"a link to a folder of the user's"},
                                    {"root's 0755 with its files", true},
                                    {"root's 0700 with its files", true},
                                    {"another user's 0755 with its files", true}};
constexpr Option FILE_STATES[] = {{"as made"},
                                  {"0444"},
                                  {"0664"},
                                  {"a link to a file of the user's"},
                                  {"a folder"},
                                  {"with a second name"},
                                  {"root's 0644", true},
                                  {"root's 0600", true},
                                  {"another user's 0644", true},
                                  {"immutable (chattr +i)", true},
                                  {"6 MiB of quotes, over 8 MiB escaped in the backup"}};
constexpr Option BACKUP_STATES[] = {
    {"none"},
    {"an earlier import"},
    {"an earlier import, then the client folder moved and its variable set to it"},
    {"the pending marker of an interrupted import"},
    {"an empty folder, lock and recovery folder of an earlier run"},
    {"a manifest that does not parse"},
    {"the manifest a link"},
    {"the manifest 0666"},
    {"the manifest with a second name"},
    {"the backup folder a regular file"},
    {"the backup folder 0500"},
    {"the backup folder 0770"},
    {"the backup folder root's 0700", true},
    {"write.lock a folder"},
    {"write.lock 0000"},
    {"write.lock root's", true},
    {"the recovery folder a regular file"},
};
constexpr const char* SEEDED[] = {"no client file", "the main client file", "every client file"};
constexpr const char* CONTENTS[] = {"LF", "CRLF with a byte-order mark", "no final newline",
                                    "refused (a Codex profile, a JSON array)", "not parseable"};
// Contents 0 to 2 of CONTENTS are accepted forms and 3 and 4 are refused. draw_cases draws
// GOOD_CONTENTS + 0 or + 1 for a refused form.
constexpr int GOOD_CONTENTS = 3;

// The defaults describe a plain Codex case in the home, with every client file seeded as LF text.
// folder_pick and file_pick are reduced modulo the number of folders or present files when a state
// is applied.
struct Case {
  Client client = Client::CODEX;
  bool root_runs = false;
  unsigned umask = 022;
  Seeded seeded = Seeded::EVERY_FILE;
  int content = 0;
  Place place = Place::HOME;
  HomeState home = HomeState::PLAIN;
  FolderState folder = FolderState::PLAIN;
  unsigned folder_pick = 0;
  FileState file = FileState::PLAIN;
  unsigned file_pick = 0;
  BackupState backup = BackupState::NONE;
};

// Claude Desktop has no variable naming its folder. It is therefore never drawn a place other than
// the home, nor the moved-folder backup state.
bool has_folder_variable(Client client) { return client != Client::CLAUDE_DESKTOP; }

// These backup states need a successful import before the set-up. In expected, their refusals of a
// closed file or folder become open verdicts.
bool imports_first(BackupState state) {
  return state == BackupState::EARLIER_IMPORT || state == BackupState::MOVED_AFTER_IMPORT ||
         state == BackupState::PENDING_MARKER;
}

// A place whose import is refused, so that no earlier import can be made there.
bool refused_place(Place place) {
  // Relies on enum order: every place from LINK_IN_OTHERS on counts as refused.
  return place == Place::OTHERS_STICKY || place == Place::THROUGH_A_LINK ||
         place == Place::ROOTS_OPEN || place == Place::VS_CODES_FOLDER ||
         place >= Place::LINK_IN_OTHERS;
}

// A place that only the VS Code edition has.
bool vs_codes_place(Place place) {
  return place == Place::VS_CODES_FOLDER || place == Place::SECOND_SPELLING;
}

// The set-ups every run meets, each of a kind that once previewed ok and then failed to import
// (or to restore), before the drawn ones.
std::vector<Case> fixed_cases(bool as_root) {
  using enum Client;
  // Designated initializers must name members in declaration order, which is why .seeded or .umask
  // come before .folder, .home and .backup here.
  std::vector<Case> cases = {
      {.client = CODEX, .folder = FolderState::READ_ONLY},
      {.client = CODEX, .seeded = Seeded::NOTHING, .folder = FolderState::A_FILE},
      {.client = CLAUDE_DESKTOP, .seeded = Seeded::MAIN_FILE, .folder = FolderState::READ_ONLY},
      {.client = CLAUDE_VSCODE, .seeded = Seeded::NOTHING, .folder = FolderState::A_FILE},
      {.client = CLAUDE, .backup = BackupState::FOLDER_A_FILE},
      {.client = CODEX, .umask = 077, .backup = BackupState::FOLDER_0500},
      {.client = CLAUDE, .backup = BackupState::LOCK_A_FOLDER},
      {.client = CODEX_DESKTOP, .backup = BackupState::LOCK_0000},
      {.client = CLAUDE, .seeded = Seeded::NOTHING, .home = HomeState::READ_ONLY},
      {.client = CODEX, .backup = BackupState::MOVED_AFTER_IMPORT},
      {.client = CLAUDE, .backup = BackupState::MOVED_AFTER_IMPORT},
      {.client = CODEX, .backup = BackupState::MANIFEST_NOT_JSON},
      {.client = CLAUDE_DESKTOP, .backup = BackupState::PENDING_MARKER},
      {.client = CLAUDE_VSCODE,
       .folder = FolderState::READ_ONLY,
       .folder_pick = 1,
       .backup = BackupState::EARLIER_IMPORT},
      {.client = CLAUDE, .backup = BackupState::RECOVERY_A_FILE},
  };
  // Plain set-ups, with the client's folders still to make.
  cases.push_back({.client = CODEX, .seeded = Seeded::NOTHING});
  cases.push_back({.client = CLAUDE_VSCODE, .seeded = Seeded::NOTHING});
  cases.push_back({.client = CLAUDE, .seeded = Seeded::NOTHING, .place = Place::OUTSIDE});
  // Refused only by the checks that look at these conditions.
  cases.push_back({.client = CLAUDE_VSCODE, .place = Place::VS_CODES_FOLDER});
  cases.push_back({.client = CLAUDE, .seeded = Seeded::MAIN_FILE, .file = FileState::BIG});
  cases.push_back({.client = CODEX, .place = Place::DANGLING_LINK});
  cases.push_back({.client = CLAUDE, .seeded = Seeded::NOTHING, .place = Place::DANGLING_LINK});
  cases.push_back(
      {.client = CLAUDE_VSCODE, .seeded = Seeded::NOTHING, .place = Place::SECOND_SPELLING});
  // These cases need chown to root or to another uid. A run without root has none of them, so its
  // drawn case indices start earlier.
  if (as_root) {
    cases.push_back({.client = CODEX, .folder = FolderState::ROOTS_PRIVATE});
    cases.push_back({.client = CODEX, .seeded = Seeded::MAIN_FILE, .place = Place::OTHERS_STICKY});
    cases.push_back({.client = CLAUDE, .place = Place::ROOTS_STICKY});
    cases.push_back({.client = CODEX, .file = FileState::IMMUTABLE});
    cases.push_back({.client = CODEX, .place = Place::THROUGH_A_LINK});
    cases.push_back({.client = CLAUDE, .seeded = Seeded::NOTHING, .place = Place::THROUGH_A_LINK});
    cases.push_back({.client = CODEX, .place = Place::ROOTS_OPEN});
    cases.push_back({.client = CODEX, .place = Place::LINK_IN_OTHERS});
    cases.push_back({.client = CLAUDE, .seeded = Seeded::NOTHING, .place = Place::BESIDE_THE_HOME});
  }
  return cases;
}

// The cases of one draw after the fixed ones, each a few conditions of the table combined. Options
// that need another uid are drawn only when the test runs as root.
std::vector<Case> draw_cases(std::uint32_t seed, int count, bool as_root) {
  // The engine is seeded once and every draw consumes from it in turn, so a seed reproduces the
  // whole list. Adding a draw or reordering the draws changes every later case of that seed.
  std::mt19937 random(seed);
  // below(n) gives a value in [0, n); chance(p) is true about p times in 100.
  auto below = [&](std::size_t n) { return static_cast<unsigned>(random() % n); };
  auto chance = [&](unsigned percent) { return below(100) < percent; };
  // A state other than the first, among those the test can make.
  auto pick = [&](const auto& options) {
    // Index 0 is skipped because it is the plain state, which stays when the chance before pick
    // fails.
    std::vector<int> usable;
    for (std::size_t i = 1; i < std::size(options); ++i)
      if (as_root || !options[i].needs_root) usable.push_back(static_cast<int>(i));
    return usable[below(usable.size())];
  };
  // The fixed cases come first, so a drawn case's index in failures and in AGREEMENT_CASE is the
  // fixed count plus its draw number.
  std::vector<Case> cases = fixed_cases(as_root);
  for (int index = 0; index < count; ++index) {
    Case c;
    c.client = records::ALL_CLIENTS[below(records::ALL_CLIENTS.size())];
    c.root_runs = as_root && chance(25);
    c.umask = std::array{002u, 077u, 022u}[below(3)];
    if (chance(50)) c.backup = static_cast<BackupState>(pick(BACKUP_STATES));
    // Only editions with a folder variable can point it at a moved folder. The others fall back to
    // a plain earlier import.
    if (c.backup == BackupState::MOVED_AFTER_IMPORT && !has_folder_variable(c.client))
      c.backup = BackupState::EARLIER_IMPORT;
    // An earlier import needs files it can import into.
    const bool importable = imports_first(c.backup);
    // Seeded values 1 and 2 are MAIN_FILE and EVERY_FILE, so an earlier import always has a main
    // file to import into.
    c.seeded = importable ? static_cast<Seeded>(1 + below(2)) : static_cast<Seeded>(below(3));
    // Importable cases always get an accepted content. The others get one of the two refused
    // forms, 3 or 4, about a quarter of the time.
    c.content = importable || chance(75) ? static_cast<int>(below(GOOD_CONTENTS))
                                         : GOOD_CONTENTS + static_cast<int>(below(2));
    if (has_folder_variable(c.client) && chance(35)) {
      c.place = static_cast<Place>(pick(PLACES));
      // A refused place could not take the earlier import, and the VS Code places exist only for
      // that edition. Both fall back to OUTSIDE, which any edition with a variable can use.
      if ((importable && refused_place(c.place)) ||
          (vs_codes_place(c.place) && c.client != Client::CLAUDE_VSCODE))
        c.place = Place::OUTSIDE;
    }
    if (chance(25)) c.home = static_cast<HomeState>(pick(HOME_STATES));
    if (chance(35)) c.folder = static_cast<FolderState>(pick(FOLDER_STATES));
    // Drawn for every case, though used only when a folder state applies. Values up to 5 cover all
    // three Claude Desktop folders.
    c.folder_pick = below(6);
    if (chance(35)) c.file = static_cast<FileState>(pick(FILE_STATES));
    // The restore can neither remove nor replace an immutable file that an earlier import wrote.
    // Nor can the test clear the flag once the link to the file's folder leads nowhere.
    if ((importable || c.place == Place::DANGLING_LINK) && c.file == FileState::IMMUTABLE)
      c.file = FileState::READ_ONLY;
    c.file_pick = below(6);
    cases.push_back(c);
  }
  return cases;
}

// The main client file's text in the case's form.
std::string main_text(Client client, int content) {
  // content indexes five forms in CONTENTS order: LF, CRLF with a byte-order mark, no final
  // newline, then a refused form and a text that does not parse. For Codex the refused form is a
  // profile; for the JSON editions it is an array.
  if (records::is_codex_edition(client)) {
    const char* texts[] = {"# mine\nmodel = \"o3\"\n", "\xEF\xBB\xBF# mine\r\nmodel = \"o3\"\r\n",
                           "# mine\nmodel = \"o3\"",
                           "profile = \"work\"\n\n[profiles.work]\nmodel = \"o3\"\n", "model = \n"};
    return texts[content];
  }
  if (client == Client::CLAUDE_VSCODE) {
    const char* texts[] = {"{\n  // mine\n  \"editor.fontSize\": 14,\n}\n",
                           "\xEF\xBB\xBF{\r\n  // mine\r\n  \"editor.fontSize\": 14\r\n}\r\n",
                           "{\"editor.fontSize\": 14}", "[]", "{\"editor.fontSize\": "};
    return texts[content];
  }
  const char* texts[] = {"{\n  \"mine\": true\n}\n", "\xEF\xBB\xBF{\r\n  \"mine\": true\r\n}\r\n",
                         "{\"mine\": true}", "[]", "{\"mine\": "};
  return texts[content];
}

// VS Code's settings naming `folder` as Claude Code's, in the JSON both read.
std::string naming_claude_folder(const fs::path& folder) {
  // The settings list CLAUDE_CONFIG_DIR among claudeCode.environmentVariables, with the path
  // quoted as a JSON string.
  return "{\n  \"editor.fontSize\": 14,\n  \"claudeCode.environmentVariables\": [\n    "
         "{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": " +
         json::quote(folder.string()) + "}\n  ]\n}\n";
}

// A text of 6 MiB that is almost all quotes (escaped ones in JSON), so that its escaped form in the
// backup, twice as long, is over 8 MiB. One long string keeps the parsing quick.
std::string big_text(const fs::path& path) {
  // TOML gets a literal single-quoted string holding the raw quote characters. JSON needs each
  // quote escaped, so QUOTES / 2 pairs of backslash and quote fill the same 6 MiB.
  constexpr std::size_t QUOTES = 6 * 1024 * 1024;
  if (path.extension() == ".toml") return "mine = '" + std::string(QUOTES, '"') + "'\n";
  std::string escaped;
  escaped.reserve(QUOTES);
  for (std::size_t i = 0; i < QUOTES / 2; ++i) escaped += "\\\"";
  return "{\"mine\": \"" + escaped + "\"}\n";
}

// Every entry under a folder, the folder included: owner, group, mode and contents or link target.
using Tree = std::map<std::string, std::string>;

// lstat describes a link itself rather than its target, and the iterator does not descend through
// links to folders. Errors end the walk without throwing. An entry reads like 54321:54321 644 file
// "...", with the mode printed in octal.
Tree tree_of(const fs::path& root) {
  Tree tree;
  auto describe = [&](const fs::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      tree[path.string()] = "unreadable";
      return;
    }
    std::ostringstream text;
    text << info.st_uid << ":" << info.st_gid << " " << std::oct << (info.st_mode & 07777);
    if (S_ISREG(info.st_mode))
      text << " file " << json::quote(test::read_file(path));
    else if (S_ISLNK(info.st_mode))
      text << " link to " << fs::read_symlink(path).string();
    else if (S_ISDIR(info.st_mode))
      text << " folder";
    tree[path.string()] = text.str();
  };
  describe(root);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec))
    describe(it->path());
  return tree;
}

// The client files as a user sees them: the bytes of each file and the target of each link,
// outside the tool's own backup folder.
Tree files_of(const Tree& tree, const fs::path& backup) {
  Tree files;
  // The trailing separator keeps a sibling such as .fernlark-connect-old from counting as inside
  // the backup folder.
  const std::string inside = (backup / "").string();
  for (const auto& [path, text] : tree) {
    if (path == backup.string() || path.starts_with(inside)) continue;
    // The second space ends "uid:gid mode", and what follows is the kind. Folders and unreadable
    // entries are dropped and owners and modes are left out, so these trees compare by bytes and
    // link targets only.
    const auto kind = text.find(' ', text.find(' ') + 1);
    const std::string rest = kind == std::string::npos ? "" : text.substr(kind + 1);
    if (rest.starts_with("file ") || rest.starts_with("link ")) files[path] = rest;
  }
  return files;
}

// An entry as printed: a long text cut, with its length.
std::string shown(const std::string& entry) {
  constexpr std::size_t SHOWN = 160;
  if (entry.size() <= SHOWN) return entry;
  // The cut then steps back over UTF-8 continuation bytes (10xxxxxx), so it never splits a
  // multibyte character.
  std::size_t cut = SHOWN;
  while (cut > 0 && (static_cast<unsigned char>(entry[cut]) & 0xC0) == 0x80) --cut;
  return entry.substr(0, cut) + "… (" + std::to_string(entry.size()) + " bytes)";
}

// One line per entry, relative to root, in the map's sorted path order.
std::string tree_text(const Tree& tree, const fs::path& root) {
  std::string text;
  for (const auto& [path, entry] : tree)
    text += "  " + fs::path(path).lexically_relative(root).string() + "  " + shown(entry) + "\n";
  return text;
}

// Lists each path as gone, changed or made between the two trees, with both sides shortened for
// printing.
std::string differences(const Tree& expected, const Tree& actual, const fs::path& root) {
  std::string text;
  auto name = [&](const std::string& path) {
    return fs::path(path).lexically_relative(root).string();
  };
  for (const auto& [path, entry] : expected) {
    auto found = actual.find(path);
    if (found == actual.end())
      text += "  gone: " + name(path) + "  " + shown(entry) + "\n";
    else if (found->second != entry)
      text +=
          "  changed: " + name(path) + "  " + shown(entry) + "  ->  " + shown(found->second) + "\n";
  }
  for (const auto& [path, entry] : actual)
    if (!expected.contains(path)) text += "  made: " + name(path) + "  " + shown(entry) + "\n";
  return text;
}

// EITHER means some condition's verdict depends on the rest of the set-up, so only agreement
// between preview and import is checked.
enum class Verdict { IMPORTS, REFUSES, EITHER };

// What a refusing condition's message must be, where one condition decides it: the whole text, or
// the parts it must name where only those are settled.
struct Refusal {
  std::string why;
  std::optional<std::string> text = std::nullopt;
  std::vector<std::string> naming = {};
};

// The verdict a case's conditions call for, with the conditions that decide it.
struct Expected {
  std::vector<Refusal> refusing;  // the conditions that refuse
  std::vector<std::string> open;  // the conditions whose verdict the rest decides

  void refuses(Refusal refusal) { refusing.push_back(std::move(refusal)); }
  void either(std::string why) { open.push_back(std::move(why)); }
  // Any refusing condition settles the case; open conditions matter only when nothing refuses.
  Verdict verdict_of() const {
    return !refusing.empty() ? Verdict::REFUSES
           : !open.empty()   ? Verdict::EITHER
                             : Verdict::IMPORTS;
  }
  // What is wrong with a refusal's message, if anything.
  std::string judge(const std::string& message) const {
    // A message is judged only when exactly one condition refuses and none is open. With several
    // conditions no single expected message exists, so any message passes.
    if (refusing.size() != 1 || !open.empty()) return "";
    const Refusal& only = refusing[0];
    if (only.text && message != *only.text)
      return "the refusal is not the one the condition calls for:\n  expected: " + *only.text +
             "\n  got:      " + message + "\n";
    for (const std::string& part : only.naming)
      if (message.find(part) == std::string::npos)
        return "the refusal does not name " + part + ": " + message + "\n";
    return "";
  }
  std::string text() const {
    std::string text;
    for (const Refusal& refusal : refusing) text += "\n  refuses: " + refusal.why;
    for (const std::string& why : open) text += "\n  either: " + why;
    return text.empty() ? "\n  imports: no condition refuses" : text;
  }
};

struct Answer {
  bool ok = false;
  std::string text;  // the error, or the preview's blocked text; the result as JSON otherwise
  std::optional<json::Value> result;
};

// Each probe answer line is an object with "error" or "ok". A non-string error keeps the whole
// line as its text, a line that is not an object is marked as not an answer, and an object with
// neither key is a failed answer with empty text.
std::vector<Answer> answers_of(const test::ProcessResult& run) {
  std::vector<Answer> answers;
  for (const std::string& line : test::probe_answers(run.out)) {
    Answer answer;
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) {
      answer.text = "not an answer: " + line;
    } else if (const json::Value* error = parsed->get("error")) {
      answer.text = error->is_string() ? error->as_string() : line;
    } else if (const json::Value* ok = parsed->get("ok")) {
      answer.ok = true;
      answer.text = json::to_compact(*ok);
      answer.result = *ok;
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

// The parameter is the shard number, 0 to SHARDS - 1. Each shard runs every SHARDS-th case of the
// same draw.
class Agreement : public ::testing::TestWithParam<int> {
 protected:
  test::WithoutProxies no_proxies;
  test::WithOnlyHome only_home;
  test::TestRelay relay;
  test::TempDir tools;
  fs::path probe = tools.path() / "ops_probe";
  // As root, the set-ups can chown entries to other uids and run the probe as another user.
  const bool as_root = ::geteuid() == 0;

  void SetUp() override {
    // Discovery lists exactly these two models, and selection() picks one of them by edition.
    relay.answer("/v1/models", 200,
                 R"({"object":"list","data":[{"id":"gpt-5.5","context_window":272000},)"
                 R"({"id":"claude-sonnet-4-6","context_window":200000}]})");
    // The build folder may be closed to another user (a checkout under a private folder).
    fs::permissions(tools.path(), static_cast<fs::perms>(0755));
    // The probe is copied into the tools folder so that a case running as another uid can execute
    // it.
    fs::copy_file(CONNECTOR_OPS_PROBE, probe);
    fs::permissions(probe, static_cast<fs::perms>(0755));
  }
};

// One case made on disk and run.
class CaseRun {
 public:
  // When not root, every case runs as the test's own uid; as root, it runs as USER, or as root
  // itself when root_runs is set. The paths set here are defaults that make_place may replace.
  CaseRun(const Case& c, const fs::path& probe, const std::string& base_url, bool as_root)
      : c_(c), probe_(probe), base_url_(base_url) {
    user_ = !as_root ? ::geteuid() : c.root_runs ? ROOT : USER;
    // Other uids that run the probe must be able to pass through the case's folder.
    fs::permissions(dir_.path(), static_cast<fs::perms>(0755));
    home_ = dir_.path() / "home";
    codex_home_ = home_ / ".codex";
    claude_dir_ = home_ / ".claude";
  }
  ~CaseRun() {
    // A folder the test made read-only, or an immutable file, would keep its entries from the
    // TempDir's removal.
    if (immutable_) set_immutable(*immutable_, false);
    // As root, chmod succeeds whatever the owner, so folders of root's or another user's also
    // open. Links to folders are skipped, so their targets are not touched.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_.path(), ec); !ec && it != fs::end(it);
         it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }

  // Makes the set-up, runs it, and returns what disagrees (nothing when all agree).
  std::string run();
  std::string setup_text() const;
  // Why the case was not run: a condition this system cannot make.
  const std::optional<std::string>& skipped() const { return skipped_; }

 private:
  // Computed from home_, so it moves with the home when make_place places the home beside the
  // client folder.
  fs::path backup() const { return home_ / ".fernlark-connect"; }
  // Codex Desktop uses Codex's storage name, so both share one manifest file and one restore name.
  std::string storage_name() const {
    return std::string(
        records::client_name(c_.client == Client::CODEX_DESKTOP ? Client::CODEX : c_.client));
  }
  fs::path manifest() const { return backup() / (storage_name() + ".backup.json"); }
  std::vector<fs::path> folders() const;
  std::vector<fs::path> files() const;

  // lchown changes a link itself. Permissions are not applied to links, because fs::permissions
  // would follow the link to its target.
  void own(const fs::path& path, uid_t owner, std::uint32_t mode) {
    // The test's own user keeps its group; the others get the group of their own uid.
    const gid_t group = owner == ::geteuid() ? ::getegid() : owner;
    EXPECT_EQ(::lchown(path.c_str(), owner, group), 0) << path;
    if (!fs::is_symlink(path)) fs::permissions(path, static_cast<fs::perms>(mode));
  }
  void own_all(const fs::path& folder, uid_t owner) {
    own(folder, owner, mode_of(folder));
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      own(entry.path(), owner, mode_of(entry.path()));
  }
  // The permission bits without the file type, or 0 when the entry cannot be lstat'ed.
  static std::uint32_t mode_of(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  // A folder with its missing parents, as the user's own programs make them under the umask; an
  // existing one keeps its owner and mode unless they are given.
  void folder(const fs::path& path, std::optional<std::uint32_t> mode = std::nullopt,
              std::optional<uid_t> owner = std::nullopt) {
    // Missing parents are made first, recursively, with the default mode. Under umask 022 a new
    // folder gets 0755; under 077 it gets 0700.
    const bool made = !fs::is_directory(path);
    if (made) {
      if (!fs::exists(path.parent_path())) folder(path.parent_path());
      fs::create_directory(path);
    }
    if (made || mode || owner) own(path, owner.value_or(user_), mode.value_or(0777 & ~c_.umask));
  }
  // Writes the text, making parent folders as needed, then sets owner and mode. The default mode
  // is 0666 without the umask, so 0644 under 022 and 0600 under 077, and an existing file is
  // overwritten and re-owned.
  void file(const fs::path& path, std::string_view text,
            std::optional<std::uint32_t> mode = std::nullopt,
            std::optional<uid_t> owner = std::nullopt) {
    folder(path.parent_path());
    test::write_file(path, text);
    own(path, owner.value_or(user_), mode.value_or(0666 & ~c_.umask));
  }
  // The mode passed to own has no effect, since own leaves a link's permissions alone. Only the
  // owner becomes the case's user.
  void link(const fs::path& path, const fs::path& target) {
    fs::create_symlink(target, path);
    own(path, user_, 0);
  }

  // chattr +i or -i; false where the file system does not keep the flag.
  static bool set_immutable(const fs::path& path, bool on) {
    return test::change_file_flag(path, FS_IMMUTABLE_FL, on);
  }

  void make_place();
  void seed();
  void move_client_folder();
  void apply_file_state();
  void apply_backup_state();
  void apply_folder_state();
  void apply_home_state();
  void make_immutable();
  Expected expected() const;
  bool closed_home_matters() const;

  test::ProcessResult probe(const std::string& calls);
  std::string discover() const;
  std::string selection() const;

  // A reference, so the Case vector must outlive the run, as it does in the test loop.
  const Case& c_;
  fs::path probe_;
  std::string base_url_;
  uid_t user_;
  test::TempDir dir_;
  fs::path home_, codex_home_, claude_dir_;
  // The environment variables the probe gets, set by make_place or move_client_folder.
  std::map<std::string, std::string> variables_;
  std::vector<std::string> notes_;
  std::optional<fs::path> file_target_;  // the client file the file state is on
  // Set only when the flag took. The destructor clears it so that the TempDir can be removed.
  std::optional<fs::path> immutable_;
  // Set when the file system cannot hold a condition. run then returns with no finding.
  std::optional<std::string> skipped_;
};

// The paths once each: VS Code's folder may be Claude Code's.
std::vector<fs::path> once_each(std::vector<fs::path> paths) {
  // Keeps the first of equal paths, in their order. When Claude Code's folder is VS Code's user
  // folder, its folder and file are listed once.
  std::vector<fs::path> kept;
  for (fs::path& path : paths)
    if (std::find(kept.begin(), kept.end(), path) == kept.end()) kept.push_back(std::move(path));
  return kept;
}

// Reads codex_home_ and claude_dir_, so it gives the final folders only after make_place and
// move_client_folder have run.
std::vector<fs::path> CaseRun::folders() const {
  const fs::path config = home_ / ".config";
  switch (c_.client) {
    case Client::CODEX:
    case Client::CODEX_DESKTOP:
      return {codex_home_};
    case Client::CLAUDE:
      return {claude_dir_};
    case Client::CLAUDE_VSCODE:
      return once_each({config / "Code/User", claude_dir_});
    case Client::CLAUDE_DESKTOP:
      // Claude Desktop has three folders but only two files; configLibrary holds none of them.
      return {config / "Claude", config / "Claude-3p", config / "Claude-3p/configLibrary"};
  }
  return {};
}

// The main file first.
std::vector<fs::path> CaseRun::files() const {
  const fs::path config = home_ / ".config";
  switch (c_.client) {
    case Client::CODEX:
    case Client::CODEX_DESKTOP:
      return {codex_home_ / "config.toml"};
    case Client::CLAUDE:
      return {claude_dir_ / "settings.json"};
    case Client::CLAUDE_VSCODE:
      return once_each({config / "Code/User/settings.json", claude_dir_ / "settings.json"});
    case Client::CLAUDE_DESKTOP:
      return {config / "Claude/claude_desktop_config.json",
              config / "Claude-3p/claude_desktop_config.json"};
  }
  return {};
}

// Chooses where the client folder lives and sets the variable naming it. Places that return early
// keep the default folder or set it themselves; the rest make a parent and put a codex or claude
// folder in it.
void CaseRun::make_place() {
  fs::path parent = dir_.path() / "elsewhere";
  if (c_.place == Place::BESIDE_THE_HOME) {
    // The home itself moves under root's world-writable parent, next to the ext folder that will
    // hold the client folder.
    folder(parent, 0777, ROOT);
    home_ = parent / "home";
    codex_home_ = home_ / ".codex";
    claude_dir_ = home_ / ".claude";
  }
  folder(home_, 0755);
  if (c_.place == Place::HOME) return;
  if (c_.place == Place::VS_CODES_FOLDER) {
    // No variable is set here; the VS Code settings that seed writes name this folder.
    claude_dir_ = home_ / ".config/Code/User";
    return;
  }
  if (c_.place == Place::SECOND_SPELLING) {
    folder(home_ / ".config/Code");
    link(home_ / "cl", home_ / ".config/Code");
    // The variable spells the folder through the link ~/cl, while VS Code's own settings path is
    // spelled without it.
    claude_dir_ = home_ / "cl/User";
    variables_["CLAUDE_CONFIG_DIR"] = claude_dir_.string();
    return;
  }
  switch (c_.place) {
    // HOME and VS_CODES_FOLDER have returned already, so of these three only OUTSIDE gets here.
    case Place::HOME:
    case Place::VS_CODES_FOLDER:
    case Place::OUTSIDE:
      folder(parent, 0755);
      break;
    case Place::ROOTS_STICKY:
      folder(parent, 01777, ROOT);
      break;
    case Place::OTHERS_STICKY:
      folder(parent, 01777, OTHER);
      break;
    case Place::THROUGH_A_LINK:
      // Its owner may rename the user's folder away and put her own in its place.
      folder(parent, 0755, OTHER);
      folder(parent / "mine", 0755);
      link(home_ / "lnk", parent / "mine");
      // The client folder is then named through the link, as ~/lnk/codex or ~/lnk/claude.
      parent = home_ / "lnk";
      break;
    case Place::ROOTS_OPEN:
      folder(parent, 0777, ROOT);
      break;
    case Place::LINK_IN_OTHERS:
      // Her folder holds the user's link: she may put her own link in its place.
      folder(parent, 0755, OTHER);
      folder(dir_.path() / "mine", 0755);
      link(parent / "lnk", dir_.path() / "mine");
      // The variable leads through the link inside her folder to the user's own folder mine.
      parent /= "lnk";
      break;
    case Place::BESIDE_THE_HOME:
      parent /= "ext";
      folder(parent, 0755);
      break;
    case Place::DANGLING_LINK:
      // Made through the link, which leads nowhere once its folder is moved before the run.
      folder(dir_.path() / "gone", 0755);
      link(home_ / "dang", dir_.path() / "gone");
      parent = home_ / "dang";
      break;
    case Place::SECOND_SPELLING:
      break;
  }
  const bool codex = records::is_codex_edition(c_.client);
  fs::path& client_folder = codex ? codex_home_ : claude_dir_;
  // Example: OUTSIDE for Codex gives CODEX_HOME=<case dir>/elsewhere/codex.
  client_folder = parent / (codex ? "codex" : "claude");
  variables_[codex ? "CODEX_HOME" : "CLAUDE_CONFIG_DIR"] = client_folder.string();
}

void CaseRun::seed() {
  // VS Code's settings name the folder, so they are there whatever else is.
  if (c_.seeded == Seeded::NOTHING && c_.place != Place::VS_CODES_FOLDER) return;
  const auto paths = files();
  // For VS_CODES_FOLDER with an accepted content, the main file is VS Code's settings naming the
  // Claude folder, which is the same file since the two folders coincide. A refused content
  // replaces those settings.
  file(paths[0], c_.place == Place::VS_CODES_FOLDER && c_.content < GOOD_CONTENTS
                     ? naming_claude_folder(claude_dir_)
                     : main_text(c_.client, c_.content));
  // When every file is seeded, the files after the main one get a small JSON object.
  if (c_.seeded == Seeded::EVERY_FILE)
    for (std::size_t i = 1; i < paths.size(); ++i) file(paths[i], "{\"theirs\": 1}\n");
}

// An ordinary move: the folder renamed, and the variable set to its new place.
void CaseRun::move_client_folder() {
  const bool codex = records::is_codex_edition(c_.client);
  fs::path& current = codex ? codex_home_ : claude_dir_;
  const fs::path parent = dir_.path() / "moved";
  folder(parent, 0755);
  const fs::path target = parent / current.filename();
  // The rename runs after the earlier import, so the manifest records the old folder while the
  // variable now names the new one.
  fs::rename(current, target);
  current = target;
  variables_[codex ? "CODEX_HOME" : "CLAUDE_CONFIG_DIR"] = target.string();
}

// The state goes on an existing regular file chosen by file_pick; with none, the main file is
// first written with the LF content. Example: file_pick 5 with two files present picks the second.
void CaseRun::apply_file_state() {
  if (c_.file == FileState::PLAIN) return;
  const auto paths = files();
  std::vector<fs::path> present;
  for (const fs::path& path : paths)
    if (fs::is_regular_file(path)) present.push_back(path);
  if (present.empty()) {
    file(paths[0], main_text(c_.client, 0));
    present.push_back(paths[0]);
  }
  const fs::path target = present[c_.file_pick % present.size()];
  notes_.push_back("the file state is on " + target.lexically_relative(dir_.path()).string());
  file_target_ = target;
  const fs::path aside = dir_.path() / "aside";
  switch (c_.file) {
    case FileState::PLAIN:
      break;
    case FileState::READ_ONLY:
      own(target, user_, 0444);
      break;
    case FileState::GROUP_WRITABLE:
      own(target, user_, 0664);
      break;
    case FileState::A_LINK: {
      folder(aside, 0755);
      const fs::path real = aside / target.filename();
      // The real file moves aside, and a link pointing at it takes its name.
      fs::rename(target, real);
      link(target, real);
      break;
    }
    case FileState::A_FOLDER:
      // The folder made in its place is empty and owned by the case's user.
      fs::remove(target);
      folder(target);
      break;
    case FileState::HARD_LINKED:
      folder(aside, 0755);
      // The file keeps its place and gains a second name under aside.
      fs::create_hard_link(target, aside / target.filename());
      break;
    case FileState::ROOTS:
      own(target, ROOT, 0644);
      break;
    case FileState::ROOTS_PRIVATE:
      own(target, ROOT, 0600);
      break;
    case FileState::OTHERS:
      own(target, OTHER, 0644);
      break;
    case FileState::IMMUTABLE:  // made last, when no other state changes the file any more
      break;
    case FileState::BIG:
      // The mode and owner stay the same; only the contents grow.
      test::write_file(target, big_text(target));
      break;
  }
}

void CaseRun::make_immutable() {
  // Runs last, so no later step writes to the file. A folder state such as A_FILE may have removed
  // the file, leaving no flag to set.
  if (c_.file != FileState::IMMUTABLE || !fs::is_regular_file(*file_target_)) return;
  if (!set_immutable(*file_target_, true)) {
    skipped_ = "the file system here does not keep the immutable flag (chattr +i)";
    return;
  }
  immutable_ = file_target_;
}

// Runs after any earlier import, so PENDING_MARKER can rename the manifest that import wrote. The
// other states make the backup folder's entries themselves.
void CaseRun::apply_backup_state() {
  const fs::path lock = backup() / "write.lock";
  switch (c_.backup) {
    case BackupState::NONE:
    case BackupState::EARLIER_IMPORT:
    case BackupState::MOVED_AFTER_IMPORT:
      break;
    case BackupState::PENDING_MARKER:
      // The manifest becomes a pending marker under the same storage name.
      fs::rename(manifest(), backup() / (storage_name() + ".pending.json"));
      break;
    case BackupState::EMPTY_FROM_AN_EARLIER_RUN:
      folder(backup(), 0700);
      file(lock, "", 0600);
      folder(backup() / "recovery", 0700);
      break;
    case BackupState::MANIFEST_NOT_JSON:
      folder(backup(), 0700);
      // The manifest is cut off in the middle of its array, so it does not parse.
      file(manifest(), "{\"version\": 1, \"entries\": [", 0600);
      break;
    case BackupState::MANIFEST_A_LINK:
      folder(backup(), 0700);
      file(dir_.path() / "aside/manifest.json", "{}", 0600);
      // The manifest's name is a link to a file outside the backup folder.
      link(manifest(), dir_.path() / "aside/manifest.json");
      break;
    case BackupState::MANIFEST_WRITABLE_BY_ALL:
      folder(backup(), 0700);
      file(manifest(), "{}", 0666);
      break;
    case BackupState::MANIFEST_HARD_LINKED:
      folder(backup(), 0700);
      file(manifest(), "{}", 0600);
      folder(dir_.path() / "aside", 0755);
      fs::create_hard_link(manifest(), dir_.path() / "aside/manifest.json");
      break;
    case BackupState::FOLDER_A_FILE:
      file(backup(), "", 0600);
      break;
    case BackupState::FOLDER_0500:
      folder(backup(), 0500);
      break;
    case BackupState::FOLDER_0770:
      folder(backup(), 0770);
      break;
    case BackupState::FOLDER_ROOTS:
      folder(backup(), 0700, ROOT);
      break;
    case BackupState::LOCK_A_FOLDER:
      folder(backup(), 0700);
      folder(lock, 0700);
      break;
    case BackupState::LOCK_0000:
      folder(backup(), 0700);
      // The lock gets mode 0, so only root can open it.
      file(lock, "", 0);
      break;
    case BackupState::LOCK_ROOTS:
      folder(backup(), 0700);
      file(lock, "", 0600, ROOT);
      break;
    case BackupState::RECOVERY_A_FILE:
      folder(backup(), 0700);
      file(backup() / "recovery", "", 0600);
      break;
  }
}

// Picks one of the edition's folders by folder_pick and makes it if missing, so the state applies
// even when nothing was seeded. It runs after the file state, so A_FILE may remove the file that
// state was put on.
void CaseRun::apply_folder_state() {
  if (c_.folder == FolderState::PLAIN) return;
  const auto paths = folders();
  const fs::path target = paths[c_.folder_pick % paths.size()];
  notes_.push_back("the folder state is on " + target.lexically_relative(dir_.path()).string());
  folder(target);
  switch (c_.folder) {
    case FolderState::PLAIN:
      break;
    case FolderState::PRIVATE:
      own(target, user_, 0700);
      break;
    case FolderState::READ_ONLY:
      own(target, user_, 0555);
      break;
    case FolderState::A_FILE:
      // Whatever the folder held is lost, and a regular file takes its name.
      fs::remove_all(target);
      file(target, "not a folder\n");
      break;
    case FolderState::A_LINK: {
      // The folder moves under aside-folders, and a link takes its name.
      const fs::path real = dir_.path() / "aside-folders" / target.filename();
      folder(real.parent_path(), 0755);
      fs::rename(target, real);
      link(target, real);
      break;
    }
    case FolderState::ROOTS:
      // Every entry below changes owner and keeps its mode; the folder itself then gets the
      // state's mode.
      own_all(target, ROOT);
      own(target, ROOT, 0755);
      break;
    case FolderState::ROOTS_PRIVATE:
      own_all(target, ROOT);
      own(target, ROOT, 0700);
      break;
    case FolderState::OTHERS:
      own_all(target, OTHER);
      own(target, OTHER, 0755);
      break;
  }
}

// Applied last among the states, because a closed home would keep the earlier steps from making
// folders in it.
void CaseRun::apply_home_state() {
  switch (c_.home) {
    case HomeState::PLAIN:
      break;
    case HomeState::PRIVATE:
      own(home_, user_, 0700);
      break;
    case HomeState::READ_ONLY:
      own(home_, user_, 0555);
      break;
    case HomeState::ROOTS:
      own(home_, ROOT, 0755);
      break;
  }
}

// Whether a folder the import needs is still to be made in the home itself.
bool CaseRun::closed_home_matters() const {
  std::vector<fs::path> needed = folders();
  needed.push_back(backup());
  for (const fs::path& folder : needed) {
    fs::path at = folder;
    while (!fs::exists(at) && at != at.parent_path()) at = at.parent_path();
    if (at != folder && at == home_) return true;
  }
  return false;
}

Expected CaseRun::expected() const {
  Expected e;
  // Root passes the permission checks, so states that close a file or folder only by mode or owner
  // refuse only a non-root run.
  const bool root = user_ == ROOT;
  // A closed file or folder may need no write when an earlier import already wrote the same.
  auto closed = [&](Refusal refusal) {
    if (imports_first(c_.backup))
      e.either(refusal.why + ", after an earlier import");
    else
      e.refuses(std::move(refusal));
  };
  const std::string folder_state =
      "a client folder " + std::string(FOLDER_STATES[static_cast<int>(c_.folder)].name);
  const std::string file_state =
      "a client file " + std::string(FILE_STATES[static_cast<int>(c_.file)].name);
  const std::string backup_state =
      "the backup: " + std::string(BACKUP_STATES[static_cast<int>(c_.backup)].name);

  // A refused content counts only when the main file was written: when it was seeded, or at the VS
  // Code place, whose seed always writes it.
  if (c_.content >= GOOD_CONTENTS &&
      (c_.seeded != Seeded::NOTHING || c_.place == Place::VS_CODES_FOLDER))
    e.refuses({std::string("the main client file ") + CONTENTS[c_.content]});

  // Refusals about the place name the parent folder, spelled as the case made it.
  const std::string elsewhere = (dir_.path() / "elsewhere").string();
  const std::string place =
      "the client folder " + std::string(PLACES[static_cast<int>(c_.place)].name);
  switch (c_.place) {
    case Place::HOME:
    case Place::OUTSIDE:
    case Place::ROOTS_STICKY:
      break;
    case Place::OTHERS_STICKY:
    case Place::THROUGH_A_LINK:  // the real folder on the way is another user's
      // The exact message: the parent folder's path, then a fixed text.
      e.refuses({place, elsewhere +
                            " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。"});
      break;
    case Place::ROOTS_OPEN:
    case Place::BESIDE_THE_HOME:
      // Only the parent folder's path is settled here; the rest of the message is not checked.
      e.refuses({place, std::nullopt, {elsewhere}});
      break;
    case Place::LINK_IN_OTHERS:
      e.refuses({place, elsewhere +
                            " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。"});
      break;
    case Place::DANGLING_LINK:
      // The message must start with the link's path, ~/dang, followed by a fixed text.
      e.refuses(
          {place, (home_ / "dang").string() +
                      " 是指向不存在位置的符号链接，未修改任何配置。请修正或删除该链接后重试。"});
      break;
    case Place::VS_CODES_FOLDER:
    case Place::SECOND_SPELLING:
      // The message must name the settings.json inside the folder and the variable.
      e.refuses(
          {place, std::nullopt, {(claude_dir_ / "settings.json").string(), "CLAUDE_CONFIG_DIR"}});
      break;
  }

  // A home closed by mode or owner refuses only when some needed folder must be made directly in
  // it. Folders that already exist need no write there.
  if ((c_.home == HomeState::READ_ONLY || c_.home == HomeState::ROOTS) && !root &&
      closed_home_matters())
    e.refuses({"the home " + std::string(HOME_STATES[static_cast<int>(c_.home)].name) +
               " with a folder to make in it"});

  switch (c_.folder) {
    case FolderState::PLAIN:
    case FolderState::PRIVATE:
      break;
    case FolderState::READ_ONLY:
    case FolderState::ROOTS:
    case FolderState::ROOTS_PRIVATE:
      // A read-only or root-owned folder is closed only to a non-root run. A link or another
      // user's folder is closed to root as well.
      if (!root) closed({folder_state});
      break;
    case FolderState::A_FILE:
      e.refuses({folder_state});
      break;
    case FolderState::A_LINK:
    case FolderState::OTHERS:
      closed({folder_state});
      break;
  }

  switch (c_.file) {
    case FileState::PLAIN:
    case FileState::GROUP_WRITABLE:
    case FileState::HARD_LINKED:
      break;
    // A folder in a file's place refuses even after an earlier import.
    case FileState::A_FOLDER:
      e.refuses({file_state});
      break;
    case FileState::ROOTS:
    case FileState::ROOTS_PRIVATE:
      if (!root) closed({file_state});
      break;
    case FileState::READ_ONLY:
    case FileState::A_LINK:
    case FileState::OTHERS:
    case FileState::BIG:
      closed({file_state});
      break;
    case FileState::IMMUTABLE:
      // The message must name the file and the command that clears the flag.
      closed({file_state, std::nullopt, {file_target_->string(), "chattr -i"}});
      break;
  }

  switch (c_.backup) {
    case BackupState::NONE:
    case BackupState::EARLIER_IMPORT:
    case BackupState::EMPTY_FROM_AN_EARLIER_RUN:
      break;
    case BackupState::MOVED_AFTER_IMPORT:
      // These two states refuse with a fixed message whoever runs, and are never open, even though
      // both follow an earlier import.
      e.refuses({backup_state, "客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。"});
      break;
    case BackupState::PENDING_MARKER:
      e.refuses({backup_state, "上次导入被中断，请先点击恢复配置。"});
      break;
    case BackupState::FOLDER_0500:
    case BackupState::FOLDER_ROOTS:
    case BackupState::LOCK_0000:
    case BackupState::LOCK_ROOTS:
      // A closed backup folder or lock stops only a non-root run.
      if (!root) e.refuses({backup_state});
      break;
    case BackupState::MANIFEST_NOT_JSON:
    case BackupState::MANIFEST_A_LINK:
    case BackupState::MANIFEST_WRITABLE_BY_ALL:
    case BackupState::MANIFEST_HARD_LINKED:
    case BackupState::FOLDER_A_FILE:
    case BackupState::FOLDER_0770:
    case BackupState::LOCK_A_FOLDER:
    case BackupState::RECOVERY_A_FILE:
      // A backup folder or manifest of the wrong kind, with a shared mode or with a second name,
      // refuses for every user.
      e.refuses({backup_state});
      break;
  }
  return e;
}

std::string CaseRun::discover() const {
  // One probe call that discovers models from the relay with the fixed key sk-relay.
  return R"({"name": "discover_models", "args": {"input": {"client": ")" +
         std::string(records::client_name(c_.client)) + R"(", "apiKey": "sk-relay", "baseUrl": ")" +
         base_url_ + R"("}}})";
}

std::string CaseRun::selection() const {
  const bool codex = records::is_codex_edition(c_.client);
  const std::string model = codex ? "gpt-5.5" : "claude-sonnet-4-6";
  // Passes the literal "$discoveryId" and picks the edition's one relay model as both selected and
  // default. Codex asks for live web search; the Claude editions preserve theirs.
  return R"({"input": {"discoveryId": "$discoveryId", "selectedModels": [")" + model +
         R"("], "defaultModel": ")" + model +
         R"(", "toolSearch": "auto", "options": {"claudeModels": {}, "artifactMode": "preserve", )"
         R"("webSearch": ")" +
         (codex ? "live" : "preserve") + R"("}}})";
}

test::ProcessResult CaseRun::probe(const std::string& calls) {
  // HOME points at the case's home and PATH at a folder the set-up never makes, so the probe finds
  // no programs.
  test::ScopedEnv home("HOME", home_.string());
  test::ScopedEnv path("PATH", (dir_.path() / "no-programs").string());
  std::optional<test::ScopedEnv> codex, claude;
  if (variables_.contains("CODEX_HOME")) codex.emplace("CODEX_HOME", variables_["CODEX_HOME"]);
  if (variables_.contains("CLAUDE_CONFIG_DIR"))
    claude.emplace("CLAUDE_CONFIG_DIR", variables_["CLAUDE_CONFIG_DIR"]);
  test::ChildIdentity child{std::nullopt, c_.umask};
  // The child switches uid only when the case runs as someone else, and always gets the case's
  // umask.
  if (user_ != ::geteuid()) child.user = user_;
  // A client file of 6 MiB takes seconds to read and plan under the sanitizers.
  return test::run_process({probe_.string(), "run"}, "[" + calls + "]", 60000, child);
}

std::string CaseRun::setup_text() const {
  // Prints the conditions, the notes on which folder or file a state went on, and the variables
  // relative to the case folder.
  std::ostringstream text;
  text << "the conditions:\n  edition " << records::client_name(c_.client) << ", run as "
       << (user_ == ROOT ? "root" : "uid " + std::to_string(user_)) << ", umask 0" << std::oct
       << c_.umask << std::dec << "\n  client files: " << SEEDED[static_cast<int>(c_.seeded)]
       << ", " << CONTENTS[c_.content]
       << "\n  client folder: " << PLACES[static_cast<int>(c_.place)].name
       << "\n  home: " << HOME_STATES[static_cast<int>(c_.home)].name
       << "\n  a client folder: " << FOLDER_STATES[static_cast<int>(c_.folder)].name
       << "\n  a client file: " << FILE_STATES[static_cast<int>(c_.file)].name
       << "\n  backup: " << BACKUP_STATES[static_cast<int>(c_.backup)].name << "\n";
  for (const std::string& note : notes_) text << "  " << note << "\n";
  for (const auto& [name, value] : variables_)
    text << "  " << name << "=" << fs::path(value).lexically_relative(dir_.path()).string() << "\n";
  return text.str();
}

// The steps run in a fixed order: place, seed, snapshot, optional earlier import, then file,
// backup, folder and home states, the immutable flag, and last the dangling link. expected() is
// built only then, because it reads paths these steps set.
std::string CaseRun::run() {
  make_place();
  seed();
  // pristine holds the files before any import, the state the restore must return them to.
  const Tree pristine = files_of(tree_of(dir_.path()), backup());
  Tree imported = pristine;
  if (imports_first(c_.backup)) {
    // Discovery and import run in one probe. A failure here stops the case before any verdict is
    // checked.
    auto earlier =
        probe(discover() + R"(, {"name": "import_config", "args": )" + selection() + "}");
    if (earlier.exit_code != 0) return "the earlier import failed: " + earlier.out + earlier.err;
    imported = files_of(tree_of(dir_.path()), backup());
    // The folder moves only after the snapshot, so imported records the old paths.
    if (c_.backup == BackupState::MOVED_AFTER_IMPORT) move_client_folder();
  }
  apply_file_state();
  apply_backup_state();
  apply_folder_state();
  apply_home_state();
  make_immutable();
  // Renaming the target last leaves ~/dang leading nowhere at run time, although the place was
  // made through it.
  if (c_.place == Place::DANGLING_LINK) fs::rename(dir_.path() / "gone", dir_.path() / "gone-away");
  // A case whose condition could not be made reports nothing; the caller prints the reason.
  if (skipped_) return "";
  const Expected expect = expected();
  const Verdict verdict = expect.verdict_of();

  // before keeps owners, modes and the backup folder, so any change a refused import makes shows.
  const Tree before = tree_of(dir_.path());
  // The restore puts back what the imports changed and keeps what the set-up made since.
  Tree restored = files_of(before, backup());
  // Walks the paths of both snapshots. A path whose entry appeared, vanished or changed between
  // them is set back to its pristine entry, or removed when the earlier import created it; other
  // paths keep what the set-up made. Example: an earlier import that wrote a new
  // ~/.codex/config.toml means the restore must remove it.
  for (const Tree* side : std::array<const Tree*, 2>{&pristine, &imported})
    for (const auto& [path, entry] : *side) {
      auto was = pristine.find(path);
      auto now = imported.find(path);
      const bool changed = (was == pristine.end()) != (now == imported.end()) ||
                           (was != pristine.end() && was->second != now->second);
      if (!changed) continue;
      if (was == pristine.end())
        restored.erase(path);
      else
        restored[path] = was->second;
    }

  const std::string setup = "the set-up:\n" + tree_text(before, dir_.path());
  // Preview and import run in one probe, one right after the other on the same tree.
  auto first = probe(discover() + R"(, {"name": "preview_config", "args": )" + selection() +
                     R"(}, {"name": "import_config", "args": )" + selection() + "}");
  auto answers = answers_of(first);
  // Discovery must succeed and three answers must come back; otherwise the case reports the
  // probe's output and stops.
  if (answers.size() != 3 || !answers[0].ok)
    return "the probe did not answer the discovery, preview and import: " + first.out + first.err +
           setup;
  Answer preview = answers[1];
  // A preview that answers ok but carries a "blocked" string counts as a refusal with that text.
  if (preview.ok)
    if (const json::Value* blocked = preview.result->get("blocked");
        blocked && blocked->is_string())
      preview = {false, blocked->as_string(), std::nullopt};
  const Answer& imported_now = answers[2];
  const Tree after = tree_of(dir_.path());
  const std::string changes =
      after != before ? "and changed the tree:\n" + differences(before, after, dir_.path())
                      : std::string("and left the tree as it was\n");
  const std::string why = "the verdicts the conditions call for:" + expect.text() + "\n";

  // A verdict of EITHER passes both of these checks, so only agreement between preview and import
  // is then tested.
  if (verdict == Verdict::REFUSES && preview.ok)
    return "the conditions call for a refusal, the preview answered ok; the import " +
           (imported_now.ok ? "succeeded " : "refused (" + imported_now.text + ") ") + changes +
           why + setup;
  if (verdict == Verdict::IMPORTS && !preview.ok)
    return "the conditions call for an import, the preview refused: " + preview.text +
           "\n  import: " + (imported_now.ok ? "ok " : imported_now.text + " ") + changes + why +
           setup;

  // On a refusal, the message is judged against the condition, the import must refuse with the
  // very same text, and the whole tree, owners and modes included, must be as before.
  if (!preview.ok) {
    std::string found;
    found += expect.judge(preview.text);
    if (imported_now.ok)
      found += "the preview refused, the import succeeded:\n  preview: " + preview.text + "\n";
    else if (imported_now.text != preview.text)
      found += "the messages differ:\n  preview: " + preview.text +
               "\n  import:  " + imported_now.text + "\n";
    if (after != before)
      found += "the refused import changed the tree:\n" + differences(before, after, dir_.path());
    return found.empty() ? "" : found + setup;
  }
  // The preview accepted, so the import must accept too.
  if (!imported_now.ok)
    return "the preview answered ok, the import refused:\n  import: " + imported_now.text + "\n" +
           changes + setup;

  // A second import of the same selection must succeed, report changed false and leave the tree
  // identical, owners, modes and backup folder included.
  auto second =
      answers_of(probe(discover() + R"(, {"name": "import_config", "args": )" + selection() + "}"));
  const Tree again = tree_of(dir_.path());
  std::string found;
  if (second.size() != 2 || !second[1].ok)
    found += "the second import failed: " + (second.size() == 2 ? second[1].text : "") + "\n";
  else if (second[1].text.find("\"changed\":false") == std::string::npos)
    found += "the second import answered changed\n";
  if (again != after)
    found += "the second import changed the tree:\n" + differences(after, again, dir_.path());

  const std::string name = storage_name();
  // restore_points runs first. The restore names the storage name and asks not to overwrite files
  // modified since.
  auto restore = answers_of(
      probe(R"({"name": "restore_points"}, {"name": "restore_config", "args": {"client": ")" +
            name + R"(", "reviewId": "$reviewId:)" + name + R"(", "overwriteModified": false}})"));
  const bool restored_ok = restore.size() == 2 && restore[1].ok;
  const Tree back = files_of(tree_of(dir_.path()), backup());
  // A folder or file the set-up closed after an earlier import may keep the restore from writing
  // what that import wrote, when this import wrote nothing: refusing before the first write is
  // then the answer.
  const bool folder_closed = c_.folder != FolderState::PLAIN && c_.folder != FolderState::PRIVATE;
  const bool file_closed = c_.file != FileState::PLAIN && c_.file != FileState::GROUP_WRITABLE &&
                           c_.file != FileState::HARD_LINKED;
  const bool home_closed = c_.home == HomeState::READ_ONLY || c_.home == HomeState::ROOTS;
  // Applies only to a plain earlier import, not to a moved folder or a pending marker, and only
  // when this import reported no change.
  const bool closed_after_import = c_.backup == BackupState::EARLIER_IMPORT &&
                                   (folder_closed || file_closed || home_closed) &&
                                   imported_now.text.find("\"changed\":false") != std::string::npos;
  // In that case the failed restore must at least leave the user's files as the second import left
  // them.
  if (!restored_ok && closed_after_import && back == files_of(again, backup()))
    return found.empty() ? "" : found + setup;
  if (!restored_ok)
    found += "the restore failed: " + (restore.size() == 2 ? restore[1].text : "") + "\n";
  // Compares bytes and link targets only; owners and modes after the restore are not checked.
  if (back != restored)
    found += "the restore did not put the files back:\n" + differences(restored, back, dir_.path());
  return found.empty() ? "" : found + setup;
}

// strtol with base 0 takes decimal, 0x hex or leading-0 octal, so AGREEMENT_SEED=0x10 gives 16. An
// unset or empty variable gives nothing.
std::optional<long> number_from(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  return std::strtol(text, nullptr, 0);
}

TEST_P(Agreement, PreviewAndImportAgreeOnGeneratedSetUps) {
  const auto seed = static_cast<std::uint32_t>(number_from("AGREEMENT_SEED").value_or(SEED));
  const int count = static_cast<int>(number_from("AGREEMENT_CASES").value_or(CASES));
  // AGREEMENT_CASE counts the fixed cases too, matching the index printed in failures.
  const std::optional<long> only = number_from("AGREEMENT_CASE");
  const std::vector<Case> cases = draw_cases(seed, count, as_root);
  // Shard 3 runs cases 3, 11, 19 and so on; every shard draws the same list.
  for (auto index = static_cast<std::size_t>(GetParam()); index < cases.size(); index += SHARDS) {
    if (only && *only != static_cast<long>(index)) continue;
    CaseRun run(cases[index], probe, relay.base_url(), as_root);
    const std::string found = run.run();
    // A skipped case prints its reason and set-up but fails nothing.
    if (run.skipped())
      std::cout << "[ skipped  ] case " << index << ": " << *run.skipped() << "\n"
                << run.setup_text();
    if (!found.empty())
      ADD_FAILURE() << "seed " << seed << ", case " << index << " (AGREEMENT_SEED=" << seed
                    << " AGREEMENT_CASE=" << index << "): " << found << run.setup_text();
  }
}

// SHARDS parameterized instances, one per shard number.
INSTANTIATE_TEST_SUITE_P(Shard, Agreement, ::testing::Range(0, SHARDS));

}  // namespace
}  // namespace connector::lib
