/*
 * Builds a version in the staging folder by following the plan file by file. A file is taken whole
 * from the installed version, decoded from a single zip entry, or put together block by block from
 * disk and fetched bytes. Each block is hashed before it is written, and a last pass hashes every
 * manifest file in staging. The first error ends the work and leaves staging as it is.
 */
#include "delta/assemble.hpp"

#include <fstream>
#include <system_error>

#include "delta/block_decode.hpp"
#include "install/file_sha256.hpp"
#include "install/sha256.hpp"

namespace zandori::delta {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms any_exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// One of the three execute bits is enough to count as executable.
bool is_executable(const fs::path& path) { return (fs::status(path).permissions() & any_exec) != fs::perms::none; }

Result<void> set_executable(const fs::path& path, bool executable) {
    std::error_code error;
    // Adding or removing only the execute bits leaves the others alone: 0644 becomes 0755 when
    // set, and 0755 becomes 0644 when cleared.
    fs::permissions(path, any_exec, executable ? fs::perm_options::add : fs::perm_options::remove, error);
    if (error) return fail("cannot set the mode of \"" + path.string() + "\": " + error.message());
    return {};
}

Result<std::vector<unsigned char>> read_range(const fs::path& path, std::uint64_t offset, std::uint64_t length) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(length);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    // This one test covers every step above. A stream that failed to open stays failed through the
    // seek and read, and a file that ends before offset + length sets the fail bit.
    if (!in || static_cast<std::uint64_t>(in.gcount()) != length) return fail("cannot read \"" + path.string() + "\"");
    return bytes;
}

Result<void> write_all(std::ofstream& out, std::span<const unsigned char> bytes, const fs::path& path) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return fail("cannot write \"" + path.string() + "\"");
    return {};
}

Result<void> take_whole(const ManifestFile& file, const fs::path& source, const fs::path& target, Assembled& done) {
    std::error_code error;
    // A hard link shares its mode with the installed file, so setting the bit on the link would
    // change the installed version too. Linking is therefore tried only when the bit already
    // matches.
    if (is_executable(source) == file.executable) {
        fs::create_hard_link(source, target, error);
        if (!error) {
            ++done.linked_files;
            return {};
        }
    }
    // Also reached when linking failed; copy_file clears `error` on success, so the link's failure
    // does not carry over.
    fs::copy_file(source, target, error);
    if (error) return fail("cannot copy \"" + source.string() + "\": " + error.message());
    done.copied_bytes += file.size;
    return set_executable(target, file.executable);
}

Result<void> build_from_blocks(const ManifestFile& file, const FilePlan& file_plan, const fs::path& install_dir,
                               const fs::path& target, const FetchedBytes& fetched, Assembled& done) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    // Blocks are appended in order without seeking, which relies on read_manifest having made them
    // contiguous from offset 0. `file_plan.blocks` must run parallel to `file.blocks`, since one
    // index serves both.
    for (std::size_t b = 0; b < file.blocks.size(); ++b) {
        const ManifestBlock& block = file.blocks[b];
        const BlockSource& source = file_plan.blocks[b];
        std::vector<unsigned char> bytes;
        if (source.disk_path) {
            auto read = read_range(install_dir / fs::path(*source.disk_path), source.disk_offset, block.length);
            if (!read) return Error{read.error()};
            // The installed file may have changed since the plan was made.
            if (install::sha256_hex(*read) != block.sha256) {
                return fail("\"" + file.path + "\": a block taken from disk changed since the plan was made");
            }
            done.copied_bytes += block.length;
            bytes = std::move(*read);
        } else {
            auto packed = fetched(block.zip);
            if (!packed) return Error{packed.error()};
            // decode_block checks the length and hash itself, so this branch, like the disk one,
            // yields only verified bytes.
            auto decoded = decode_block(file.method, *packed, block.length, block.sha256);
            if (!decoded)
                return fail("\"" + file.path + "\" at " + std::to_string(block.offset) + ": " + decoded.error());
            bytes = std::move(*decoded);
        }
        if (auto written = write_all(out, bytes, target); !written) return written;
    }
    // Buffered bytes may reach the disk only at close, so a full disk can first show here and the
    // stream is tested once more.
    out.close();
    if (!out) return fail("cannot write \"" + target.string() + "\"");
    return set_executable(target, file.executable);
}

Result<void> build_from_entry(const ManifestFile& file, const fs::path& target, const FetchedBytes& fetched) {
    auto packed = fetched(file.data);
    if (!packed) return Error{packed.error()};
    // The whole entry is decoded in memory and verified before the target is created, so a bad
    // entry leaves no file behind.
    auto decoded = decode_block(file.method, *packed, file.size, file.sha256);
    if (!decoded) return fail("\"" + file.path + "\": " + decoded.error());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (auto written = write_all(out, *decoded, target); !written) return written;
    out.close();
    if (!out) return fail("cannot write \"" + target.string() + "\"");
    return set_executable(target, file.executable);
}

}  // namespace

Result<Assembled> assemble(const Manifest& next, const Plan& plan, const fs::path& install_dir, const fs::path& staging,
                           const FetchedBytes& fetched) {
    Assembled done;
    std::error_code error;
    // Listed directories are made on their own so that empty ones exist too. Parents of files are
    // made again below, because the manifest need not list them.
    for (const std::string& directory : next.directories) {
        fs::create_directories(staging / fs::path(directory), error);
        if (error) return fail("cannot make \"" + directory + "\": " + error.message());
    }
    for (const FilePlan& file_plan : plan.files) {
        // `file_plan.file` is an index into `next.files`, so the plan must have been made for this
        // very manifest.
        const ManifestFile& file = next.files[file_plan.file];
        fs::path target = staging / fs::path(file.path);
        fs::create_directories(target.parent_path(), error);
        if (error) return fail("cannot make the folder of \"" + file.path + "\": " + error.message());
        Result<void> built =
            file_plan.copy_from
                ? take_whole(file, install_dir / fs::path(*file_plan.copy_from), target, done)
                : (file.blocks.empty() ? build_from_entry(file, target, fetched)
                                       : build_from_blocks(file, file_plan, install_dir, target, fetched, done));
        if (!built) return Error{built.error()};
    }
    // Whatever its way here, every file must be the one published.
    for (const ManifestFile& file : next.files) {
        // This pass walks the manifest's files, not the plan's, so a file the plan left out does
        // not go unnoticed.
        fs::path target = staging / fs::path(file.path);
        auto digest = install::file_sha256(target);
        if (!digest) return Error{digest.error()};
        if (fs::file_size(target) != file.size || *digest != file.sha256) {
            return fail("\"" + file.path + "\" is not the file the manifest names");
        }
    }
    return done;
}

}  // namespace zandori::delta
