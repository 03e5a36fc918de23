// The security policy: the compiled-in string and the header sent with each served page.
#include <gtest/gtest.h>

#include "shell/assets.hpp"
#include "velqor/app/config.hpp"

namespace velqor::shell {
namespace {

TEST(ContentSecurityPolicy, IsTheCompiledInString) {
  const Config config = app::make_config();
  EXPECT_EQ(config.content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' "
            "https://api.velqor.app");
  EXPECT_EQ(app::SERVICE_ORIGIN, "https://api.velqor.app");
}

TEST(ContentSecurityPolicy, HeaderAllowsOwnOriginAndExactlyTheHashedScripts) {
  AssetTable table;
  table.global_script_hashes = {"'sha256-G='"};
  table.page_script_hashes = {{"/index.html", {}}, {"/other.html", {"'sha256-P='"}}};
  const std::string policy = "default-src 'self'";
  const struct {
    const char* path;
    const char* header;
  } cases[] = {
      {"/index.html", "default-src 'self'; script-src 'self' 'sha256-G='"},
      {"/other.html", "default-src 'self'; script-src 'self' 'sha256-G=' 'sha256-P='"},
      {"/icon.svg", "default-src 'self'; script-src 'self' 'sha256-G='"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_security_policy_header(policy, table, c.path), c.header) << c.path;
  }
}

TEST(ContentSecurityPolicy, WithoutHashesTheHeaderIsThePolicy) {
  EXPECT_EQ(content_security_policy_header("default-src 'self'", AssetTable{}, "/index.html"),
            "default-src 'self'");
}

TEST(ContentSecurityPolicy, ServedIndexHeaderOfTheProgram) {
  const Config config = app::make_config();
  const std::string header =
      content_security_policy_header(config.content_security_policy, config.assets, "/index.html");
  EXPECT_EQ(header, config.content_security_policy + "; script-src 'self' " +
                        config.assets.global_script_hashes.at(0));
  // No source that would let inline or evaluated script run.
  EXPECT_EQ(header.find("'unsafe-eval'"), std::string::npos);
  EXPECT_EQ(header.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
}

}  // namespace
}  // namespace velqor::shell
