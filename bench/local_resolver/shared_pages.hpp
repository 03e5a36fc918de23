// The captured pages beside the checkout (../shared/pages), for the benchmarks that time the engine
// on real pages: read once, as the fetch hands them on (bytes, not decoded), in name order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velqor::bench {

struct SharedPage {
  std::string name;  // the file name without ".html"
  std::string bytes;
};

// Empty when the pages are absent, so that a benchmark registers nothing.
[[nodiscard]] inline std::vector<SharedPage> shared_pages() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(VELQOR_SHARED_DIR) / "pages";
  std::vector<SharedPage> pages;
  if (!fs::exists(folder)) return pages;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    pages.push_back({entry.path().stem().string(), bytes.str()});
  }
  std::sort(pages.begin(), pages.end(),
            [](const SharedPage& a, const SharedPage& b) { return a.name < b.name; });
  return pages;
}

}  // namespace velqor::bench
