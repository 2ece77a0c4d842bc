// zandori-pack FOLDER --slug S --version V --out DIR
#include <cstdio>
#include <string>
#include <string_view>

#include "pack.hpp"

namespace {

constexpr const char* usage = "usage: zandori-pack FOLDER --slug S --version V --out DIR\n";

}  // namespace

// The exit status tells failures apart: 2 for a bad command line, 1 when packing fails. An option
// given twice keeps its last value.
int main(int argc, char** argv) {
    zandori::packer::PackRequest request;
    bool have_folder = false;
    bool have_out = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool takes_value = arg == "--slug" || arg == "--version" || arg == "--out";
        // Guards each argv[++i] below: for "FOLDER --slug", i is 2 and argc is 3, so the usage
        // text is printed instead of reading past the last argument.
        if (takes_value && i + 1 >= argc) {
            std::fputs(usage, stderr);
            return 2;
        }
        if (arg == "--slug") {
            request.slug = argv[++i];
        } else if (arg == "--version") {
            request.version = argv[++i];
        } else if (arg == "--out") {
            request.out = argv[++i];
            have_out = true;
        } else if (!have_folder && !arg.starts_with("--")) {
            // Only the first bare argument is the folder; a second one falls through to the usage
            // error.
            request.folder = argv[i];
            have_folder = true;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    // An empty slug or version stands for both a missing option and one given as "".
    if (!have_folder || !have_out || request.slug.empty() || request.version.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    auto packed = zandori::packer::pack(request);
    if (!packed) {
        std::fprintf(stderr, "zandori-pack: %s\n", packed.error().c_str());
        return 1;
    }
    // The cast matches %llu, since the type behind std::uint64_t differs between platforms.
    std::printf("Wrote %s (%llu bytes) and %s.\nEnter in the catalogue for this version:\n%s",
                packed->zip.string().c_str(), static_cast<unsigned long long>(packed->zip_size),
                packed->manifest.string().c_str(), zandori::packer::catalogue_fields(*packed).c_str());
    return 0;
}
