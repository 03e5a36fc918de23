// Where a download started by the page is saved: the user's download folder, under the suggested
// name, never over an existing file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velqor::shell {

// The suggested name reduced to a plain file name ("download" when nothing usable is left), then
// " (1)", " (2)", ... before the extension until no file of that name exists in `folder`.
[[nodiscard]] std::filesystem::path unique_download_path(const std::filesystem::path& folder,
                                                         std::string_view suggested_name);

// unique_download_path, then the file is created empty and exclusively, so that two downloads
// started together (or another program) never get the same name; the caller's download then
// replaces that empty file. Fails only when the folder cannot be written.
[[nodiscard]] std::optional<std::filesystem::path> reserve_download_path(
    const std::filesystem::path& folder, std::string_view suggested_name);

}  // namespace velqor::shell
