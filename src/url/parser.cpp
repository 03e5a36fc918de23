// The basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser) without a state
// override; validation errors do not stop parsing, only the standard's "return failure" does.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "url/url.hpp"
#include "url_internal.hpp"

namespace velqor::url {

namespace {

using detail::EncodeSet;
using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;

constexpr char32_t kEof = 0xFFFFFFFF;

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_ascii_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
  if (s.size() == 2) return true;
  return s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (detail::ascii_lower(static_cast<unsigned char>(a[i])) !=
        detail::ascii_lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ascii_case_insensitive(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ascii_case_insensitive(s, ".%2e") ||
         equals_ascii_case_insensitive(s, "%2e.") || equals_ascii_case_insensitive(s, "%2e%2e");
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

class Parser {
 public:
  Parser(std::u32string input, const Url* base) : m_input(std::move(input)), m_base(base) {}

  std::optional<Url> run();

 private:
  [[nodiscard]] char32_t at(std::size_t i) const { return i < m_input.size() ? m_input[i] : kEof; }
  // "remaining starts with": the code points after the pointer.
  [[nodiscard]] bool remaining_starts_with(char32_t c) const { return at(m_pointer + 1) == c; }
  [[nodiscard]] std::u32string_view from_pointer() const {
    return std::u32string_view(m_input).substr(std::min(m_pointer, m_input.size()));
  }
  void append_to_buffer(char32_t c) { detail::append_utf8(m_buffer, c); }
  // Moves the pointer back one step; the loop's increment then revisits the same code point.
  void decrease_pointer() { --m_pointer; }

  std::u32string m_input;
  const Url* m_base;
  Url m_url;
  std::string m_buffer;
  std::size_t m_buffer_code_points = 0;  // code points in m_buffer in the authority state
  bool m_at_sign_seen = false;
  bool m_inside_brackets = false;
  bool m_password_token_seen = false;
  std::size_t m_pointer = 0;
};

std::optional<Url> Parser::run() {
  Url& url = m_url;
  const Url* base = m_base;
  State state = State::SchemeStart;
  // The pointer is unsigned; "decrease by 1" at 0 wraps and the increment brings it back to 0.
  for (m_pointer = 0;; ++m_pointer) {
    const char32_t c = at(m_pointer);
    switch (state) {
      case State::SchemeStart:
        // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme.
        if (is_ascii_alpha(c)) {
          append_to_buffer(detail::ascii_lower(c));
          state = State::Scheme;
        } else {
          // 2. Otherwise, set state to no scheme state and decrease pointer by 1.
          state = State::NoScheme;
          decrease_pointer();
        }
        break;

      case State::Scheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          append_to_buffer(detail::ascii_lower(c));
        } else if (c == ':') {
          url.scheme = std::move(m_buffer);
          m_buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.is_special() && base != nullptr && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.is_special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::PathOrAuthority;
            ++m_pointer;
          } else {
            url.has_opaque_path = true;
            url.opaque_path.clear();
            state = State::OpaquePath;
          }
        } else {
          // 3. Otherwise: start over from the first code point in input, with no scheme.
          m_buffer.clear();
          state = State::NoScheme;
          m_pointer = static_cast<std::size_t>(-1);
        }
        break;

      case State::NoScheme:
        if (base == nullptr || (base->has_opaque_path && c != '#')) return std::nullopt;
        if (base->has_opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.has_opaque_path = true;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment.emplace();
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          decrease_pointer();
        } else {
          state = State::File;
          decrease_pointer();
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++m_pointer;
        } else {
          state = State::Relative;
          decrease_pointer();
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          decrease_pointer();
        }
        break;

      case State::Relative:
        // base is non-null here and its scheme is not "file".
        url.scheme = base->scheme;
        if (c == '/') {
          state = State::RelativeSlash;
        } else if (url.is_special() && c == '\\') {
          state = State::RelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            decrease_pointer();
          }
        }
        break;

      case State::RelativeSlash:
        if (url.is_special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::Path;
          decrease_pointer();
        }
        break;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++m_pointer;
        } else {
          state = State::SpecialAuthorityIgnoreSlashes;
          decrease_pointer();
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          decrease_pointer();
        }
        break;

      case State::Authority:
        if (c == '@') {
          // 2. If atSignSeen is true, then prepend "%40" to buffer.
          if (m_at_sign_seen) m_buffer.insert(0, "%40");
          m_at_sign_seen = true;
          // 4. Split the buffer into username and password at the first ':'.
          for (const char ch : m_buffer) {
            if (ch == ':' && !m_password_token_seen) {
              m_password_token_seen = true;
              continue;
            }
            std::string& target = m_password_token_seen ? url.password : url.username;
            detail::percent_encode_bytes(target, std::string_view(&ch, 1), EncodeSet::Userinfo);
          }
          m_buffer.clear();
          m_buffer_code_points = 0;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\')) {
          // 1. If atSignSeen is true and buffer is the empty string, host-missing: failure.
          if (m_at_sign_seen && m_buffer.empty()) return std::nullopt;
          // 2. Decrease pointer by buffer's code point length + 1 and reparse it as the host.
          m_pointer -= m_buffer_code_points + 1;
          m_buffer.clear();
          m_buffer_code_points = 0;
          state = State::Host;
        } else {
          append_to_buffer(c);
          ++m_buffer_code_points;
        }
        break;

      case State::Host:
        if (c == ':' && !m_inside_brackets) {
          if (m_buffer.empty()) return std::nullopt;
          auto host = detail::parse_host(
              m_buffer, url.is_special() ? detail::HostKind::Special : detail::HostKind::Opaque);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          m_buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\')) {
          decrease_pointer();
          if (url.is_special() && m_buffer.empty()) return std::nullopt;
          auto host = detail::parse_host(
              m_buffer, url.is_special() ? detail::HostKind::Special : detail::HostKind::Opaque);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          m_buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') m_inside_brackets = true;
          if (c == ']') m_inside_brackets = false;
          append_to_buffer(c);
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          append_to_buffer(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\')) {
          if (!m_buffer.empty()) {
            // Leading zeros are allowed; anything above 65535 is port-out-of-range: failure.
            std::uint32_t port = 0;
            for (const char digit : m_buffer) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 65535) return std::nullopt;
            }
            if (default_port(url.scheme) == port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            m_buffer.clear();
          }
          state = State::PathStart;
          decrease_pointer();
        } else {
          return std::nullopt;
        }
        break;

      case State::File:
        url.scheme = "file";
        url.host = std::string();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::Path;
            decrease_pointer();
          }
        } else {
          state = State::Path;
          decrease_pointer();
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::Path;
          decrease_pointer();
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          decrease_pointer();
          if (is_windows_drive_letter(m_buffer)) {
            // The buffer is kept: the path state goes on with it as the first segment.
            state = State::Path;
          } else if (m_buffer.empty()) {
            url.host = std::string();
            state = State::PathStart;
          } else {
            auto host = detail::parse_host(m_buffer, detail::HostKind::Special);
            if (!host) return std::nullopt;
            if (*host == "localhost") host->clear();
            url.host = std::move(*host);
            m_buffer.clear();
            state = State::PathStart;
          }
        } else {
          append_to_buffer(c);
        }
        break;

      case State::PathStart:
        if (url.is_special()) {
          state = State::Path;
          if (c != '/' && c != '\\') decrease_pointer();
        } else if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') decrease_pointer();
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (url.is_special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          if (is_double_dot_segment(m_buffer)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot_segment(m_buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot_segment(m_buffer)) {
            // A Windows drive letter as the first segment of a file URL is normalized to "X:".
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(m_buffer)) {
              m_buffer[1] = ':';
            }
            url.path.push_back(std::move(m_buffer));
          }
          m_buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          }
          if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          detail::utf8_percent_encode(m_buffer, c, EncodeSet::Path);
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is encoded so that it survives the
          // serializer's round trip.
          const char32_t next = at(m_pointer + 1);
          url.opaque_path += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          detail::utf8_percent_encode(url.opaque_path, c, EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#' || c == kEof) {
          detail::percent_encode_bytes(
              *url.query, m_buffer, url.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
          m_buffer.clear();
          if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          append_to_buffer(c);
        }
        break;

      case State::Fragment:
        if (c != kEof) detail::utf8_percent_encode(*url.fragment, c, EncodeSet::Fragment);
        break;
    }
    // "If after a run pointer points to the EOF code point, go to the next step."
    if (m_pointer != static_cast<std::size_t>(-1) && m_pointer >= m_input.size()) break;
  }
  return std::move(m_url);
}

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
  std::u32string code_points = detail::utf8_to_code_points(input);
  // Remove any leading and trailing C0 control or space, then every ASCII tab or newline.
  std::size_t begin = 0;
  std::size_t end = code_points.size();
  while (begin < end && is_c0_control_or_space(code_points[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(code_points[end - 1])) --end;
  std::u32string cleaned;
  cleaned.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = code_points[i];
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  return Parser(std::move(cleaned), base).run();
}

}  // namespace velqor::url
