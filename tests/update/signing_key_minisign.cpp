#include "signing_key.hpp"

#include <sodium.h>

#include <fstream>
#include <stdexcept>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace {

void minisign(const std::vector<std::string>& args) {
    auto code = zandori::platform::run_and_wait("/usr/bin/minisign", args);
    if (!code || *code != 0) throw std::runtime_error("minisign failed");
}

}  // namespace

SigningKey::SigningKey(const fs::path& dir) : dir_(dir), public_(dir / "key.pub"), secret_(dir / "key.sec") {
    fs::create_directories(dir);
    minisign({"-G", "-W", "-p", public_.string(), "-s", secret_.string()});
}

std::string SigningKey::pubkey() const { return base64(read_file(public_)); }

std::string SigningKey::sign(const std::string& data, bool legacy) const {
    static int counter = 0;
    fs::path file = dir_ / ("data-" + std::to_string(++counter));
    write_file(file, data);
    std::vector<std::string> args = {"-S", "-s", secret_.string(), "-m", file.string(), "-t", "release"};
    if (legacy) args.push_back("-l");
    minisign(args);
    return base64(read_file(file.string() + ".minisig"));
}

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::string unbase64(const std::string& text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                      &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
