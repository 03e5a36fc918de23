// The baseline of the fetch benchmarks: what any libcurl program does to GET a page into memory,
// with a fresh handle, against the loopback server.
#pragma once

#include <string>
#include <vector>

namespace velqor::test {

// The body; aborts when the GET fails or the body is empty.
std::string plain_get(const std::string& url, const std::string& ca_file,
                      const std::vector<std::string>& connect_to);

}  // namespace velqor::test
