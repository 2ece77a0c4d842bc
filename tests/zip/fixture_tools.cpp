/*
 * Builds test archives by running outside programs through the shell and returns the finished
 * files as byte strings. Each maker writes its content below the work folder, removes the archive
 * of an earlier call, runs its command and reads the result back. The file names in the work
 * folder are fixed, so two calls of one maker must not overlap there. Paths and entry names are
 * placed between single quotes in the command and must not contain one.
 */
#include "fixture_tools.hpp"

#include <cstdlib>
#include <stdexcept>

namespace fixtures {
namespace fs = std::filesystem;

namespace {
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("fixture command failed: " + command);
}
}  // namespace

std::string python_zip(const fs::path& work, const std::string& name, const std::string& content,
                       const std::string& python_method, bool force_zip64) {
    fs::path source = work / "python-source", archive = work / "python.zip";
    write_file(source, content);
    fs::remove(archive);
    run("/usr/bin/python3 -c 'import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile." +
        python_method +
        ") as z:\n"
        "    with z.open(sys.argv[3], \"w\", force_zip64=" +
        (force_zip64 ? "True" : "False") +
        ") as f:\n"
        "        f.write(open(sys.argv[2], \"rb\").read())\n' '" +
        archive.string() + "' '" + source.string() + "' '" + name + "'");
    return read_file(archive);
}

std::string libarchive_zip(const fs::path& work, const std::string& name, const std::string& content) {
    fs::path folder = work / "libarchive-source", archive = work / "libarchive.zip";
    fs::remove_all(folder);
    write_file(folder / name, content);
    fs::remove(archive);
    // The command runs inside the source folder so that the entry is stored under its relative
    // name.
    run("cd '" + folder.string() + "' && cmake -E tar cf '" + archive.string() + "' --format=zip '" + name + "'");
    return read_file(archive);
}

std::string deflate64_zip(const fs::path& work, const std::string& name, const std::string& content) {
    fs::path folder = work / "7z-source", archive = work / "deflate64.zip";
    fs::remove_all(folder);
    write_file(folder / name, content);
    // 7-Zip's "a" command adds to an archive that already exists, so an old one has to go first.
    fs::remove(archive);
    run("cd '" + folder.string() + "' && 7zz a -bso0 -bsp0 -tzip -mm=Deflate64 -mx=9 '" + archive.string() + "' '" +
        name + "'");
    return read_file(archive);
}

std::string sample_content() {
    std::string random;
    std::uint32_t state = 12345;
    for (int i = 0; i < 40000; ++i) {
        state = state * 1664525u + 1013904223u;
        random.push_back(static_cast<char>(state >> 24));
    }
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
    // The text is 11,090 bytes long, so the random block returns after 51,090 bytes and then after
    // 40,500. Both distances are beyond Deflate's 32,768 and within Deflate64's 65,536.
    return random + text + random + text.substr(0, 500) + random;
}

}  // namespace fixtures
