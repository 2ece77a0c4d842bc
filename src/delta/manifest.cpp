/*
 * Converts a package manifest to and from JSON. Writing trusts its input, while reading checks
 * everything the assembler later relies on: known format, unique writable paths, ranges inside the
 * package, contiguous blocks and entries that do not overlap. The text is parsed first, with
 * repeated members noted on the way, then read() walks the tree from the root to files to blocks.
 * Helpers report a problem by throwing Fault, which read_manifest catches and returns as an error,
 * so callers see either a complete Manifest or a message.
 */
#include "delta/manifest.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "zip/entry_path.hpp"

namespace zandori::delta {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Entries and blocks spell their ranges with the same two members, which zip_range reads back.
ordered range_json(const ZipRange& range) { return {{"zipOffset", range.offset}, {"zipLength", range.length}}; }

std::string_view method_name(EntryMethod method) { return method == EntryMethod::deflate ? "deflate" : "stored"; }

// Thrown inside the reader only; read_manifest turns it into its error.
struct Fault {
    std::string text;
};

// Being [[noreturn]], it lets a check stand alone: the code after it can rely on the condition, as
// member() does when it dereferences `found`.
[[noreturn]] void fault(std::string text) { throw Fault{std::move(text)}; }

// Returns a reference into the parsed tree, valid only while the root lives. `where` is the prefix
// that tells the reader of an error which part of the manifest is meant.
const json& member(const json& object, const char* name, const std::string& where) {
    if (!object.is_object()) fault(where + " is not an object");
    auto found = object.find(name);
    if (found == object.end()) fault(where + " has no \"" + name + "\"");
    return *found;
}

std::uint64_t number(const json& object, const char* name, const std::string& where) {
    const json& value = member(object, name, where);
    // The parser stores 0 and above as unsigned, negatives as signed and anything with a fraction
    // or exponent as floating point. So 7 passes, while -1 and 7.0 are refused; the second half
    // admits signed values that are not negative.
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
        fault(where + " \"" + name + "\" is not a whole number of at least 0");
    }
    return value.get<std::uint64_t>();
}

std::string text(const json& object, const char* name, const std::string& where) {
    const json& value = member(object, name, where);
    if (!value.is_string()) fault(where + " \"" + name + "\" is not a string");
    return value.get<std::string>();
}

std::string digest(const json& object, const std::string& where) {
    std::string value = text(object, "sha256", where);
    // Digests are later compared as plain strings, so just one spelling is accepted: 32 bytes at
    // two digits each, in lower case.
    bool hex = value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               });
    if (!hex) fault(where + " \"sha256\" is not 64 lower-case hexadecimal digits");
    return value;
}

ZipRange zip_range(const json& object, const std::string& where, std::uint64_t package_size) {
    ZipRange range{number(object, "zipOffset", where), number(object, "zipLength", where)};
    // Comparing with the remaining space avoids offset + length, which could wrap. In a package of
    // 1000 bytes, offset 900 allows length 100 but not 101. The first test keeps the subtraction
    // from going below zero.
    if (range.offset > package_size || range.length > package_size - range.offset) {
        fault(where + " lies outside the package");
    }
    return range;
}

// A path the launcher can write below an install folder on every platform,
// spelled one way only, so that two spellings cannot name one file.
bool safe_path(const std::string& path) {
    // A backslash separates folders on Windows, and a NUL would cut the path short in system calls
    // that take C strings.
    if (path.empty() || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('/', start);
        std::string_view part =
            std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty part stands for a leading, doubled or trailing slash, so "/a", "a//b" and "a/"
        // all fail here, as does "a/../b".
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The zip reader's own path rules apply as well, and a path it takes for a directory is
    // refused. Directories in the manifest pass through here too, so they are written without a
    // trailing slash.
    auto vetted = zip::entry_path(path);
    return vetted.has_value() && !vetted->directory;
}

// Windows and macOS fold case, so "Data.pak" and "data.pak" are one file there.
std::string folded(std::string path) {
    // Folds ASCII letters only, 'A' (65) to 'a' (97); bytes of other characters stay as they are.
    // The result is for comparing, never for writing a file.
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return path;
}

void read_blocks(const json& file_json, ManifestFile& file, std::uint64_t block_size, std::uint64_t package_size,
                 const std::string& where) {
    const json& blocks = member(file_json, "blocks", where);
    if (!blocks.is_array()) fault(where + " \"blocks\" is not a list");
    // Rounds up: with a block size of 4, a file of 10 bytes needs (10 + 3) / 4 = 3 blocks.
    std::uint64_t expected_count = (file.size + block_size - 1) / block_size;
    if (blocks.size() != expected_count) {
        fault(where + " has " + std::to_string(blocks.size()) + " blocks where its size needs " +
              std::to_string(expected_count));
    }
    std::uint64_t next_offset = 0;
    // Two cursors walk in step, one through the file and one through the zip. Each block must
    // start exactly where both stand, which rules out gaps, overlaps and reordering.
    std::uint64_t next_zip = file.data.offset;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::string block_where = where + " block " + std::to_string(i);
        ManifestBlock block;
        block.offset = number(blocks[i], "offset", block_where);
        block.length = number(blocks[i], "length", block_where);
        block.sha256 = digest(blocks[i], block_where);
        std::uint64_t weak = number(blocks[i], "weak", block_where);
        // Checked before the cast below, which would silently drop the upper bits.
        if (weak > 0xFFFFFFFF) fault(block_where + " \"weak\" is above 32 bits");
        block.weak = static_cast<std::uint32_t>(weak);
        block.zip = zip_range(blocks[i], block_where, package_size);
        // Every block is full except perhaps the last. For size 10 and block size 4, the third
        // block starts at 8 and must be min(4, 2) = 2 bytes long.
        std::uint64_t full = std::min(block_size, file.size - next_offset);
        if (block.offset != next_offset || block.length != full) {
            fault(block_where + " does not follow the one before it in the file");
        }
        if (block.zip.offset != next_zip || block.zip.length == 0) {
            fault(block_where + " does not follow the one before it in the zip");
        }
        if (file.method == EntryMethod::stored && block.zip.length != block.length) {
            fault(block_where + " is stored but its zip length differs from its length");
        }
        next_offset += block.length;
        next_zip = block.zip.end();
        file.blocks.push_back(std::move(block));
    }
    // The blocks are known to be contiguous from the start of the data, so comparing the end is
    // enough to prove that they cover it.
    if (next_zip != file.data.end()) fault(where + " blocks do not cover its entry's data");
}

ManifestFile read_file(const json& file_json, std::size_t index, std::uint64_t block_size, std::uint64_t package_size) {
    std::string where = "manifest: file " + std::to_string(index);
    ManifestFile file;
    file.path = text(file_json, "path", where);
    // The path is checked before it joins `where`, so errors after this point name the file as
    // well as its index.
    if (!safe_path(file.path)) fault(where + " has an unsafe path \"" + file.path + "\"");
    where += " (" + file.path + ")";
    file.size = number(file_json, "size", where);
    const json& executable = member(file_json, "executable", where);
    if (!executable.is_boolean()) fault(where + " \"executable\" is not true or false");
    file.executable = executable.get<bool>();
    file.sha256 = digest(file_json, where);

    std::string entry_where = where + " entry";
    const json& entry = member(file_json, "entry", where);
    file.header_offset = number(entry, "headerOffset", entry_where);
    std::string method = text(entry, "method", entry_where);
    if (method == "deflate") {
        file.method = EntryMethod::deflate;
    } else if (method == "stored") {
        file.method = EntryMethod::stored;
    } else {
        fault(entry_where + " has an unknown method \"" + method + "\"");
    }
    file.data = zip_range(entry, entry_where, package_size);
    // The local header is 30 bytes and the name; its extra field may follow.
    if (file.header_offset > file.data.offset || file.data.offset - file.header_offset < 30 + file.path.size()) {
        // With a path of 5 bytes and its header at 100, the data may start at 135 or later. The
        // order of the two offsets is tested first so that their difference cannot wrap.
        fault(entry_where + " has no room for its local header before its data");
    }
    if (file.method == EntryMethod::stored && file.data.length != file.size) {
        fault(entry_where + " is stored but its zip length differs from the file's size");
    }
    // Blocks are required above the limit and refused at or below it. The assembler depends on
    // this, since it picks its way of building a file by whether the block list is empty.
    if (file.size > large_file_size) {
        read_blocks(file_json, file, block_size, package_size, where);
    } else if (file_json.contains("blocks")) {
        fault(where + " has blocks but is not above " + std::to_string(large_file_size) + " bytes");
    }
    return file;
}

Manifest read(const json& root) {
    const std::string where = "manifest";
    // Format and version come before the other members, so a manifest of another version is
    // reported as unknown and not as lacking some member.
    if (text(root, "format", where) != manifest_format)
        fault("manifest: \"format\" is not \"" + std::string(manifest_format) + "\"");
    std::uint64_t format_version = number(root, "formatVersion", where);
    if (format_version != manifest_format_version) {
        fault("manifest: formatVersion " + std::to_string(format_version) + " is not known to this launcher");
    }
    Manifest manifest;
    manifest.slug = text(root, "slug", where);
    manifest.version = text(root, "version", where);
    manifest.block_size = number(root, "blockSize", where);
    // The size is fixed by the format, so the member confirms the constant and offers no choice.
    if (manifest.block_size != manifest_block_size) {
        fault("manifest: \"blockSize\" is not " + std::to_string(manifest_block_size));
    }
    const json& package = member(root, "package", where);
    manifest.package_size = number(package, "size", "manifest: package");
    manifest.package_sha256 = digest(package, "manifest: package");

    // Folded paths of directories and files share this set, so a directory "Data" and a file
    // "data" collide just as two files would.
    std::set<std::string> taken;
    const json& directories = member(root, "directories", where);
    if (!directories.is_array()) fault("manifest: \"directories\" is not a list");
    for (const json& directory : directories) {
        if (!directory.is_string() || !safe_path(directory.get<std::string>()))
            fault("manifest: a directory has an unsafe path");
        manifest.directories.push_back(directory.get<std::string>());
        if (!taken.insert(folded(manifest.directories.back())).second) {
            fault("manifest: \"" + manifest.directories.back() + "\" is listed twice");
        }
    }
    const json& files = member(root, "files", where);
    if (!files.is_array()) fault("manifest: \"files\" is not a list");
    for (std::size_t i = 0; i < files.size(); ++i) {
        manifest.files.push_back(read_file(files[i], i, manifest.block_size, manifest.package_size));
        if (!taken.insert(folded(manifest.files.back().path)).second) {
            fault("manifest: \"" + manifest.files.back().path + "\" is listed twice");
        }
    }
    // A file cannot also be a folder that holds another path.
    for (const std::string& path : taken) {
        // Tries each proper prefix: for "a/b/c" these are "a" and "a/b". Prefixes of folded paths
        // are folded already, so only the file's side needs folding. A parent that is not listed
        // at all is accepted.
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            std::string parent = path.substr(0, slash);
            bool parent_is_file = std::any_of(manifest.files.begin(), manifest.files.end(),
                                              [&](const ManifestFile& file) { return folded(file.path) == parent; });
            if (parent_is_file) fault("manifest: \"" + parent + "\" is both a file and a folder");
        }
    }
    // Entries' headers and data may not overlap one another.
    std::vector<const ManifestFile*> by_offset;
    // These point into `manifest.files`, which must not grow or be reordered while they are in
    // use.
    for (const ManifestFile& file : manifest.files) by_offset.push_back(&file);
    std::sort(by_offset.begin(), by_offset.end(),
              [](const ManifestFile* a, const ManifestFile* b) { return a->header_offset < b->header_offset; });
    // Once sorted, comparing neighbours is enough, because read_file has made sure that each
    // entry's data ends after its header starts. Entries may touch: data ending at 500 and a
    // header at 500 pass.
    for (std::size_t i = 1; i < by_offset.size(); ++i) {
        if (by_offset[i]->header_offset < by_offset[i - 1]->data.end()) {
            fault("manifest: the entries of \"" + by_offset[i - 1]->path + "\" and \"" + by_offset[i]->path +
                  "\" overlap");
        }
    }
    return manifest;
}

}  // namespace

// Members come out in the order written here, because ordered_json keeps insertion order; the same
// manifest therefore gives the same text. Nothing is validated on this side.
std::string manifest_json(const Manifest& manifest) {
    ordered files = ordered::array();
    for (const ManifestFile& file : manifest.files) {
        ordered entry = {{"headerOffset", file.header_offset}, {"method", method_name(file.method)}};
        // Merges the range's members into the entry itself instead of nesting them, which is where
        // zip_range looks for them.
        entry.update(range_json(file.data));
        ordered item = {{"path", file.path},
                        {"size", file.size},
                        {"executable", file.executable},
                        {"sha256", file.sha256},
                        {"entry", entry}};
        // Left out when empty, because the reader refuses even an empty "blocks" on a file that is
        // not large.
        if (!file.blocks.empty()) {
            ordered blocks = ordered::array();
            for (const ManifestBlock& block : file.blocks) {
                ordered row = {
                    {"offset", block.offset}, {"length", block.length}, {"sha256", block.sha256}, {"weak", block.weak}};
                row.update(range_json(block.zip));
                blocks.push_back(std::move(row));
            }
            item["blocks"] = std::move(blocks);
        }
        files.push_back(std::move(item));
    }
    ordered root = {{"format", manifest_format},
                    {"formatVersion", manifest_format_version},
                    {"slug", manifest.slug},
                    {"version", manifest.version},
                    {"blockSize", manifest.block_size},
                    {"package", {{"size", manifest.package_size}, {"sha256", manifest.package_sha256}}},
                    {"directories", manifest.directories},
                    {"files", std::move(files)}};
    // dump throws a json exception when a string is not valid UTF-8, and nothing here catches it.
    return root.dump(2) + "\n";
}

Result<Manifest> read_manifest(std::string_view text) {
    // A member given twice is refused: the parser would silently keep the last.
    json root;
    // One set of names per object still open, innermost last. The same name in two different
    // objects is fine, so "size" can occur in every file.
    std::vector<std::set<std::string>> keys_by_depth;
    bool duplicate = false;
    try {
        // Returning true keeps every value. A repeat is only noted and parsing goes on, so broken
        // JSON after it is still reported as invalid JSON.
        root = json::parse(text, [&](int, json::parse_event_t event, json& parsed) {
            if (event == json::parse_event_t::object_start) {
                keys_by_depth.emplace_back();
            } else if (event == json::parse_event_t::object_end) {
                keys_by_depth.pop_back();
            } else if (event == json::parse_event_t::key &&
                       !keys_by_depth.back().insert(parsed.get<std::string>()).second) {
                duplicate = true;
            }
            return true;
        });
    } catch (const json::exception&) {
        return fail("manifest: not valid JSON");
    }
    if (duplicate) return fail("manifest: a member is given twice");
    try {
        return read(root);
    } catch (const Fault& error) {
        // Fault does not derive from json::exception, so the reader's own messages need this
        // handler to keep their text.
        return fail(error.text);
    } catch (const json::exception&) {
        return fail("manifest: a number is out of range");
    }
}

}  // namespace zandori::delta
