// The URL serializer (https://url.spec.whatwg.org/#concept-url-serializer), origins and the URL
// API's getters.
#include <string>

#include "url/url.hpp"

namespace velqor::url {

namespace {

// https://url.spec.whatwg.org/#concept-url-origin for a tuple origin: scheme "://" host [":" port].
std::string tuple_origin(const Url& url) {
  std::string output = url.scheme + "://" + url.host.value_or(std::string());
  if (url.port) {
    // Appended in two steps: GCC 12 warns falsely (-Wrestrict) on ":" + std::to_string() at -O3.
    output += ':';
    output += std::to_string(*url.port);
  }
  return output;
}

}  // namespace

bool Url::is_special() const {
  // https://url.spec.whatwg.org/#special-scheme; the length picks the one or two candidates.
  switch (scheme.size()) {
    case 2:
      return scheme == "ws";
    case 3:
      return scheme == "ftp" || scheme == "wss";
    case 4:
      return scheme == "http" || scheme == "file";
    case 5:
      return scheme == "https";
    default:
      return false;
  }
}

std::string Url::href(bool exclude_fragment) const {
  const auto size_of = [](const std::optional<std::string>& part) {
    return part ? part->size() : std::size_t{0};
  };
  std::size_t size = scheme.size() + username.size() + password.size() + size_of(host) +
                     opaque_path.size() + size_of(query) + size_of(fragment) + 16;
  for (const std::string& segment : path) size += 1 + segment.size();
  std::string output;
  output.reserve(size);
  output.append(scheme).push_back(':');
  if (host) {
    output.append("//");
    if (!username.empty() || !password.empty()) {
      output.append(username);
      if (!password.empty()) output.append(":").append(password);
      output.push_back('@');
    }
    output.append(*host);
    if (port) output.append(":").append(std::to_string(*port));
  }
  // "/." keeps a path that starts with an empty segment from reading as an authority.
  if (!host && !has_opaque_path && path.size() > 1 && path[0].empty()) output.append("/.");
  if (has_opaque_path) {
    output.append(opaque_path);
  } else {
    for (const std::string& segment : path) output.append("/").append(segment);
  }
  if (query) output.append("?").append(*query);
  if (!exclude_fragment && fragment) output.append("#").append(*fragment);
  return output;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // A blob URL's origin is that of the URL in its path, when that is an http(s) URL.
    const std::optional<Url> path_url = parse(pathname());
    if (path_url && (path_url->scheme == "http" || path_url->scheme == "https")) {
      return path_url->origin();
    }
    return "null";
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
      scheme == "wss") {
    return tuple_origin(*this);
  }
  // file: and every other scheme have an opaque origin.
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_text() const { return host.value_or(std::string()); }

std::string Url::host_and_port() const {
  if (!host) return {};
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::size_t size = 0;
  for (const std::string& segment : path) size += 1 + segment.size();
  std::string output;
  output.reserve(size);
  for (const std::string& segment : path) {
    output += "/";
    output += segment;
  }
  return output;
}

std::string Url::search() const {
  if (!query || query->empty()) return {};
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return "#" + *fragment;
}

}  // namespace velqor::url
