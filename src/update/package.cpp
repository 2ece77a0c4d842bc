/*
 * Decides what a downloaded package is and takes the startable file out of it. identify_package
 * tests for a zip first: an archive goes to from_archive, which offers its entries to
 * entry_package one after the other, and anything else goes to bare_package. On Linux the entries
 * end up in bare_package as well, so one first-byte test serves both routes. The chosen bytes are
 * moved into the resulting Package.
 */
#include "update/package.hpp"

#include <zip.h>

#include <cctype>
#include <memory>
#include <optional>

namespace zandori::update {

namespace {

constexpr std::string_view msi_magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

bool is_zip(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.starts_with("PK") &&
           (bytes.substr(2, 2) == std::string_view("\x03\x04", 2) ||
            bytes.substr(2, 2) == std::string_view("\x05\x06", 2) ||
            bytes.substr(2, 2) == std::string_view("\x07\x08", 2));
}

// The suffix must be lower case, as only the name is folded: "Setup.EXE" matches ".exe", but
// nothing matches ".EXE".
bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) != suffix[i]) return false;
    }
    return true;
}

// A package that is not an archive: the form the target can start, if any.
std::optional<Package> bare_package(std::string& bytes, std::string_view target_os) {
    // `bytes` is moved from only when a form matches; on nullopt the caller still has it whole.
    if (target_os == "windows") {
        if (bytes.starts_with("MZ")) return Package{PackageForm::setup_program, std::move(bytes), "zandori-setup.exe"};
        if (bytes.starts_with(msi_magic)) {
            return Package{PackageForm::installer_package, std::move(bytes), "zandori-setup.msi"};
        }
        return std::nullopt;
    }
    // The literal is split because `E` is a hex digit and would otherwise be read as part of the
    // `\x7f` escape.
    if (bytes.starts_with("\x7f"
                          "ELF") ||
        bytes.starts_with("#!")) {
        return Package{PackageForm::setup_program, std::move(bytes), "zandori-setup"};
    }
    return std::nullopt;
}

// Whether an archive entry can be the setup program: on Windows by its name,
// as the shell starts files by their extension; on Linux by its first bytes.
std::optional<Package> entry_package(const std::string& name, std::string bytes, std::string_view target_os) {
    if (target_os == "windows") {
        if (ends_with_ignoring_case(name, ".exe"))
            return Package{PackageForm::setup_program, std::move(bytes), "zandori-setup.exe"};
        if (ends_with_ignoring_case(name, ".msi")) {
            return Package{PackageForm::installer_package, std::move(bytes), "zandori-setup.msi"};
        }
        return std::nullopt;
    }
    return bare_package(bytes, target_os);
}

Result<Package> from_archive(const std::string& bytes, std::string_view target_os) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from `bytes`, which must
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) return fail(std::string("failed to open the update archive: ") + zip_error_strerror(&error));
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open_from_source(source, ZIP_RDONLY, &error),
                                                           zip_discard);
    if (!archive) {
        // An opened archive takes over the source; after a failed open it is still ours to free.
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("failed to open the update archive: " + text);
    }
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // The buffer below is allocated from the size, so an entry that doesn't state one is
        // passed over, not reported.
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) continue;
        std::string name = stat.name ? stat.name : "";
        if (name.empty() || name.ends_with('/')) continue;
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive.get(), i, 0), zip_fclose);
        if (!file) return fail(std::string("failed to read the update archive: ") + zip_strerror(archive.get()));
        std::string content(stat.size, '\0');
        // An error returns -1 and a truncated entry fewer bytes, so one comparison catches both.
        if (zip_fread(file.get(), content.data(), content.size()) != static_cast<zip_int64_t>(content.size())) {
            return fail(std::string("failed to read the update archive: ") + zip_file_strerror(file.get()));
        }
        // The first match in archive order wins. Entries before it are unpacked in full and
        // dropped, so one that can't be read fails the whole package even if it was not the wanted
        // one.
        if (auto package = entry_package(name, std::move(content), target_os)) return std::move(*package);
    }
    return fail("binary for the current target not found in the archive");
}

}  // namespace

Result<Package> identify_package(std::string bytes, std::string_view target_os) {
    // A setup program with a zip appended still starts with "MZ" and is not opened here.
    if (is_zip(bytes)) return from_archive(bytes, target_os);
    if (auto package = bare_package(bytes, target_os)) return std::move(*package);
    return fail("invalid updater binary format");
}

}  // namespace zandori::update
