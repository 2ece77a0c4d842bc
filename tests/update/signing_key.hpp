#pragma once
// A minisign key pair made at test time: on Linux with the minisign tool
// itself, so the verifier is checked against the real peer's output
// (signing_key_minisign.cpp); on Windows with libsodium (signing_key_sodium.cpp).
#include <filesystem>
#include <stdexcept>
#include <string>

#include "test_files.hpp"

class SigningKey {
public:
    // Creates a key pair without a password in `dir`.
    explicit SigningKey(const std::filesystem::path& dir);

    // Base64 of the public-key file: the updater's pubkey setting.
    std::string pubkey() const;
    // Base64 of the signature file over `data`; prehashed unless `legacy`.
    std::string sign(const std::string& data, bool legacy = false) const;

    const std::filesystem::path& secret_key() const { return secret_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path public_;
    std::filesystem::path secret_;
};

std::string base64(const std::string& bytes);
std::string unbase64(const std::string& text);
using test_files::read_file;
using test_files::write_file;
