// The backup manifest's written form and every way a manifest on disk is refused.
#include "storage/backup_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;
using records::Client;

// Any 64-character value serves as the after_hash; these tests only check that it is copied
// through unchanged.
const std::string HASH(64, 'a');

TEST(SerializeBackup, IsOneCompactLineWithEveryKeyInOrder) {
  // Fields go in the order version, client, created_at, entries; each entry is kind, path,
  // optional before text, after_hash, and the second entry has no before text.
  Backup backup{
      1,
      Client::CODEX,
      1700000000,
      {{ConfigFileKind::CODEX_CONFIG, "/h/.codex/config.toml", "a = \"\xE8\x89\xB2\"\r\n\t", HASH},
       {ConfigFileKind::CODEX_CATALOG, "/h/.codex/fernlark-models.json", std::nullopt, HASH}}};
  // The output has no spaces or newlines, keeps the keys in this fixed order, writes kinds by name
  // (CODEX_CONFIG as "CodexConfig"), escapes quotes, CR, LF and tab in the before text while
  // passing its other raw bytes through, and writes a missing before as null.
  EXPECT_EQ(*serialize_backup(backup),
            "{\"version\":1,\"client\":\"codex\",\"createdAt\":1700000000,\"entries\":["
            "{\"kind\":\"CodexConfig\",\"path\":\"/h/.codex/config.toml\",\"before\":\"a = "
            "\\\"\xE8\x89\xB2\\\"\\r\\n\\t\",\"after_hash\":\"" +
                HASH +
                "\"},{\"kind\":\"CodexCatalog\",\"path\":\"/h/.codex/fernlark-models.json\","
                "\"before\":null,\"after_hash\":\"" +
                HASH + "\"}]}");
  // With no creation time the key is still written, as null, not left out.
  backup.created_at.reset();
  EXPECT_NE(serialize_backup(backup)->find("\"createdAt\":null"), std::string::npos);
  // A null createdAt survives the round trip, so parsing what was serialized gives back an equal
  // Backup.
  EXPECT_EQ(parse_backup(*serialize_backup(backup)), backup);

  // Serialization fails as a whole, returning nullopt, when a path holds this lone byte, rather
  // than writing the path out.
  backup.entries[0].path = "/h/caf\xE9/config.toml";
  EXPECT_EQ(serialize_backup(backup), std::nullopt);
}

TEST(ParseBackup, ReadsWhatTheReaderAccepts) {
  // Keys come in a different order, createdAt and the entry's before are left out, and an unknown
  // key holding a nested object is present; all of this is still accepted.
  auto backup = parse_backup(
      "{\"entries\":[{\"after_hash\":\"h\",\"path\":\"/p\",\"kind\":\"ClaudeSettings\"}],"
      "\"extra\":{\"x\":[1,2]},\"client\":\"claude\",\"version\":1}");
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->created_at, std::nullopt);
  EXPECT_EQ(backup->entries[0].before, std::nullopt);
  // Writing null explicitly reads the same as leaving the key out.
  auto with_null = parse_backup(
      "{\"version\":1,\"client\":\"claude\",\"createdAt\":null,\"entries\":[{\"kind\":"
      "\"ClaudeSettings\",\"path\":\"/p\",\"before\":null,\"after_hash\":\"h\"}]}");
  EXPECT_EQ(with_null, backup);
}

TEST(ParseBackup, RefusesCorruptManifests) {
  const std::string entry =
      R"({"kind":"ClaudeSettings","path":"/p","before":null,"after_hash":"h"})";
  // Refused in turn: empty text, a top-level array, unclosed JSON, no version, versions 256, "1"
  // and -1, an unknown client name, a negative or fractional createdAt, entries as an object, a
  // repeated known key at either level, an unknown kind, an entry without path, a non-string
  // before, and extra bytes ahead of the opening brace.
  const std::string corrupt[] = {
      "",
      "[]",
      "{\"version\":1,\"client\":\"claude\",\"entries\":[" + entry + "]",
      R"({"client":"claude","entries":[]})",
      R"({"version":256,"client":"claude","entries":[]})",
      R"({"version":"1","client":"claude","entries":[]})",
      R"({"version":-1,"client":"claude","entries":[]})",
      R"({"version":1,"client":"claude-code","entries":[]})",
      R"({"version":1,"client":"claude","createdAt":-5,"entries":[]})",
      R"({"version":1,"client":"claude","createdAt":1.5,"entries":[]})",
      R"({"version":1,"client":"claude","entries":{}})",
      R"({"version":1,"client":"claude","entries":[],"entries":[]})",
      R"({"version":1,"version":1,"client":"claude","entries":[]})",
      R"({"version":1,"client":"claude","entries":[{"kind":"Settings","path":"/p","after_hash":"h"}]})",
      R"({"version":1,"client":"claude","entries":[{"kind":"ClaudeSettings","after_hash":"h"}]})",
      R"({"version":1,"client":"claude","entries":[{"kind":"ClaudeSettings","path":"/p","before":1,"after_hash":"h"}]})",
      R"({"version":1,"client":"claude","entries":[{"kind":"ClaudeSettings","path":"/p","path":"/q","after_hash":"h"}]})",
      R"({"version":1,"client":"claude","entries":[{"kind":"ClaudeSettings","path":"/p","after_hash":"h","after_hash":"h"}]})",
      "\xEF\xBB\xBF{\"version\":1,\"client\":\"claude\",\"entries\":[]}",
  };
  // Each failing text is printed, so a broken case can be found in the output.
  for (const std::string& text : corrupt) EXPECT_EQ(parse_backup(text), std::nullopt) << text;
  // An unknown key given twice is still ignored.
  EXPECT_TRUE(parse_backup(R"({"x":1,"x":2,"version":1,"client":"claude","entries":[]})"));
}

TEST(LoadBackup, RefusesEachKindOfBadManifestWithItsText) {
  test::TempDir dir;
  // All client folders and the backup folder lie under the temporary folder, so the marker and
  // entry paths are built from the same roots that load_backup checks against.
  ClientPaths paths = default_client_paths(dir.path());
  const fs::path marker = paths.backup_dir / "codex.backup.json";
  // Builds one entry with a null before and the shared hash; the path is written as given, without
  // normalizing.
  auto entry = [&](std::string_view kind, const fs::path& path) {
    return "{\"kind\":\"" + std::string(kind) + "\",\"path\":\"" + path.string() +
           "\",\"before\":null,\"after_hash\":\"" + HASH + "\"}";
  };
  const std::string config = entry("CodexConfig", paths.codex_home / "config.toml");
  const std::string auth = entry("CodexAuth", paths.codex_home / "auth.json");
  // Every manifest has createdAt 5, which the last check reads back.
  auto manifest = [](std::string_view client, std::string entries, int version = 1) {
    return "{\"version\":" + std::to_string(version) + ",\"client\":\"" + std::string(client) +
           "\",\"createdAt\":5,\"entries\":[" + entries + "]}";
  };
  const std::string mismatch = "备份文件与当前工具不匹配，未修改任何配置。";
  // Each case rewrites the same marker file and expects load_backup to fail with exactly this
  // text.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"{\"version\":", "备份文件损坏，未修改任何配置。"},
      {manifest("codex", config, 2), mismatch},
      {manifest("codex-desktop", config), mismatch},
      {manifest("claude", config), mismatch},
      {manifest("codex", ""), mismatch},
      {manifest("codex", config + "," + auth + "," + config + "," + auth + "," + config), mismatch},
      {manifest("codex",
                config + "," + entry("ClaudeSettings", paths.claude_config_dir / "settings.json")),
       mismatch},
      {manifest("codex", config + "," + auth + "," + config), "备份包含重复文件，未修改任何配置。"},
      {manifest("codex", entry("CodexConfig", dir.path() / "moved" / "config.toml")),
       "客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。"},
  };
  // Nothing has been written yet, so a missing marker gets its own text.
  EXPECT_EQ(load_backup(paths, Client::CODEX, marker).error(), "没有可恢复的配置备份。");
  for (const Case& c : cases) {
    test::write_file(marker, c.text);
    auto loaded = load_backup(paths, Client::CODEX, marker);
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error(), c.message) << c.text;
  }

  // Repeated separators and "." components do not make a path different.
  const std::string same = entry("CodexConfig", paths.codex_home.string() + "//./config.toml");
  test::write_file(marker, manifest("codex", same + "," + auth));
  auto loaded = load_backup(paths, Client::CODEX, marker);
  ASSERT_TRUE(loaded) << loaded.error();
  // The raw file text is handed back unchanged, so the path is kept with its "//./" as written.
  EXPECT_EQ(loaded->text, manifest("codex", same + "," + auth));
  EXPECT_EQ(loaded->backup.created_at, 5u);
}

}  // namespace
}  // namespace connector::storage
