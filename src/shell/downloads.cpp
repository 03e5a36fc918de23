// Download file naming: a plain name in the download folder that does not exist yet.
#include "shell/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "velqor/common/utf8.hpp"

namespace velqor::shell {

namespace {

std::string plain_name(std::string_view suggested) {
  // Only the last path component; a name must not lead out of the folder or hide itself.
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  // No control characters (C0, DEL, C1): a listing on a terminal would obey them. Bytes that
  // are not UTF-8 become U+FFFD so that the name is text.
  std::string name;
  for (std::size_t i = 0; i < suggested.size();) {
    const utf8::Decoded d = utf8::decode(suggested, i);
    if (!d.valid) {
      name += "\xEF\xBF\xBD";
    } else if (d.code_point >= 0x20 && (d.code_point < 0x7F || d.code_point > 0x9F)) {
      name.append(suggested.substr(i, d.length));
    }
    i += d.length;
  }
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "download";
  return name;
}

bool taken(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

std::filesystem::path unique_download_path(const std::filesystem::path& folder,
                                           std::string_view suggested_name) {
  const std::string name = plain_name(suggested_name);
  std::filesystem::path candidate = folder / name;
  if (!taken(candidate)) return candidate;
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 1;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!taken(candidate)) return candidate;
  }
}

std::optional<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder,
                                                           std::string_view suggested_name) {
  // Bounded: each failed attempt means a file of that name appeared in between.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::filesystem::path candidate = unique_download_path(folder, suggested_name);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velqor::shell
