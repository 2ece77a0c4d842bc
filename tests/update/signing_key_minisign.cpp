/*
 * Makes a key pair and signatures by running the minisign tool and reading back the files it
 * leaves in one folder. The constructor creates both key files, which pubkey and sign then rely
 * on.
 */
#include "signing_key.hpp"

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
    // Shared by all SigningKey objects in the process, so successive calls write data-1, data-2
    // and so on.
    static int counter = 0;
    fs::path file = dir_ / ("data-" + std::to_string(++counter));
    write_file(file, data);
    std::vector<std::string> args = {"-S", "-s", secret_.string(), "-m", file.string(), "-t", "release"};
    if (legacy) args.push_back("-l");
    minisign(args);
    return base64(read_file(file.string() + ".minisig"));
}
