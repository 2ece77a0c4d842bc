/*
 * Turns a folder into a zip and a manifest that describes it, both under names built from the slug
 * and version. pack checks those names, has pack_into write two ".part" files, then renames them
 * or removes them on failure. Inside pack_into the order is forced: the zip must be finished
 * before it can be hashed, its hash goes into the manifest, and the manifest's own hash is taken
 * last. catalogue_fields then formats the result for the maker.
 */
#include "pack.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "entry_writer.hpp"
#include "install/file_sha256.hpp"
#include "install/sha256.hpp"

namespace zandori::packer {
namespace {

namespace fs = std::filesystem;

// Slugs and versions name files and URLs: keep them to what needs no escaping.
bool plain_name(const std::string& text) {
    // Slashes are not in the allowed set and a leading dot is refused, so neither "../x" nor ".."
    // passes. A version such as "1.0.2+beta" does.
    if (text.empty() || text.front() == '.' || text.front() == '-') return false;
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_' || c == '+';
        if (!allowed) return false;
    }
    return true;
}

Result<void> write_text(const fs::path& path, const std::string& text) {
    // Binary mode keeps newlines untranslated, so the file's bytes match the hash pack_into takes
    // from the string.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may show only now; the check has to follow it.
    out.close();
    if (!out) return fail("cannot write \"" + path.string() + "\"");
    return {};
}

// Files are written under a temporary name and renamed once whole, so that
// a failed run never leaves a package that looks finished.
Result<Packed> pack_into(const PackRequest& request, const fs::path& zip_part, const fs::path& manifest_part) {
    auto listing = list_folder(request.folder);
    if (!listing) return Error{listing.error()};
    if (listing->files.empty()) return fail("\"" + request.folder.string() + "\" has no files to pack");

    delta::Manifest manifest;
    manifest.slug = request.slug;
    manifest.version = request.version;
    manifest.directories = listing->directories;
    auto zip = ZipOutput::create(zip_part);
    if (!zip) return Error{zip.error()};
    for (const ListedFile& file : listing->files) {
        // Entries are written in listing order, so the manifest lists files in the order they lie
        // in the zip.
        auto entry = write_entry(*zip, file);
        if (!entry) return Error{entry.error()};
        manifest.files.push_back(std::move(*entry));
    }
    for (const std::string& directory : listing->directories) {
        if (auto added = zip->add_directory(directory); !added) return Error{added.error()};
    }
    // finish writes the zip's directory and closes the file; a hash taken earlier would cover an
    // incomplete package.
    auto size = zip->finish();
    if (!size) return Error{size.error()};
    auto zip_sha256 = install::file_sha256(zip_part);
    if (!zip_sha256) return Error{zip_sha256.error()};
    manifest.package_size = *size;
    manifest.package_sha256 = *zip_sha256;

    std::string manifest_text = delta::manifest_json(manifest);
    // What the launcher would refuse is never published.
    if (auto checked = delta::read_manifest(manifest_text); !checked) return Error{checked.error()};
    if (auto written = write_text(manifest_part, manifest_text); !written) return Error{written.error()};

    // The two paths stay empty here; pack fills them in after the renames.
    Packed packed;
    packed.zip_size = *size;
    packed.zip_sha256 = *zip_sha256;
    packed.manifest_sha256 = install::sha256_hex(std::span<const unsigned char>(
        reinterpret_cast<const unsigned char*>(manifest_text.data()), manifest_text.size()));
    return packed;
}

}  // namespace

Result<Packed> pack(const PackRequest& request) {
    if (!plain_name(request.slug)) return fail("the slug may hold only letters, digits and . - _ +");
    if (!plain_name(request.version)) return fail("the version may hold only letters, digits and . - _ +");
    std::error_code error;
    fs::create_directories(request.out, error);
    if (error) return fail("cannot make \"" + request.out.string() + "\": " + error.message());

    // Slug "demo" and version "1.2" give "demo-1.2.zip", written first as "demo-1.2.zip.part" in
    // the same folder, so the rename does not have to move data between disks.
    std::string stem = request.slug + "-" + request.version;
    fs::path zip = request.out / (stem + ".zip");
    fs::path manifest = request.out / (stem + ".manifest.json");
    fs::path zip_part = request.out / (stem + ".zip.part");
    fs::path manifest_part = request.out / (stem + ".manifest.json.part");
    auto packed = pack_into(request, zip_part, manifest_part);
    if (packed) {
        // The manifest gets its final name only after the zip has its own.
        fs::rename(zip_part, zip, error);
        if (!error) fs::rename(manifest_part, manifest, error);
        if (error) packed = fail("cannot name the package: " + error.message());
    }
    if (!packed) {
        // `packed` already holds the message, so `error` can be reused. Removing a part that was
        // never written is not an error.
        fs::remove(zip_part, error);
        fs::remove(manifest_part, error);
        return packed;
    }
    packed->zip = zip;
    packed->manifest = manifest;
    return packed;
}

std::string catalogue_fields(const Packed& packed) {
    const std::string host = "https://<where the package is served>/";
    // ordered_json keeps the fields in the order written here, where the plain json type would
    // sort them by key.
    nlohmann::ordered_json fields = {{"url", host + packed.zip.filename().string()},
                                     {"sha256", packed.zip_sha256},
                                     {"manifestUrl", host + packed.manifest.filename().string()},
                                     {"manifestSha256", packed.manifest_sha256}};
    return fields.dump(2) + "\n";
}

}  // namespace zandori::packer
