/*
 * One ownership flag decides both whether the destructor deletes the folder and whether
 * create_file may replace an existing file.
 */
#include "platform/private_temp_folder.hpp"

#include <system_error>
#include <utility>

namespace zandori::platform {

// Clearing the source's flag keeps its destructor from deleting the folder this object now owns.
PrivateTempFolder::PrivateTempFolder(PrivateTempFolder&& other) noexcept
    : path_(std::move(other.path_)), owned_(std::exchange(other.owned_, false)) {}

PrivateTempFolder::~PrivateTempFolder() {
    if (!owned_) return;
    std::error_code ignored;
    // Passing an error_code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

Result<OutputFile> PrivateTempFolder::create_file(std::string_view name, bool executable) const {
    return OutputFile::create(path_ / name, executable,
                              owned_ ? OutputFile::Existing::refuse : OutputFile::Existing::replace);
}

}  // namespace zandori::platform
