/*
 * Checks signature verification and public-key decoding against key pairs and signatures made
 * while the test runs. The helpers undo the outer base64 of a file, pick out or replace one line
 * and, for a replacement, encode the result again, so a damaged input differs from a good one at a
 * chosen place. Both tests walk a table and compare the exact error text, which shows not just
 * that an input was refused but at which stage.
 */
#include <gtest/gtest.h>

#include "signing_key.hpp"
#include "update/minisign.hpp"
#include "update_temp_dir.hpp"

using namespace zandori::update;

namespace {

// Rebuilds a signature file with one of its four lines replaced.
std::string with_line(const std::string& encoded, int index, const std::string& line) {
    std::string file = unbase64(encoded);
    std::vector<std::string> lines;
    // Relies on the file ending in a newline: after the last line, start then equals file.size()
    // and the loop stops.
    for (std::size_t start = 0; start < file.size();) {
        auto end = file.find('\n', start);
        lines.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    // The index counts from 0, so 1 is the signature line and 2 the trusted comment. It must lie
    // within the file's lines.
    lines[index] = line;
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return base64(out);
}

std::string line_of(const std::string& encoded, int index) {
    std::string file = unbase64(encoded);
    std::size_t start = 0;
    // Each round moves start just past the next newline, so index 1 begins right after the first
    // line.
    for (int i = 0; i < index; ++i) start = file.find('\n', start) + 1;
    return file.substr(start, file.find('\n', start) - start);
}

}  // namespace

class Minisign : public UpdateTempDir {};

TEST_F(Minisign, VerifiesWhatTheMinisignToolSignedAndNothingElse) {
    SigningKey ours(root_ / "ours");
    SigningKey other(root_ / "other");
    auto key = minisign::decode_public_key(ours.pubkey());
    ASSERT_TRUE(key.ok()) << key.error();

    const std::string package = "#!/bin/sh\necho release 2.0.0\n" + std::string(5000, 'x');
    const std::string prehashed = ours.sign(package);
    const std::string legacy = ours.sign(package, true);
    const std::string by_other = other.sign(package);
    std::string tampered = package;
    // The script text takes up 29 bytes, so byte 100 falls in the run of x's, and flipping its
    // lowest bit turns that x into a y. The length stays the same.
    tampered[100] ^= 0x01;

    // A signature by the other key, relabelled with our key id: only the
    // signature check itself can refuse it.
    std::string raw = unbase64(line_of(by_other, 1));
    // A decoded signature line starts with two bytes for the algorithm, then eight for the key id,
    // then the signature. The id is the same in each signature by one key, so signing "x" is
    // enough to get ours.
    std::string our_id = unbase64(line_of(ours.sign("x"), 1)).substr(2, 8);
    raw.replace(2, 8, our_id);
    const std::string relabelled = with_line(by_other, 1, base64(raw));

    struct Row {
        const char* name;
        std::string data;
        std::string signature;
        const char* error;  // "" = valid
    };
    // The row with the edited trusted comment leaves the package and its own signature intact, so
    // only the global signature, which also covers that comment, can refuse it. An empty signature
    // is valid base64 of nothing, so it fails later, as bad minisign data, and not at the outer
    // decoding.
    const Row rows[] = {
        {"prehashed (ED), the tool's default", package, prehashed, ""},
        {"legacy (Ed)", package, legacy, ""},
        {"made with another key", package, by_other,
         "The signature was created with a different key than the one provided"},
        {"another key under our key id", package, relabelled, "The signature verification failed"},
        {"one byte changed, prehashed", tampered, prehashed, "The signature verification failed"},
        {"one byte changed, legacy", tampered, legacy, "The signature verification failed"},
        {"package cut short", package.substr(0, package.size() - 1), prehashed, "The signature verification failed"},
        {"empty package", "", prehashed, "The signature verification failed"},
        {"trusted comment edited after signing", package, with_line(prehashed, 2, "trusted comment: release 9.9.9"),
         "The signature verification failed"},
        {"global signature missing", package,
         base64(line_of(prehashed, 0) + "\n" + line_of(prehashed, 1) + "\n" + line_of(prehashed, 2) + "\n"),
         "Invalid encoding in minisign data"},
        {"signature line not base64", package, with_line(prehashed, 1, "RUS!!!"), "Invalid encoding in minisign data"},
        {"signature file not base64", package, "not*base64", "the update signature is not valid base64"},
        {"signature file cut short", package, prehashed.substr(0, prehashed.size() - 3),
         "the update signature is not valid base64"},
        {"empty signature", package, "", "Invalid encoding in minisign data"},
        {"signature of the raw file, not its base64", package, unbase64(prehashed),
         "the update signature is not valid base64"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto verified = minisign::verify(*key, row.data, row.signature);
        if (*row.error == '\0') {
            EXPECT_TRUE(verified.ok()) << verified.error();
        } else {
            // Stops the whole test, later rows included, because error() is only meaningful on a
            // failed result.
            ASSERT_FALSE(verified.ok());
            EXPECT_EQ(verified.error(), row.error);
        }
    }
}

TEST_F(Minisign, PublicKeyMustBeTheBase64OfAKeyFile) {
    SigningKey ours(root_ / "ours");
    const std::string good = ours.pubkey();
    // 152 characters are 38 full base64 groups of four, so the row that keeps 151 of them leaves
    // the last group incomplete.
    ASSERT_EQ(good.size(), 152u);
    const std::string key_line = line_of(good, 1);

    struct Row {
        const char* name;
        std::string encoded;
        const char* error;  // "" = decodes
    };
    // The bad rows fail at successive depths: the outer base64, the layout of the file, the base64
    // of the key line, then the algorithm. "Xy" replaces only the two algorithm bytes and keeps
    // the key id and key, so nothing but the algorithm check can refuse that row.
    const Row rows[] = {
        {"the tool's public-key file", good, ""},
        {"one character short", good.substr(0, 151), "the update public key is not valid base64"},
        {"empty", "", "Invalid encoding in minisign data"},
        {"only the key line, not the file", base64(key_line + "\n"), "Invalid encoding in minisign data"},
        {"key line not base64", base64("untrusted comment: x\n!" + key_line.substr(1) + "\n"),
         "Invalid encoding in minisign data"},
        {"secret-key file instead", base64(read_file(ours.secret_key())), "Invalid encoding in minisign data"},
        {"unknown algorithm", base64("untrusted comment: x\n" + base64("Xy" + unbase64(key_line).substr(2)) + "\n"),
         "Unsupported signature algorithm in the public key"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto key = minisign::decode_public_key(row.encoded);
        if (*row.error == '\0') {
            EXPECT_TRUE(key.ok()) << key.error();
        } else {
            ASSERT_FALSE(key.ok());
            EXPECT_EQ(key.error(), row.error);
        }
    }
}
