// The basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser) without a state
// override; validation errors do not stop parsing, only the standard's "return failure" does.
// The state machine walks the input's UTF-8 bytes (see Parser below for why that is exact).
#include <algorithm>
#include <cstdint>
#include <optional>

#include "url/url.hpp"
#include "url_internal.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::url {

namespace {

using detail::EncodeSet;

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

// The code points that end a run in the authority and host states, and what each code point is
// in the path, opaque path, query and fragment states (see percent_encode_until).
constexpr detail::ByteSet kSpecialAuthorityStops = detail::make_byte_set("@/?#\\");
constexpr detail::ByteSet kAuthorityStops = detail::make_byte_set("@/?#");
constexpr detail::ByteSet kSpecialHostStops = detail::make_byte_set(":[]/?#\\");
constexpr detail::ByteSet kHostStops = detail::make_byte_set(":[]/?#");
constexpr detail::ByteClasses kSpecialPathRun = detail::make_byte_classes(EncodeSet::Path, "/?#\\");
constexpr detail::ByteClasses kPathRun = detail::make_byte_classes(EncodeSet::Path, "/?#");
constexpr detail::ByteClasses kOpaquePathRun =
    detail::make_byte_classes(EncodeSet::C0Control, "?# ");
constexpr detail::ByteClasses kSpecialQueryRun =
    detail::make_byte_classes(EncodeSet::SpecialQuery, "#");
constexpr detail::ByteClasses kQueryRun = detail::make_byte_classes(EncodeSet::Query, "#");
constexpr detail::ByteClasses kFragmentRun = detail::make_byte_classes(EncodeSet::Fragment, "");

// https://infra.spec.whatwg.org/#ascii-tab-or-newline (memchr scans these fastest).
bool contains_tab_or_newline(std::string_view input) {
  return input.find('\t') != std::string_view::npos || input.find('\n') != std::string_view::npos ||
         input.find('\r') != std::string_view::npos;
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && ascii::is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter. On UTF-8 bytes: the first two
// code points are ASCII whenever they match, so byte positions equal code point positions.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !ascii::is_alpha(static_cast<unsigned char>(s[0])) ||
      (s[1] != ':' && s[1] != '|')) {
    return false;
  }
  if (s.size() == 2) return true;
  return s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) { return s == "." || ascii::iequals(s, "%2e"); }

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || ascii::iequals(s, ".%2e") || ascii::iequals(s, "%2e.") ||
         ascii::iequals(s, "%2e%2e");
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// The parser runs on valid UTF-8 and treats each byte as one code point. That is exact: every
// comparison in the states is with an ASCII code point, which no byte of a multi-byte sequence
// equals; a non-ASCII code point is only ever appended or percent-encoded (both byte-wise the
// same), or makes a state hand the same position to the next state. Runs of code points that
// one state handles alike are consumed in one step.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : m_input(input), m_base(base) {}

  std::optional<Url> run();

 private:
  [[nodiscard]] char32_t at(std::size_t i) const {
    return i < m_input.size() ? static_cast<unsigned char>(m_input[i]) : kEof;
  }
  // "remaining starts with": the code points after the pointer.
  [[nodiscard]] bool remaining_starts_with(char32_t c) const { return at(m_pointer + 1) == c; }
  [[nodiscard]] std::string_view from_pointer() const {
    return m_input.substr(std::min(m_pointer, m_input.size()));
  }
  void append_to_buffer(char32_t c) { m_buffer.push_back(static_cast<char>(c)); }
  // Moves the pointer back one step; the loop's increment then revisits the same code point.
  void decrease_pointer() { --m_pointer; }
  // The special-scheme flag follows every change of the scheme.
  void set_scheme(std::string scheme) {
    m_url.scheme = std::move(scheme);
    m_special = m_url.is_special();
  }
  [[nodiscard]] bool is_slash(char32_t c) const { return c == '/' || (m_special && c == '\\'); }
  // The end of the run of code points after the pointer that are not stops.
  [[nodiscard]] std::size_t run_end(const detail::ByteSet& stops) const {
    std::size_t i = m_pointer + 1;
    while (i < m_input.size() && !stops[static_cast<unsigned char>(m_input[i])]) ++i;
    return i;
  }
  // Percent-encodes c and the code points after it up to the first in stops into out, and
  // leaves the pointer on the last one taken.
  void encode_run(std::string& out, const detail::ByteClasses& run) {
    m_pointer += detail::percent_encode_until(out, m_input.substr(m_pointer), run) - 1;
  }

  std::string_view m_input;
  const Url* m_base;
  Url m_url;
  bool m_special = false;
  std::string m_buffer;
  // In the authority and host states the buffer is always the input from this position to the
  // pointer, so it is kept as that range instead of a copy.
  static constexpr std::size_t kNoStart = static_cast<std::size_t>(-1);
  std::size_t m_buffer_start = kNoStart;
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
        if (ascii::is_alpha(c)) {
          append_to_buffer(ascii::to_lower(c));
          state = State::Scheme;
        } else {
          // 2. Otherwise, set state to no scheme state and decrease pointer by 1.
          state = State::NoScheme;
          decrease_pointer();
        }
        break;

      case State::Scheme:
        if (ascii::is_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          append_to_buffer(ascii::to_lower(c));
        } else if (c == ':') {
          set_scheme(std::move(m_buffer));
          m_buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (m_special && base != nullptr && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (m_special) {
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
          set_scheme(base->scheme);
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
        set_scheme(base->scheme);
        if (c == '/') {
          state = State::RelativeSlash;
        } else if (m_special && c == '\\') {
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
        if (m_special && (c == '/' || c == '\\')) {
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
        // The buffer starts empty where the authority starts.
        if (m_buffer_start == kNoStart) m_buffer_start = m_pointer;
        if (c == '@') {
          // 2. If atSignSeen is true, then prepend "%40" to buffer ("%40" is its own
          // userinfo encoding and holds no ':', so it goes straight to the current target).
          if (m_at_sign_seen) (m_password_token_seen ? url.password : url.username) += "%40";
          m_at_sign_seen = true;
          // 4. Split the buffer into username and password at the first ':'; both are
          // percent-encoded with the userinfo percent-encode set.
          std::string_view buffer = m_input.substr(m_buffer_start, m_pointer - m_buffer_start);
          if (!m_password_token_seen) {
            const std::size_t colon = buffer.find(':');
            detail::percent_encode_bytes(url.username, buffer.substr(0, colon),
                                         EncodeSet::Userinfo);
            buffer =
                colon == std::string_view::npos ? std::string_view() : buffer.substr(colon + 1);
            m_password_token_seen = colon != std::string_view::npos;
          }
          detail::percent_encode_bytes(url.password, buffer, EncodeSet::Userinfo);
          // 5. Set buffer to the empty string.
          m_buffer_start = m_pointer + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (m_special && c == '\\')) {
          // 1. If atSignSeen is true and buffer is the empty string, host-missing: failure.
          if (m_at_sign_seen && m_pointer == m_buffer_start) return std::nullopt;
          // 2. Decrease pointer by buffer's code point length + 1, set buffer to the empty
          // string and state to host state.
          m_pointer = m_buffer_start - 1;
          m_buffer_start = kNoStart;
          state = State::Host;
        } else {
          // Otherwise, append c to buffer: with the code points up to the next '@' or
          // delimiter, all of which this branch would take one by one.
          m_pointer = run_end(m_special ? kSpecialAuthorityStops : kAuthorityStops) - 1;
        }
        break;

      case State::Host:
        // The buffer starts empty where the host starts.
        if (m_buffer_start == kNoStart) m_buffer_start = m_pointer;
        if (c == ':' && !m_inside_brackets) {
          const std::string_view buffer =
              m_input.substr(m_buffer_start, m_pointer - m_buffer_start);
          if (buffer.empty()) return std::nullopt;
          auto host = detail::parse_host(
              buffer, m_special ? detail::HostKind::Special : detail::HostKind::Opaque);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (m_special && c == '\\')) {
          const std::string_view buffer =
              m_input.substr(m_buffer_start, m_pointer - m_buffer_start);
          decrease_pointer();
          if (m_special && buffer.empty()) return std::nullopt;
          auto host = detail::parse_host(
              buffer, m_special ? detail::HostKind::Special : detail::HostKind::Opaque);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          state = State::PathStart;
        } else if (c == '[') {
          m_inside_brackets = true;
        } else if (c == ']') {
          m_inside_brackets = false;
        } else {
          // Append c to buffer, with the code points up to the next bracket or delimiter.
          m_pointer = run_end(m_special ? kSpecialHostStops : kHostStops) - 1;
        }
        break;

      case State::Port:
        if (ascii::is_digit(c)) {
          append_to_buffer(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (m_special && c == '\\')) {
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
        set_scheme("file");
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
        if (m_special) {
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
        const bool slash = is_slash(c);
        if (c == kEof || slash || c == '?' || c == '#') {
          if (is_double_dot_segment(m_buffer)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot_segment(m_buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot_segment(m_buffer)) {
            // A Windows drive letter as the first segment of a file URL is normalized to "X:".
            if (is_windows_drive_letter(m_buffer) && url.path.empty() && url.scheme == "file") {
              m_buffer[1] = ':';
            }
            // Most URLs have a few segments; one allocation covers them.
            if (url.path.empty()) url.path.reserve(4);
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
          // UTF-8 percent-encode c using the path percent-encode set and append the result to
          // buffer; likewise for the code points up to the segment's end.
          encode_run(m_buffer, m_special ? kSpecialPathRun : kPathRun);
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
          // UTF-8 percent-encode c using the C0 control percent-encode set, and the code
          // points after it up to the next space, query or fragment.
          encode_run(url.opaque_path, kOpaquePathRun);
        }
        break;

      case State::Query:
        // With UTF-8 as the encoding, percent-encoding the buffer when the query ends gives the
        // same bytes as percent-encoding its code points as they come, so the runs go straight
        // into the query and the buffer is not used.
        if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          encode_run(*url.query, m_special ? kSpecialQueryRun : kQueryRun);
        }
        break;

      case State::Fragment:
        // UTF-8 percent-encode c (and all that follows) using the fragment percent-encode set.
        if (c != kEof) {
          encode_run(*url.fragment, kFragmentRun);
        }
        break;
    }
    // "If after a run pointer points to the EOF code point, go to the next step."
    if (m_pointer != static_cast<std::size_t>(-1) && m_pointer >= m_input.size()) break;
  }
  return std::move(m_url);
}

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
  // Invalid UTF-8 is decoded lossily first (each invalid sequence becomes U+FFFD), as the
  // parser runs on code points; valid input is used as it is.
  std::string decoded;
  if (!detail::is_ascii(input) && !utf8::is_valid(input)) {
    decoded = utf8::decode_lossy(input);
    input = decoded;
  }
  // Remove any leading and trailing C0 control or space, then every ASCII tab or newline.
  // These are ASCII, so in valid UTF-8 they are single bytes.
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && is_c0_control_or_space(static_cast<unsigned char>(input[begin]))) ++begin;
  while (end > begin && is_c0_control_or_space(static_cast<unsigned char>(input[end - 1]))) --end;
  input = input.substr(begin, end - begin);
  std::string cleaned;
  if (contains_tab_or_newline(input)) {
    cleaned.reserve(input.size());
    for (const char ch : input) {
      if (ch != '\t' && ch != '\n' && ch != '\r') cleaned.push_back(ch);
    }
    input = cleaned;
  }
  return Parser(input, base).run();
}

}  // namespace velqor::url
