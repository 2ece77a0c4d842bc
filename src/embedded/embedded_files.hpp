#pragma once
// The interface's files, compiled in brotli-compressed and decompressed only
// when the web view asks for one.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zandori::embedded {

struct File {
    std::string_view path;        // relative to the start page's folder, e.g. "index.html"
    std::string_view compressed;  // brotli stream
};

// The generated table (embedded_table.cpp, a build output).
std::span<const File> files();

const File* find(std::span<const File> table, std::string_view path);

std::optional<std::string> decompress(const File& file);

// The Content-Type the web view is told for a path, by its extension.
std::string_view mime_type(std::string_view path);

}  // namespace zandori::embedded
