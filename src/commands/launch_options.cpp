/*
 * Splits a program's launch options and keeps them in one JSON object, keyed by slug.
 * store_launch_options checks the text by splitting it, then rewrites the whole file with that one
 * entry changed. The raw text is what is stored, so code that reads it through
 * stored_launch_options has to split it again. The file is read anew on each call.
 */
#include "commands/launch_options.hpp"

#include <fstream>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/folders.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {
namespace {

namespace fs = std::filesystem;

// A carriage return is not among the blanks, so text with Windows line ends is refused as holding
// a control character.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool is_control(unsigned char c) { return (c < 0x20 && !is_blank(static_cast<char>(c))) || c == 0x7f; }

// Well-formed UTF-8 only: Windows turns the arguments into UTF-16, where a
// broken sequence would become a different argument than the one shown.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A byte that
        // cannot lead, such as 0x80, gives 0 and is refused.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask strips the length bits. For C3 A9 it leaves 3, and the loop makes (3 << 6) |
        // 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Refuses codes written longer than needed, indexed by length: C0 AF decodes to 0x2F,
        // below the 0x80 that two bytes must reach. Surrogates and codes above 0x10ffff go too.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

Result<fs::path> options_path() {
    auto dir = app_data_dir();
    if (!dir) return Error{dir.error()};
    return *dir / "launch-options.json";
}

nlohmann::json load_all() {
    auto path = options_path();
    if (!path) return nlohmann::json::object();
    std::ifstream in(*path, std::ios::binary);
    // With exceptions turned off, a missing or broken file yields a discarded value, which is no
    // object, so the caller gets an empty one.
    auto parsed = nlohmann::json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

Result<std::vector<std::string>> split_launch_options(std::string_view text) {
    if (text.size() > launch_options_limit) {
        return fail("launch options: longer than " + std::to_string(launch_options_limit) + " bytes");
    }
    if (!is_utf8(text)) return fail("launch options: not UTF-8 text");
    std::vector<std::string> args;
    // Without a value, no argument has begun; with an empty one, a pair of quotes has begun it.
    // That is how a "" b gives three arguments.
    std::optional<std::string> current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (is_control(static_cast<unsigned char>(c))) return fail("launch options: control characters are not allowed");
        if (is_blank(c)) {
            if (current) args.push_back(std::move(*current));
            current.reset();
            continue;
        }
        if (!current) current.emplace();
        if (c == '\'' || c == '"') {
            const char quote = c;
            // The loop shares i with the outer one and stops on the closing quote, which the outer
            // ++i then skips. The argument stays open, so --dir="a b"c becomes the single argument
            // --dir=a bc.
            for (++i;; ++i) {
                if (i >= text.size()) return fail("launch options: a quote is not closed");
                char inner = text[i];
                if (is_control(static_cast<unsigned char>(inner))) {
                    return fail("launch options: control characters are not allowed");
                }
                if (inner == quote) break;
                // Taking the escaped character here moves i past it, so an escaped quote never
                // reaches the closing test above.
                if (quote == '"' && inner == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                    inner = text[++i];
                }
                *current += inner;
            }
        } else if (c == '\\' && i + 1 < text.size() &&
                   (is_blank(text[i + 1]) || text[i + 1] == '\'' || text[i + 1] == '"' || text[i + 1] == '\\')) {
            *current += text[++i];
        } else {
            *current += c;
        }
    }
    // The last argument has no blank after it to end it.
    if (current) args.push_back(std::move(*current));
    return args;
}

std::string stored_launch_options(std::string_view slug) {
    auto all = load_all();
    auto entry = all.find(std::string(slug));
    // An entry that is not a string reads as no options.
    return entry != all.end() && entry->is_string() ? entry->get<std::string>() : std::string();
}

Result<std::vector<std::string>> store_launch_options(std::string_view slug, std::string_view text) {
    // Splitting comes before any file access, so refused text leaves the stored options as they
    // were.
    auto args = split_launch_options(text);
    if (!args) return args;
    auto path = options_path();
    if (!path) return Error{path.error()};
    auto all = load_all();
    // Tests the arguments, not the text: blanks alone remove the entry, while "" is one empty
    // argument and is kept.
    if (args->empty()) {
        all.erase(std::string(slug));
    } else {
        all[std::string(slug)] = std::string(text);
    }
    std::error_code ec;
    // The error code keeps this from throwing. It is not read; the result of the write below
    // decides.
    fs::create_directories(path->parent_path(), ec);
    if (auto written = registry::write_atomically(*path, all.dump(2) + "\n"); !written) {
        return fail("could not keep the launch options: " + written.error());
    }
    return args;
}

}  // namespace zandori::commands
