#include "zip/extract.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/output_file.hpp"
#include "platform/platform.hpp"
#include "zip/entry_path.hpp"

namespace zandori::zip {
namespace {

namespace fs = std::filesystem;

// Files are written by this many readers at once: decoding and writing are
// the bulk of an install, and one reader serves one thread.
constexpr unsigned max_writers = 4;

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
    if (ec) return fail(platform::os_error_text(ec));
    return {};
}

Result<void> write_entry(const Archive& archive, std::size_t index, const fs::path& target) {
    auto file = platform::OutputFile::create(target, archive.entries()[index].executable);
    if (!file) return Error{file.error()};
    if (auto read = archive.read(index, [&](Bytes piece) { return file->write(piece); }); !read) return read;
    return file->close();
}

Error entry_failed(const Entry& entry, const std::string& cause) {
    return fail("entry " + quoted(entry.name) + ": " + cause);
}

// Writes the jobs with several readers; the first failure stops the rest.
Result<void> write_files(const Archive& archive, const fs::path& dir, const std::vector<std::size_t>& jobs) {
    std::vector<Archive> readers;
    unsigned wanted = std::clamp(std::thread::hardware_concurrency(), 1u, max_writers);
    while (readers.size() + 1 < wanted && readers.size() + 1 < jobs.size()) {
        auto reader = archive.reopen();
        if (!reader) break;
        readers.push_back(std::move(*reader));
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::optional<std::string> failure;
    auto work = [&](const Archive& reader) {
        while (!stop) {
            std::size_t job = next++;
            if (job >= jobs.size()) return;
            const Entry& entry = archive.entries()[jobs[job]];
            auto written = write_entry(reader, jobs[job], dir / entry_path(entry.name)->relative);
            if (!written) {
                std::lock_guard guard(lock);
                if (!failure) failure = entry_failed(entry, written.error()).text;
                stop = true;
            }
        }
    };
    std::vector<std::thread> threads;
    for (const Archive& reader : readers) {
        try {
            threads.emplace_back(work, std::cref(reader));
        } catch (const std::system_error&) {
            break;  // fewer writers; the shared queue still gets every job done
        }
    }
    work(archive);
    for (auto& thread : threads) thread.join();
    if (failure) return fail(*failure);
    return {};
}

}  // namespace

Result<void> extract_all(const Archive& archive, const fs::path& dir) {
    const auto& entries = archive.entries();
    for (const Entry& entry : entries) {
        if (auto ok = vet(entry); !ok) return ok;
    }
    // Folders first, so the writers only create files. Of entries with the
    // same name the last one wins, as if each replaced the one before. Only
    // entry numbers are kept: a target path per entry would cost a package of
    // thousands of files megabytes (every path holds its components).
    std::vector<std::size_t> jobs;
    {
        std::map<std::string, std::size_t> last_of_name;
        fs::path made_last;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto path = *entry_path(entries[i].name);
            fs::path folder = path.directory ? path.relative : path.relative.parent_path();
            // Entries come folder by folder: one call per run of them is enough.
            if (folder != made_last || i == 0) {
                auto made = make_dirs(dir / folder);
                if (!made) return entry_failed(entries[i], made.error());
                made_last = std::move(folder);
            }
            if (!path.directory) last_of_name[path.relative.generic_string()] = i;
        }
        jobs.reserve(last_of_name.size());
        for (const auto& [name, index] : last_of_name) jobs.push_back(index);
    }
    std::sort(jobs.begin(), jobs.end());
    return write_files(archive, dir, jobs);
}

}  // namespace zandori::zip
