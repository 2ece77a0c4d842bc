#pragma once
// A folder for a program the launcher writes and then runs, where no other
// local user can read it, replace it or plant a link in its place first.
// Linux: a new folder (mode 0700, made by mkdtemp) under the user's temporary
// folder, removed with what it holds when this object goes. Windows: the
// user's temporary folder itself, which is already closed to other users.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "platform/output_file.hpp"

namespace zandori::platform {

class PrivateTempFolder {
public:
    // `prefix` starts the new folder's name where one is made.
    static Result<PrivateTempFolder> create(std::string_view prefix);

    PrivateTempFolder(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder& operator=(PrivateTempFolder&&) = delete;
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    ~PrivateTempFolder();

    const std::filesystem::path& path() const { return path_; }

    // Opens `name` in the folder for writing. In a folder of our own only a
    // new file is made, never through a link: anything already there was
    // planted. The shared temporary folder may hold a file an interrupted
    // install left, which is replaced.
    Result<OutputFile> create_file(std::string_view name, bool executable) const;

private:
    PrivateTempFolder(std::filesystem::path path, bool owned) : path_(std::move(path)), owned_(owned) {}

    std::filesystem::path path_;
    bool owned_;  // made for this object, and removed by it
};

}  // namespace zandori::platform
