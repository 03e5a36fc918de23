// minisign verification: signatures made in the test with libsodium (both algorithms), damaged
// files, comments and key ids, and a signature made by the minisign tool itself when present.
#include "shell/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "velqor/app/config.hpp"

namespace velqor::shell::minisign {
namespace {

// Encodes bytes as padded standard Base64, the alphabet minisign uses for key and signature lines.
// sodium_base64_ENCODED_LEN also counts a terminating NUL, so the buffer starts one character
// longer than the text. For example, 2 bytes give a length of 5, which is 4 characters plus the
// NUL.
std::string b64(const std::vector<unsigned char>& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Drops the NUL that sodium_bin2base64 wrote, so it does not become part of the returned string.
  out.resize(out.size() - 1);
  return out;
}

// A fresh Ed25519 key pair plus an 8-byte key id, packed the way minisign lays out public-key and
// signature lines.
struct TestKey {
  // The id is random for each instance. Tests that need a mismatching id flip a byte of it instead
  // of relying on two keys differing.
  std::array<unsigned char, 8> id{};
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];

  TestKey() {
    // sodium_init returns 0 the first time and 1 once already initialised, so EXPECT_GE lets every
    // TestKey call it.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    randombytes_buf(id.data(), id.size());
  }
  // The line is the tag "Ed", then the 8-byte id, then the 32-byte key: 42 bytes. Since 42 is a
  // multiple of 3, that encodes to exactly 56 characters with no padding.
  std::string public_line() const {
    std::vector<unsigned char> bytes = {'E', 'd'};
    bytes.insert(bytes.end(), id.begin(), id.end());
    bytes.insert(bytes.end(), pk, pk + sizeof pk);
    return b64(bytes);
  }
  // A signature file over `data`; "ED" signs the BLAKE2b-512 hash of the data.
  std::string sign(std::string_view data, std::string_view trusted, bool prehashed = false,
                   std::array<unsigned char, 8> key_id = {}, bool use_own_id = true) const {
    // Without prehashing, the raw data itself is what gets signed.
    std::vector<unsigned char> message(data.begin(), data.end());
    if (prehashed) {
      // The message becomes a 64-byte buffer that the unkeyed hash (null key, length 0) fills.
      message.assign(crypto_generichash_BYTES_MAX, 0);
      crypto_generichash(message.data(), message.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                         0);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, message.data(), message.size(), sk);
    // The signature line is the tag, the id and the 64-byte signature, 74 bytes in all. A second
    // tag byte of 'D' marks a prehashed signature.
    std::vector<unsigned char> line = {'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
    // Passing use_own_id false writes any chosen id while still signing with this key's secret.
    // The wrong-id and forged cases are built this way.
    const auto& used_id = use_own_id ? id : key_id;
    line.insert(line.end(), used_id.begin(), used_id.end());
    line.insert(line.end(), sig, sig + sizeof sig);
    // The global signature covers the signature bytes followed by the trusted comment text.
    // Editing either line breaks it, which the tampered-comment case depends on.
    std::vector<unsigned char> global_message(sig, sig + sizeof sig);
    global_message.insert(global_message.end(), trusted.begin(), trusted.end());
    std::vector<unsigned char> global(crypto_sign_BYTES);
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), sk);
    // Four newline-terminated lines: untrusted comment, signature, trusted comment, global
    // signature. replace_line refers to them as indexes 0 to 3.
    return "untrusted comment: signature from test key\n" + b64(line) +
           "\ntrusted comment: " + std::string(trusted) + "\n" + b64(global) + "\n";
  }
};

// A view over the text's bytes with no copy. It is valid only while the viewed string or literal
// lives.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Rebuilds the file with the line at `index` swapped for `line`. Every output line ends in "\n",
// and an index past the end changes nothing. An empty replacement leaves a blank line in place
// rather than removing it.
std::string replace_line(const std::string& file, int index, const std::string& line) {
  std::istringstream in(file);
  std::string out, current;
  for (int i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

TEST(Minisign, VerifiesAndRejects) {
  const TestKey key;
  const TestKey other;
  const auto parsed = parse_public_key(key.public_line());
  ASSERT_TRUE(parsed.ok());
  const std::string data = "velqor-0.2.3-linux-x86_64.tar.gz contents\n";
  const std::string trusted = "timestamp:1700000000\tfile:velqor.tar.gz";
  const std::string good = key.sign(data, trusted);
  const std::string good_prehashed = key.sign(data, trusted, true);
  std::string tampered_data = data;
  // Flips the lowest bit of one byte, so the data differs from what was signed by a single bit.
  tampered_data[3] ^= 1;
  // Appending "x" keeps the per-file signature valid but breaks the global one, so the expected
  // error is InvalidTrustedComment, not InvalidSignature.
  const std::string tampered_comment = replace_line(good, 2, "trusted comment: " + trusted + "x");
  std::array<unsigned char, 8> wrong_id = key.id;
  wrong_id[0] ^= 0xff;
  const std::string with_wrong_id = key.sign(data, trusted, false, wrong_id, false);
  // Another key's signature carrying our key id: the id matches, the signature does not.
  std::string forged = other.sign(data, trusted, false, key.id, false);

  // A case with no error must verify and return exactly the trusted comment. Any other case must
  // fail with that specific Error value.
  const struct {
    const char* name;
    std::string signature;
    std::string data;
    std::optional<Error> error;
  } cases[] = {
      {"good", good, data, std::nullopt},
      {"good, prehashed", good_prehashed, data, std::nullopt},
      {"good, CRLF lines",
       [&] {
         std::string s;
         // Every "\n" becomes "\r\n"; verify must still accept the file.
         for (char c : good) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return s;
       }(),
       data, std::nullopt},
      {"tampered file", good, tampered_data, Error::InvalidSignature},
      {"tampered file, prehashed", good_prehashed, tampered_data, Error::InvalidSignature},
      {"empty file", good, "", Error::InvalidSignature},
      {"tampered trusted comment", tampered_comment, data, Error::InvalidTrustedComment},
      {"wrong key id", with_wrong_id, data, Error::KeyIdMismatch},
      {"other key, our id", forged, data, Error::InvalidSignature},
      {"three lines", replace_line(good, 3, ""), data, Error::MalformedSignature},
      {"no untrusted comment", replace_line(good, 0, "comment: x"), data,
       Error::MalformedSignature},
      {"bad base64", replace_line(good, 1, "!!!!"), data, Error::MalformedSignature},
      {"short signature", replace_line(good, 1, "RWQAAAAA"), data, Error::MalformedSignature},
      {"empty", "", data, Error::MalformedSignature},
  };
  for (const auto& c : cases) {
    // Every case uses the same parsed key, so only the signature text and the data differ between
    // cases.
    const auto result = verify(*parsed, c.signature, bytes_of(c.data));
    if (!c.error) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << error_text(result.error());
      EXPECT_EQ(*result, trusted) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name << ": " << error_text(result.error());
    }
  }
}

TEST(Minisign, UnknownAlgorithmIsRefused) {
  const TestKey key;
  const auto parsed = parse_public_key(key.public_line());
  ASSERT_TRUE(parsed.ok());
  std::string signature = key.sign("data", "c");
  // "Ed" is Base64 "RW"; turn the tag into "Ex" by rewriting the first bytes of the line.
  std::istringstream in(signature);
  std::string l0, l1;
  std::getline(in, l0);
  std::getline(in, l1);
  // The raw buffer is sized to the Base64 text, which is always longer than its decoded bytes. len
  // receives the real byte count.
  std::vector<unsigned char> raw(l1.size());
  size_t len = 0;
  ASSERT_EQ(sodium_base642bin(raw.data(), raw.size(), l1.data(), l1.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  raw.resize(len);
  // Byte 1 is the second tag byte. The signature bytes stay intact, so the tag is the only reason
  // left to refuse.
  raw[1] = 'x';
  const auto result = verify(*parsed, replace_line(signature, 1, b64(raw)), bytes_of("data"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), Error::UnsupportedAlgorithm);
}

TEST(Minisign, PublicKeyForms) {
  const TestKey key;
  const std::string line = key.public_line();
  // 42 bytes encode to 56 characters, the length every well-formed one-line key here must have.
  EXPECT_EQ(line.size(), 56u);
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {line, true},
      {line + "\n", true},
      {"untrusted comment: minisign public key\n" + line + "\n", true},
      {line.substr(0, 55), false},
      {line + "AAAA", false},
      {"", false},
      {"not base64 at all, clearly not a key, not even close....", false},
      {"untrusted comment: a\nuntrusted comment: b\n" + line, false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_public_key(c.text).ok(), c.ok) << c.text;
  const auto parsed = parse_public_key(line);
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(std::equal(key.id.begin(), key.id.end(), parsed->key_id.begin()));
  // 32 is the Ed25519 public key size. The parsed key must equal the generated one byte for byte.
  EXPECT_TRUE(std::equal(key.pk, key.pk + 32, parsed->key.begin()));
}

TEST(Minisign, CompiledInKeyIsAnEd25519MinisignKey) {
  EXPECT_EQ(app::UPDATE_PUBLIC_KEY.size(), 56u);
  const auto parsed = parse_public_key(app::UPDATE_PUBLIC_KEY);
  ASSERT_TRUE(parsed.ok());
  // minisign prints the key id as a little-endian 64-bit number: B818B970FFB46932.
  const std::array<std::uint8_t, 8> id = {0x32, 0x69, 0xB4, 0xFF, 0x70, 0xB9, 0x18, 0xB8};
  EXPECT_EQ(parsed->key_id, id);
}

TEST(Minisign, VerifiesWhatTheMinisignToolSigns) {
  // The shell's `command -v` looks minisign up on PATH. A non-zero status means it is not there,
  // and the test is skipped.
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "the minisign tool is not installed";
  }
  const auto dir = std::filesystem::temp_directory_path() /
                   ("velqor-minisign-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const std::string d = dir.string();
  const std::string data = "an update archive\n";
  std::ofstream(dir / "update.bin") << data;
  // -G makes a key pair without a password (-W). -S then signs update.bin, writing
  // update.bin.minisig with the given trusted comment.
  const std::string command = "cd '" + d +
                              "' && minisign -G -W -p key.pub -s key.sec >/dev/null 2>&1 && "
                              "minisign -S -s key.sec -m update.bin -t 'trusted text' "
                              ">/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const auto read = [&](const char* name) {
    std::ifstream in(dir / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string public_file = read("key.pub");
  const std::string signature = read("update.bin.minisig");
  // The folder is removed before any assertion, so a failing ASSERT cannot leave it behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(status, 0);
  const auto key = parse_public_key(public_file);
  ASSERT_TRUE(key.ok());
  const auto good = verify(*key, signature, bytes_of(data));
  ASSERT_TRUE(good.ok()) << error_text(good.error());
  EXPECT_EQ(*good, "trusted text");
  // Appending "!" changes the data, so the tool's signature must no longer verify.
  EXPECT_FALSE(verify(*key, signature, bytes_of("an update archive!\n")).ok());
}

}  // namespace
}  // namespace velqor::shell::minisign
