// Names of files the page downloads: the suggested name, never over an existing file.
#include "shell/downloads.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace velqor::shell {
namespace {

class DownloadNames : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("velqor-downloads-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  void touch(const std::string& name) { std::ofstream(m_dir / name) << "x"; }
  std::filesystem::path m_dir;
};

TEST_F(DownloadNames, PicksTheFirstFreeName) {
  const struct {
    std::vector<std::string> existing;
    const char* suggested;
    const char* expected;
  } cases[] = {
      {{}, "channel-ids.csv", "channel-ids.csv"},
      {{"channel-ids.csv"}, "channel-ids.csv", "channel-ids (1).csv"},
      {{"channel-ids.csv", "channel-ids (1).csv"}, "channel-ids.csv", "channel-ids (2).csv"},
      {{"channel-ids.xls", "channel-ids (2).xls"}, "channel-ids.xls", "channel-ids (1).xls"},
      {{"notes"}, "notes", "notes (1)"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (1).gz"},
      {{}, "../../etc/passwd", "passwd"},
      {{}, "a\\b\\c.txt", "c.txt"},
      {{}, ".profile", "profile"},
      {{}, "", "download"},
      {{}, "..", "download"},
      {{}, "line\nbreak.csv", "linebreak.csv"},
      {{},
       "\x1b]0;x\x07\x7f"
       "a.csv",
       "]0;xa.csv"},  // C0 and DEL
      {{},
       "\xC2\x9B"
       "2J\xC2\x85"
       "b.csv\xC2\x9F",
       "2Jb.csv"},  // C1: CSI, NEL, APC
      {{},
       "caf\xC3\xA9 \xC2\xA0"
       "d.csv",
       "caf\xC3\xA9 \xC2\xA0"
       "d.csv"},  // kept
      {{},
       "e\x9B"
       "f.csv",
       "e\xEF\xBF\xBD"
       "f.csv"},  // not UTF-8
      {{"download"}, "/", "download (1)"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    for (const auto& name : c.existing) touch(name);
    EXPECT_EQ(unique_download_path(m_dir, c.suggested), m_dir / c.expected) << c.suggested;
  }
}

TEST_F(DownloadNames, ADirectoryOrDanglingLinkAlsoTakesTheName) {
  std::filesystem::create_directory(m_dir / "report.csv");
  std::filesystem::create_symlink(m_dir / "missing", m_dir / "report (1).csv");
  EXPECT_EQ(unique_download_path(m_dir, "report.csv"), m_dir / "report (2).csv");
}

TEST_F(DownloadNames, ReservationsNeverShareAName) {
  touch("channel-ids.csv");
  std::vector<std::filesystem::path> reserved;
  for (int i = 0; i < 3; ++i) {
    const auto path = reserve_download_path(m_dir, "channel-ids.csv");
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(std::filesystem::exists(*path));
    EXPECT_EQ(std::filesystem::file_size(*path), 0u);
    reserved.push_back(*path);
  }
  EXPECT_EQ(reserved, (std::vector<std::filesystem::path>{m_dir / "channel-ids (1).csv",
                                                          m_dir / "channel-ids (2).csv",
                                                          m_dir / "channel-ids (3).csv"}));
  // The existing file is untouched.
  EXPECT_EQ(std::filesystem::file_size(m_dir / "channel-ids.csv"), 1u);
  EXPECT_FALSE(reserve_download_path(m_dir / "missing-folder", "a.csv").has_value());
}

}  // namespace
}  // namespace velqor::shell
