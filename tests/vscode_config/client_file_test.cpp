// Reading a client file: absent, size bound, UTF-8, links.
#include "vscode_config/client_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace connector::vscode_config {
namespace {

namespace fs = std::filesystem;

// read_client_file returns a nested result: an error text on failure, and an empty inner value
// when the file or any folder on its path does not exist.
TEST(ReadClientFile, MissingFileOrFolderIsAbsent) {
  test::TempDir dir;
  for (const fs::path& path :
       {dir.path() / "settings.json", dir.path() / "no" / "such" / "settings.json"}) {
    SCOPED_TRACE(path.string());
    auto read = read_client_file(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->has_value());
  }
}

TEST(ReadClientFile, ReturnsTheExactText) {
  test::TempDir dir;
  // The texts are an empty file, one with CRLF line ends, and one with non-ASCII bytes in a
  // comment. Each must come back byte for byte, so nothing is stripped or converted.
  const std::string texts[] = {"", "\xEF\xBB\xBF{\r\n}\r\n", "// \xE8\x89\xB2\n{}"};
  for (const auto& text : texts) {
    test::write_file(dir.path() / "settings.json", text);
    auto read = read_client_file(dir.path() / "settings.json");
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ(**read, text);
  }
}

// The bound is inclusive: a file of exactly MAX_CONFIG_FILE_BYTES is read in full. One byte more
// is refused with a message that names the path.
TEST(ReadClientFile, SizeBoundIsEightMebibytes) {
  test::TempDir dir;
  fs::path path = dir.path() / "settings.json";
  std::string text(MAX_CONFIG_FILE_BYTES, ' ');
  test::write_file(path, text);
  auto read = read_client_file(path);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->size(), MAX_CONFIG_FILE_BYTES);

  text += ' ';
  test::write_file(path, text);
  read = read_client_file(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), path.string() + " 超过配置文件大小限制。");
}

// Bytes that are not valid UTF-8 and a folder at the path both fail with the same message naming
// the path.
TEST(ReadClientFile, RefusesWhatIsNotUtf8Text) {
  test::TempDir dir;
  fs::path path = dir.path() / "settings.json";
  test::write_file(path, "{\"a\": \"\xC0\xAF\"}");
  auto read = read_client_file(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "无法读取 " + path.string() + "，请检查文件权限与 UTF-8 编码。");

  fs::create_directories(dir.path() / "folder.json");
  read = read_client_file(dir.path() / "folder.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "无法读取 " + (dir.path() / "folder.json").string() +
                              "，请检查文件权限与 UTF-8 编码。");
}

// A path under a regular file cannot exist. Yet the metadata failure is reported as an error with
// a shorter message, not as absence like the missing-folder case.
TEST(ReadClientFile, MetadataFailureIsNotAbsence) {
  test::TempDir dir;
  test::write_file(dir.path() / "file", "x");
  fs::path path = dir.path() / "file" / "settings.json";  // a file where a folder should be
  auto read = read_client_file(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "无法读取 " + path.string() + "。");
}

// A link is refused whether it is the file itself or a folder on its path. The message names the
// link, not its target.
TEST(ReadClientFile, RefusesLinkedFileAndLinkedFolder) {
  test::TempDir dir;
  test::write_file(dir.path() / "real" / "settings.json", "{}");
  fs::create_symlink(dir.path() / "real" / "settings.json", dir.path() / "linked.json");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked-folder");

  auto read = read_client_file(dir.path() / "linked.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (dir.path() / "linked.json").string() + " 是符号链接，首版不会修改它。");

  read = read_client_file(dir.path() / "linked-folder" / "settings.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(),
            (dir.path() / "linked-folder").string() + " 是符号链接，首版不会修改它。");

  // A dangling link is refused too, not read as absent.
  fs::create_symlink(dir.path() / "nowhere.json", dir.path() / "dangling.json");
  // This checks only that the call fails, not which message it gives.
  EXPECT_FALSE(read_client_file(dir.path() / "dangling.json"));
}

}  // namespace
}  // namespace connector::vscode_config
