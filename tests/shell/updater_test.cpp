// The update component: feed address, feed answers, version order, and the facility against a
// loopback HTTPS feed: check, download with signature verification, install refused on Linux.
#include "shell/updater.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "responder.hpp"
#include "shell/shell.hpp"
#include "test_support/https_server.hpp"
#include "test_support/manual_executor.hpp"
#include "test_support/seam.hpp"
#include "velqor/app/config.hpp"
#include "velqor/common/version.hpp"

namespace velqor::shell {
namespace {

// feed_url substitutes {{target}}, {{arch}} and {{current_version}} wherever they appear, repeats
// included. Text without a placeholder, a wrong-case name ({{TARGET}}) and an unclosed one
// ({{arch}) are left exactly as written.
TEST(FeedUrl, FillsThePlaceholders) {
  const struct {
    const char* endpoint;
    const char* target;
    const char* expected;
  } cases[] = {
      {"https://api.velqor.app/updates/{{target}}-{{arch}}.json", "linux",
       "https://api.velqor.app/updates/linux-x86_64.json"},
      {"https://api.velqor.app/updates/{{target}}-{{arch}}.json", "windows",
       "https://api.velqor.app/updates/windows-x86_64.json"},
      {"https://h/{{target}}/{{target}}?v={{current_version}}", "linux",
       "https://h/linux/linux?v=1.4.2"},
      {"https://h/static.json", "linux", "https://h/static.json"},
      {"https://h/{{TARGET}}-{{arch}", "linux", "https://h/{{TARGET}}-{{arch}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updater::feed_url(c.endpoint, c.target, "x86_64", "1.4.2"), c.expected);
  }
}

TEST(FeedUrl, TheProgramAsksForItsOwnPlatform) {
  const Config config = app::make_config();
  // The shipped configuration must have exactly one endpoint; on this build TARGET and ARCH yield
  // "linux-x86_64".
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  EXPECT_EQ(updater::feed_url(config.updater.endpoints[0], updater::TARGET, updater::ARCH,
                              config.identity.version),
            "https://api.velqor.app/updates/linux-x86_64.json");
}

// parse_feed accepts a flat object with url and signature, or a "platforms" map keyed by
// "target-arch". It refuses a missing platform, an http URL, a missing signature, a non-numeric
// version, a non-object and invalid JSON.
TEST(Feed, ReadsBothForms) {
  const std::string sig_text = "untrusted comment: x\nAAAA\ntrusted comment: y\nBBBB\n";
  const std::string sig_b64 =
      "dW50cnVzdGVkIGNvbW1lbnQ6IHgKQUFBQQp0cnVzdGVkIGNvbW1lbnQ6IHkKQkJCQgo=";
  const struct {
    std::string body;
    bool ok;
    const char* url;
  } cases[] = {
      {R"({"version":"0.3.0","url":"https://d/a.tgz","signature":")" + sig_b64 + R"("})", true,
       "https://d/a.tgz"},
      {R"({"version":"v0.3.0","notes":"n","pub_date":"2024-01-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"https://d/b.tgz","signature":")" +
           sig_b64 + R"("}}})",
       true, "https://d/b.tgz"},
      {R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://d/c","signature":"s"}}})",
       false, nullptr},
      {R"({"version":"0.3.0","url":"http://d/a.tgz","signature":"s"})", false, nullptr},
      {R"({"version":"0.3.0","url":"https://d/a.tgz"})", false, nullptr},
      {R"({"version":"three","url":"https://d/a.tgz","signature":"s"})", false, nullptr},
      {R"([1,2])", false, nullptr},
      {R"({"version":"0.3.0",})", false, nullptr},
  };
  for (const auto& c : cases) {
    // The platform key selects the entry in the "platforms" form. The Windows-only feed has no
    // entry for it and fails.
    const auto release = updater::parse_feed(c.body, "linux-x86_64");
    ASSERT_EQ(release.ok(), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(release->url, c.url);
      EXPECT_EQ(release->signature, sig_text);  // Base64 of the file is decoded to its text
    } else {
      // Each refusal carries a non-empty message for the caller.
      EXPECT_FALSE(release.error().empty());
    }
  }
}

TEST(Versions, Order) {
  const struct {
    const char* a;
    const char* b;
    std::optional<int> order;
  } cases[] = {
      {"1.4.2", "1.4.2", 0},
      {"1.4.3", "1.4.2", 1},
      {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"v1.4.2", "1.4.2", 0},
      {"1.5.0-beta.1", "1.5.0", -1},
      {"1.5.0-beta.1", "1.4.2", 1},
      {"1.4.2+build", "1.4.2", 0},
      {"1.4", "1.4.2", std::nullopt},
      {"1.4.2.1", "1.4.2", std::nullopt},
      {"a.b.c", "1.4.2", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updater::compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  }
}

// A signing key made for the test, in minisign form.
struct SigningKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Every SigningKey starts with this same id, so an id mismatch has to be made by changing it.
  unsigned char id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  SigningKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  static std::string b64(const unsigned char* data, size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
  }
  std::string public_key() const {
    // The tag, the 8-byte id at offset 2 and the 32-byte key at offset 10 make 42 bytes.
    unsigned char bytes[42] = {'E', 'd'};
    std::memcpy(bytes + 2, id, 8);
    std::memcpy(bytes + 10, pk, 32);
    return b64(bytes, sizeof bytes);
  }
  std::string signature_file(const std::string& data) const {
    // 74 = 2 + 8 + 64; the detached signature is written straight into the line at offset 10.
    unsigned char line[74] = {'E', 'd'};
    std::memcpy(line + 2, id, 8);
    crypto_sign_detached(line + 10, nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), sk);
    const std::string trusted = "file:velqor.tar.gz";
    // The global message is the 64 signature bytes followed by the fixed trusted comment.
    std::string global_message(reinterpret_cast<const char*>(line + 10), 64);
    global_message += trusted;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr,
                         reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), sk);
    return "untrusted comment: test\n" + b64(line, sizeof line) + "\ntrusted comment: " + trusted +
           "\n" + b64(global, sizeof global) + "\n";
  }
};

class UpdaterFacility : public ::testing::Test {
 protected:
  // Dispatches an operation with empty arguments, then runs every queued task on the manual
  // executor so the work finishes on this thread. It then waits for the first answer. With no
  // answer it returns a failed one holding a JSON string, so later checks fail instead of
  // dereferencing an empty optional.
  test::Answer call(Plugin& plugin, std::string_view operation) {
    auto recorder = std::make_shared<test::Recorder>();
    EXPECT_EQ(plugin.call(operation, nlohmann::json::object(), test::recording(recorder)),
              Dispatch::Handled);
    m_tasks.run_all();
    const auto answer = recorder->wait();
    EXPECT_TRUE(answer.has_value()) << operation;
    return answer.value_or(test::Answer{false, "\"no answer\""});
  }
  // Each call builds a new plugin set up with the fixture's config and host. The config is stored
  // in m_config first, and that copy is passed to setup.
  std::unique_ptr<Plugin> plugin_for(const std::string& public_key) {
    Config config = app::make_config();
    config.updater.public_key = public_key;
    m_config = config;
    auto plugin = updater_plugin(m_tasks.executor());
    plugin->setup(m_config, m_host);
    return plugin;
  }
  Config m_config;
  test::FakeHost m_host;
  ::velqor::test::ManualExecutor m_tasks;
};

TEST_F(UpdaterFacility, ChecksDownloadsAndVerifiesButDoesNotInstall) {
  const SigningKey key;
  const std::string archive = "the new version's archive";
  ::velqor::test::HttpsServer server;
  // One major version above the running program, so check always reports an update as available.
  const std::string newer = std::to_string(VERSION_MAJOR + 1) + ".0.0";
  const std::string feed = R"({"version":")" + newer +
                           R"(","notes":"fixes","platforms":{"linux-x86_64":)"
                           R"({"url":"https://api.velqor.app/download/good.tgz","signature":)" +
                           nlohmann::json(key.signature_file(archive)).dump() + "}}}";
  server.on("/updates/linux-x86_64.json", ::velqor::test::Reply::text(200, feed));
  server.on("/download/good.tgz", ::velqor::test::Reply::text(200, archive));
  ::velqor::test::SeamGuard seam(server.port());

  auto plugin = plugin_for(key.public_key());
  EXPECT_EQ(plugin->name(), "updater");
  // download needs an earlier successful check, so on a new plugin it must fail.
  const auto early = call(*plugin, "download");
  EXPECT_FALSE(early.ok);  // nothing checked yet

  const auto checked = call(*plugin, "check");
  ASSERT_TRUE(checked.ok) << checked.json;
  const auto info = nlohmann::json::parse(checked.json);
  EXPECT_EQ(info["available"], true);
  EXPECT_EQ(info["version"], newer);
  EXPECT_EQ(info["current_version"], std::string(VERSION));
  EXPECT_EQ(info["notes"], "fixes");

  const auto downloaded = call(*plugin, "download");
  ASSERT_TRUE(downloaded.ok) << downloaded.json;
  EXPECT_EQ(nlohmann::json::parse(downloaded.json)["verified"], true);
  EXPECT_EQ(nlohmann::json::parse(downloaded.json)["size"], archive.size());

  const auto install = call(*plugin, "install");
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.json, "\"installing updates is not supported on Linux\"");
  const auto both = call(*plugin, "download_and_install");
  EXPECT_FALSE(both.ok);
  EXPECT_EQ(both.json, "\"installing updates is not supported on Linux\"");
  // An operation the updater does not know is not handled at all, as opposed to being answered
  // with an error.
  EXPECT_EQ(plugin->call("uninstall", {}, test::recording(std::make_shared<test::Recorder>())),
            Dispatch::NotHandled);

  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // The first request the server saw was the feed at this build's platform path.
  EXPECT_EQ(requests.front().path, "/updates/linux-x86_64.json");
}

TEST_F(UpdaterFacility, RefusesAnUpdateWhoseSignatureDoesNotVerify) {
  const SigningKey key;
  const SigningKey stranger;
  ::velqor::test::HttpsServer server;
  const auto feed_for = [&](const std::string& path, const std::string& signature) {
    return R"({"version":"1.0.0","url":"https://api.velqor.app)" + path + R"(","signature":)" +
           nlohmann::json(signature).dump() + "}";
  };
  server.on("/download/tampered.tgz", ::velqor::test::Reply::text(200, "tampered archive"));
  ::velqor::test::SeamGuard seam(server.port());
  const struct {
    const char* name;
    std::string signature;
    const char* message_part;
  } cases[] = {
      {"tampered", key.signature_file("original archive"), "does not match"},
      {"another key",
       [&] {
         SigningKey other;
         // The id starts from stranger's {1..8}, and its first byte is flipped: 1 ^ 0xff = 0xfe.
         // It therefore no longer matches `key`'s id, and the refusal mentions another key.
         std::memcpy(other.id, stranger.id, 8);
         other.id[0] ^= 0xff;
         return other.signature_file("tampered archive");
       }(),
       "another key"},
  };
  for (const auto& c : cases) {
    // The feed is swapped for each case, and a new plugin is made so no earlier check result
    // carries over.
    server.on("/updates/linux-x86_64.json",
              ::velqor::test::Reply::text(200, feed_for("/download/tampered.tgz", c.signature)));
    auto plugin = plugin_for(key.public_key());
    ASSERT_TRUE(call(*plugin, "check").ok) << c.name;
    // download and download_and_install must refuse for the same verification reason.
    for (const char* op : {"download", "download_and_install"}) {
      const auto refused = call(*plugin, op);
      ASSERT_FALSE(refused.ok) << c.name;
      EXPECT_NE(refused.json.find(c.message_part), std::string::npos) << c.name << refused.json;
    }
  }
}

// The download is held in memory: one that declares more than 512 MiB is refused before its
// body is read.
TEST_F(UpdaterFacility, RefusesADownloadLargerThan512MiB) {
  const SigningKey key;
  ::velqor::test::HttpsServer server;
  server.on("/updates/linux-x86_64.json",
            ::velqor::test::Reply::text(
                200, R"({"version":"1.0.0","url":"https://api.velqor.app/download/huge.tgz",)"
                     R"("signature":)" +
                         nlohmann::json(key.signature_file("x")).dump() + "}"));
  ::velqor::test::Reply huge;
  // 512 × 1024 × 1024 + 1 = 536870913 bytes, one byte over the limit.
  huge.generated_size = size_t{512} * 1024 * 1024 + 1;
  server.on("/download/huge.tgz", huge);
  ::velqor::test::SeamGuard seam(server.port());
  auto plugin = plugin_for(key.public_key());
  ASSERT_TRUE(call(*plugin, "check").ok);
  const auto refused = call(*plugin, "download");
  EXPECT_FALSE(refused.ok);
  // The whole error text is compared as a JSON string, including the limit and the URL.
  EXPECT_EQ(refused.json, nlohmann::json("update download failed: body larger than 512 MiB for url "
                                         "(https://api.velqor.app/download/huge.tgz)")
                              .dump());
}

TEST_F(UpdaterFacility, NoNewerVersionAndFeedFailures) {
  ::velqor::test::HttpsServer server;
  // The feed offers the running version, so check answers available false. Its placeholder
  // signature is not examined at this point.
  server.on("/updates/linux-x86_64.json",
            ::velqor::test::Reply::text(200, R"({"version":")" + std::string(VERSION) +
                                                 R"(","url":"https://x/a","signature":"s"})"));
  ::velqor::test::SeamGuard seam(server.port());
  auto plugin = plugin_for(std::string(app::UPDATE_PUBLIC_KEY));
  const auto same = call(*plugin, "check");
  ASSERT_TRUE(same.ok) << same.json;
  EXPECT_EQ(nlohmann::json::parse(same.json)["available"], false);

  // A 204 with an empty body counts as no update, not as a failure.
  server.on("/updates/linux-x86_64.json", ::velqor::test::Reply::text(204, ""));
  const auto none = call(*plugin, "check");
  ASSERT_TRUE(none.ok) << none.json;
  EXPECT_EQ(nlohmann::json::parse(none.json)["available"], false);

  // A server error makes check fail, and the message includes the status code.
  server.on("/updates/linux-x86_64.json", ::velqor::test::Reply::text(500, "oops"));
  const auto failed = call(*plugin, "check");
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.json.find("500"), std::string::npos);
}

}  // namespace
}  // namespace velqor::shell
