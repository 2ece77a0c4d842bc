/*
 * Holds the portable half of making desktop shortcuts: the entry text, the file name, the search
 * for the desktop folder in user-dirs.dirs and the wrapping of a PNG as an icon file. The
 * functions work on text and bytes passed in and touch no file, so the code for each system does
 * the reading and writing around them.
 */
#include "platform/desktop_shortcut.hpp"

#include <algorithm>
#include <array>

#include "base/config.hpp"
#include "platform/autostart.hpp"

namespace zandori::platform {
namespace {

// A string value of a desktop entry: the escapes the format knows.
std::string entry_string(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The caller must make sure that four bytes exist from `at` on. Bytes 00 00 01 00 give 256.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended and overwriting the higher
    // bits.
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Writes the lowest `bytes` bytes, lowest first: 22 in four bytes is 16 00 00 00 in hexadecimal.
// Higher bits are dropped silently, so the value must fit.
void append_little_endian(std::string& out, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Windows reserves these names whatever their case and extension, so only the part before the
// first dot is compared, in upper case: "com1.beta" is tested as COM1 and refused, while "COM10"
// has five characters and passes.
bool is_reserved_windows_name(std::string_view stem) {
    auto base = stem.substr(0, stem.find('.'));
    std::string upper;
    for (char c : base) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), upper) != plain.end()) return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}

}  // namespace

std::string launch_link(std::string_view slug) { return "zandori://launch/" + std::string(slug); }

// Name, comment and icon need only the string escapes, but the two Exec arguments need quoting as
// well, hence the two different helpers. Without the escapes, a newline in a name would begin a
// new line of the entry.
std::string desktop_shortcut_entry(const ShortcutTarget& target) {
    std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + entry_string(target.name) +
                        "\nComment=" + entry_string(target.name + " through " + std::string(config::product_name)) +
                        "\nExec=" + desktop_entry_argument(target.launcher.string()) + " " +
                        desktop_entry_argument(launch_link(target.slug)) + "\n";
    if (!target.icon.empty()) entry += "Icon=" + entry_string(target.icon.string()) + "\n";
    entry += "Terminal=false\nCategories=Game;\n";
    return entry;
}

std::optional<std::filesystem::path> desktop_dir_from_user_dirs(std::string_view user_dirs,
                                                                 const std::filesystem::path& home) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
    std::optional<std::filesystem::path> found;
    while (!user_dirs.empty()) {
        auto end = user_dirs.find('\n');
        auto line = user_dirs.substr(0, end);
        // A last line without a newline leaves nothing behind, which ends the loop.
        user_dirs = end == std::string_view::npos ? std::string_view() : user_dirs.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        // A line without its closing quote is skipped and leaves an earlier setting in force.
        if (!closed) continue;
        // The last setting counts, as when the file is read by a shell.
        if (value == "$HOME") {
            found = home;
        } else if (value.starts_with("$HOME/")) {
            // Drops the six characters of "$HOME/", so "$HOME/Desktop" appends "Desktop" to the
            // home folder. With the slash kept, the right side would be absolute and replace
            // `home`.
            found = home / std::filesystem::path(value.substr(6));
        } else if (value.starts_with("/")) {
            found = std::filesystem::path(value);
        } else {
            // An unusable later setting also cancels an earlier good one.
            found.reset();
        }
    }
    return found;
}

std::string shortcut_file_stem(std::string_view name, std::string_view slug) {
    std::string stem;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // The byte is compared unsigned so that the parts of UTF-8 letters, all 0x80 or more, are
        // not mistaken for control characters.
        if (byte < 0x20 || byte == 0x7f || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) continue;
        stem += c;
    }
    auto trimmed = [](std::string& text) {
        auto blank_or_dot = [](char c) { return c == ' ' || c == '.'; };
        while (!text.empty() && blank_or_dot(text.back())) text.pop_back();
        std::size_t lead = 0;
        while (lead < text.size() && blank_or_dot(text[lead])) ++lead;
        text.erase(0, lead);
    };
    trimmed(stem);
    constexpr std::size_t longest = 80;
    if (stem.size() > longest) {
        // With 79 ASCII characters followed by a two-byte letter, byte 80 is the letter's second
        // half, so the cut moves back to 79 and the whole letter goes.
        std::size_t cut = longest;
        // Never inside a letter: back up to the start of the one the cut would split.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xc0) == 0x80) --cut;
        stem.resize(cut);
        // The cut may have left a blank or dot at the new end.
        trimmed(stem);
    }
    // Tested last, because dropping characters and trimming can produce a reserved name: "CON?"
    // has become "CON" by now.
    if (stem.empty() || is_reserved_windows_name(stem)) return std::string(slug);
    return stem;
}

std::optional<std::string> ico_holding_png(std::string_view png) {
    constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
    // The 24 bytes are the 8-byte signature, the first chunk's length and its type at 12, then
    // width at 16 and height at 20. This check makes the two reads below stay within the data.
    if (png.size() < 24 || !png.starts_with(signature) || png.substr(12, 4) != "IHDR") return std::nullopt;
    auto width = big_endian(png, 16), height = big_endian(png, 20);
    // An icon entry has one byte for each side, so 256 is the largest size it can state.
    if (width == 0 || height == 0 || width > 256 || height > 256) return std::nullopt;
    std::string ico;
    append_little_endian(ico, 0, 2);  // reserved
    append_little_endian(ico, 1, 2);  // an icon
    append_little_endian(ico, 1, 2);  // one image
    // 0 stands for 256 in the one byte each side has.
    append_little_endian(ico, width % 256, 1);
    append_little_endian(ico, height % 256, 1);
    append_little_endian(ico, 0, 1);   // no palette
    append_little_endian(ico, 0, 1);   // reserved
    append_little_endian(ico, 1, 2);   // colour planes
    append_little_endian(ico, 32, 2);  // bits per pixel
    append_little_endian(ico, static_cast<std::uint32_t>(png.size()), 4);
    // The header takes 6 bytes and the single entry 16, so the image begins at 22.
    append_little_endian(ico, 22, 4);  // the image follows the header and its one entry
    ico += png;
    return ico;
}

}  // namespace zandori::platform
