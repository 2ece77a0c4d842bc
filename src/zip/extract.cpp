#include "zip/extract.hpp"

#include <string>
#include <system_error>

#include "platform/output_file.hpp"
#include "platform/platform.hpp"
#include "zip/entry_path.hpp"

namespace zandori::zip {
namespace {

namespace fs = std::filesystem;

// Names can be thousands of characters long; the text stays readable.
std::string quoted(const std::string& name) {
    constexpr std::size_t shown = 120;
    if (name.size() <= shown) return "\"" + name + "\"";
    return "\"" + name.substr(0, shown) + "...\"";
}

Result<void> vet(const Entry& entry) {
    if (entry.encrypted) return fail("entry " + quoted(entry.name) + " is encrypted");
    if (entry.symlink) return fail("entry " + quoted(entry.name) + " is a symbolic link");
    if (!entry_path(entry.name)) return fail("entry " + quoted(entry.name) + " leads outside the install directory");
    if (!supported_method(entry.method)) {
        return fail("entry " + quoted(entry.name) + " uses unsupported compression method " +
                    std::to_string(entry.method));
    }
    return {};
}

Result<void> make_dirs(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return fail(platform::os_error_text(ec.value()));
    return {};
}

Result<void> write_entry(const Archive& archive, std::size_t index, const fs::path& target) {
    if (auto made = make_dirs(target.parent_path()); !made) return made;
    auto file = platform::OutputFile::create(target, archive.entries()[index].executable);
    if (!file) return Error{file.error()};
    if (auto read = archive.read(index, [&](Bytes piece) { return file->write(piece); }); !read) return read;
    return file->close();
}

}  // namespace

Result<void> extract_all(const Archive& archive, const fs::path& dir) {
    const auto& entries = archive.entries();
    for (const Entry& entry : entries) {
        if (auto ok = vet(entry); !ok) return ok;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto path = *entry_path(entries[i].name);
        fs::path target = dir / path.relative;
        auto done = path.directory ? make_dirs(target) : write_entry(archive, i, target);
        if (!done) return fail("entry " + quoted(entries[i].name) + ": " + done.error());
    }
    return {};
}

}  // namespace zandori::zip
