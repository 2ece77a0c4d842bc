/*
 * Finds an embedded file by exact path, unpacks its brotli stream into memory and picks a content
 * type from the path's ending. The functions share no state.
 */
#include "embedded/embedded_files.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace zandori::embedded {

// The result points into the table's own storage; null means no entry has this path.
const File* find(std::span<const File> table, std::string_view path) {
    for (const auto& file : table) {
        if (file.path == path) return &file;
    }
    return nullptr;
}

std::optional<std::string> decompress(const File& file) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(file.compressed.data());
    std::size_t available_in = file.compressed.size();
    // This starting value only lets the loop begin.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::array<std::uint8_t, 64 * 1024> chunk;
    // The whole stream is offered at once, so a request for more input means it is cut short. That
    // ends the loop like a decoding error does, and the caller gets nullopt instead of partial
    // output.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        // available_out now counts the unused part of the chunk.
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::string_view mime_type(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
    };
    // Matching is case-sensitive. Order doesn't matter, since a path ending in ".json" does not
    // end in ".js".
    for (auto [extension, type] : types) {
        if (path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

}  // namespace zandori::embedded
