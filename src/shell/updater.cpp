// The update component: feed address, feed reading, signature check, and the "updater" facility
// that runs them off the main thread. It is only ever started by a call from the page.
#include "shell/updater.hpp"

#include <sodium.h>

#include <charconv>
#include <mutex>
#include <thread>
#include <vector>

#include "http/http.hpp"
#include "shell/minisign.hpp"
#include "shell/shell.hpp"

namespace velqor::shell::updater {

namespace {

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again and the loop always ends.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The pointer refers into `object` and is valid only while it lives; a missing field and a
// non-string field both give nullptr.
const std::string* string_field(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

struct Version {
  int major = 0, minor = 0, patch = 0;
  std::string pre;
};

// Takes three dot-separated decimal numbers after an optional "v". Build metadata after "+" is cut
// before the pre-release split, so "v1.2.3-rc1+abc" gives 1, 2, 3 and "rc1"; a dash with nothing
// after it fails.
std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  const auto plus = text.find('+');
  text = text.substr(0, plus);
  Version v;
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (v.pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  int* parts[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const std::string_view part = text.substr(0, dot);
    // Nine digits at most keeps each part below 10^9, inside int.
    if (part.empty() || part.size() > 9) return std::nullopt;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), *parts[i]);
    if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return v;
}

// Text starting with the comment line is taken as the signature file itself; otherwise it is read
// as Base64 of that file, skipping CR, LF and spaces. When decoding fails the text is returned
// unchanged, so the later minisign check reports it as malformed.
std::string decode_signature(const std::string& signature) {
  if (signature.starts_with("untrusted comment:")) return signature;
  std::string out(signature.size(), '\0');
  std::size_t length = 0;
  if (sodium_init() < 0 ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), signature.data(),
                        signature.size(), "\r\n ", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return signature;
  }
  out.resize(length);
  return out;
}

}  // namespace

// Placeholders are replaced one kind at a time; with TARGET and ARCH, an endpoint ending
// "/{{target}}-{{arch}}" becomes "/linux-x86_64".
std::string feed_url(std::string_view endpoint, std::string_view target, std::string_view arch,
                     std::string_view current_version) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

Result<Release, std::string> parse_feed(std::string_view body, std::string_view platform_key) {
  nlohmann::json feed;
  try {
    feed = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception&) {
    return Err(std::string("the update feed is not valid JSON"));
  }
  if (!feed.is_object()) return Err(std::string("the update feed is not a JSON object"));
  Release release;
  const std::string* version = string_field(feed, "version");
  // The feed's version must parse here, so a later compare_versions can fail only because of the
  // running version.
  if (!version || !parse_version(*version)) {
    return Err(std::string("the update feed has no valid version"));
  }
  release.version = *version;
  if (const auto* notes = string_field(feed, "notes")) release.notes = *notes;
  if (const auto* date = string_field(feed, "pub_date")) release.date = *date;
  const nlohmann::json* source = &feed;
  // With a "platforms" object the download fields come only from the platform_key entry and
  // top-level "url" or "signature" are ignored; without it they are read from the top level.
  if (const auto platforms = feed.find("platforms"); platforms != feed.end()) {
    if (!platforms->is_object() || !platforms->contains(std::string(platform_key))) {
      return Err("the update feed has no entry for " + std::string(platform_key));
    }
    source = &(*platforms)[std::string(platform_key)];
    if (!source->is_object()) {
      return Err("the update feed has no entry for " + std::string(platform_key));
    }
  }
  const std::string* url = string_field(*source, "url");
  const std::string* signature = string_field(*source, "signature");
  if (!url || !url->starts_with("https://")) {
    return Err(std::string("the update feed has no HTTPS download URL"));
  }
  if (!signature || signature->empty()) {
    return Err(std::string("the update feed has no signature"));
  }
  release.url = *url;
  release.signature = decode_signature(*signature);
  return release;
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto va = parse_version(a);
  const auto vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  const auto ta = std::tie(va->major, va->minor, va->patch);
  const auto tb = std::tie(vb->major, vb->minor, vb->patch);
  if (ta != tb) return ta < tb ? -1 : 1;
  // With equal numbers a release outranks any pre-release, and two pre-releases compare as plain
  // strings: "1.0.0-alpha" against "1.0.0-beta" gives -1, "1.0.0" against "1.0.0-rc" gives 1.
  if (va->pre == vb->pre) return 0;
  if (va->pre.empty()) return 1;
  if (vb->pre.empty()) return -1;
  return va->pre < vb->pre ? -1 : 1;
}

Result<std::monostate, std::string> verify_update(std::string_view public_key,
                                                  std::string_view signature,
                                                  std::string_view data) {
  // The key is parsed again on each call; key and signature errors both come back as one line
  // prefixed "update signature: ".
  const auto key = minisign::parse_public_key(public_key);
  if (!key) return Err("update signature: " + std::string(minisign::error_text(key.error())));
  const auto checked = minisign::verify(
      *key, signature, std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
  if (!checked)
    return Err("update signature: " + std::string(minisign::error_text(checked.error())));
  return std::monostate{};
}

}  // namespace velqor::shell::updater

namespace velqor::shell {

namespace {

// Whole-request limits in milliseconds: 30 seconds for a feed, 10 minutes for an update download.
constexpr long FEED_TIMEOUT_MS = 30'000;
constexpr long DOWNLOAD_TIMEOUT_MS = 600'000;

// State shared by the facility's worker threads: the release found by the last check and the
// verified bytes of the last download.
struct UpdaterState {
  // Held only to copy or store the fields below, never across a network request.
  std::mutex mutex;
  std::optional<updater::Release> release;
  // Cleared whenever a check stores a new release, so bytes downloaded for an older release never
  // stand for it.
  std::string verified;
};

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(Executor executor) : m_executor(std::move(executor)) {}

  std::string_view name() const override { return "updater"; }

  // Calls capture these copies when they start work, so calls made before setup would carry an
  // empty version and default settings.
  void setup(const Config& config, Host&) override {
    m_version = config.identity.version;
    m_updater = config.updater;
  }

  // An unknown operation returns NotHandled without starting work; the four known ones are
  // answered later, from the task, through `responder`.
  Dispatch call(std::string_view operation, const nlohmann::json&,
                std::shared_ptr<Responder> responder) override {
    enum class Op { Check, Download, Install, DownloadAndInstall };
    Op op;
    if (operation == "check") {
      op = Op::Check;
    } else if (operation == "download") {
      op = Op::Download;
    } else if (operation == "install") {
      op = Op::Install;
    } else if (operation == "download_and_install") {
      op = Op::DownloadAndInstall;
    } else {
      return Dispatch::NotHandled;
    }
    // Network work never runs on the thread that delivers calls.
    m_executor([state = m_state, version = m_version, config = m_updater, op,
                responder = std::move(responder)] {
      // The task captures its values by copy, including the shared state pointer, so it keeps
      // UpdaterState alive and reads no plugin member. Any std::exception from the HTTP or JSON
      // code becomes a rejection carrying its message.
      try {
        switch (op) {
          case Op::Check:
            return check(*state, version, config, *responder);
          case Op::Download:
            return download(*state, config, *responder, false);
          case Op::Install:
            return reject_with_text(*responder, NOT_SUPPORTED);
          case Op::DownloadAndInstall:
            return download(*state, config, *responder, true);
        }
      } catch (const std::exception& e) {
        reject_with_text(*responder, std::string("updater failed: ") + e.what());
      }
    });
    return Dispatch::Handled;
  }

 private:
  static constexpr std::string_view NOT_SUPPORTED = "installing updates is not supported on Linux";

  Executor m_executor;

  // Tries the endpoints in order: a transport error, another status or an unreadable feed moves on
  // and keeps only the latest error, while 204, an up-to-date feed or a newer release answers at
  // once. With no endpoints, the initial message is the rejection.
  static void check(UpdaterState& state, const std::string& version, const UpdaterConfig& config,
                    Responder& responder) {
    // Gives "linux-x86_64", the key of the feed's "platforms" entry.
    std::string platform_key = std::string(updater::TARGET) + "-" + std::string(updater::ARCH);
    std::string last_error = "no update endpoint is configured";
    for (const auto& endpoint : config.endpoints) {
      http::Request request;
      request.url = updater::feed_url(endpoint, updater::TARGET, updater::ARCH, version);
      request.total_timeout_ms = FEED_TIMEOUT_MS;
      request.headers.push_back("Accept: application/json");
      auto response = http::perform(request);
      if (!response) {
        last_error = "update check failed: " + response.error().text;
        continue;
      }
      if (response->status == 204) return answer_no_update(responder, version);
      if (response->status != 200) {
        last_error = "update check failed: status " + std::to_string(response->status);
        continue;
      }
      auto release = updater::parse_feed(response->body, platform_key);
      if (!release) {
        last_error = release.error();
        continue;
      }
      const auto newer = updater::compare_versions(release->version, version);
      // A running version that does not parse also counts as no update, because compare_versions
      // then returns nullopt.
      if (!newer || *newer <= 0) return answer_no_update(responder, version);
      nlohmann::json answer = {{"available", true},
                               {"version", release->version},
                               {"current_version", version},
                               {"notes", release->notes},
                               {"date", release->date}};
      {
        // The release is stored before the page is answered, so a download asked for after this
        // answer finds it.
        std::lock_guard lock(state.mutex);
        state.release = std::move(release).value();
        state.verified.clear();
      }
      return responder.resolve(answer.dump());
    }
    reject_with_text(responder, last_error);
  }

  static void answer_no_update(Responder& responder, const std::string& version) {
    responder.resolve(nlohmann::json{{"available", false}, {"current_version", version}}.dump());
  }

  // The release is copied out under the lock so the long download runs unlocked; without an
  // earlier successful check the call is rejected at once.
  static void download(UpdaterState& state, const UpdaterConfig& config, Responder& responder,
                       bool install) {
    std::optional<updater::Release> release;
    {
      std::lock_guard lock(state.mutex);
      release = state.release;
    }
    if (!release) return reject_with_text(responder, "no update is available: check first");
    http::Request request;
    request.url = release->url;
    request.total_timeout_ms = DOWNLOAD_TIMEOUT_MS;
    auto response = http::perform(request);
    if (!response)
      return reject_with_text(responder, "update download failed: " + response.error().text);
    if (response->status != 200) {
      return reject_with_text(responder,
                              "update download failed: status " + std::to_string(response->status));
    }
    // Nothing is kept, let alone installed, unless the signature verifies against our key.
    auto verified = updater::verify_update(config.public_key, release->signature, response->body);
    if (!verified) return reject_with_text(responder, verified.error());
    // Read before the body is moved into the shared state.
    const std::size_t size = response->body.size();
    {
      std::lock_guard lock(state.mutex);
      state.verified = std::move(response->body);
    }
    // For download_and_install the verified bytes stay stored, but the call is still rejected
    // because installing is not supported.
    if (install) return reject_with_text(responder, NOT_SUPPORTED);
    responder.resolve(
        nlohmann::json{{"version", release->version}, {"size", size}, {"verified", true}}.dump());
  }

  // Created with the plugin and shared with every task that call starts.
  std::shared_ptr<UpdaterState> m_state = std::make_shared<UpdaterState>();
  std::string m_version;
  UpdaterConfig m_updater;
};

}  // namespace

// The executor is moved into the plugin and runs every check and download it starts.
std::unique_ptr<Plugin> updater_plugin(Executor executor) {
  return std::make_unique<UpdaterPlugin>(std::move(executor));
}

}  // namespace velqor::shell
