#pragma once
// Fixtures made at test time by independent writers: Python's zipfile and 7-Zip.
#include <filesystem>
#include <string>

#include "test_files.hpp"

namespace fixtures {

using test_files::read_file;
using test_files::write_file;

// A zip holding `content` as `name`, written by Python's zipfile with
// compression `python_method` (ZIP_STORED, ZIP_DEFLATED, ZIP_BZIP2, ZIP_LZMA).
std::string python_zip(const std::filesystem::path& work, const std::string& name, const std::string& content,
                       const std::string& python_method, bool force_zip64);

// A deflated zip written by libarchive (through `cmake -E tar`), as streaming
// writers do: the local headers leave the CRC and compressed size to a data
// descriptor after each entry.
std::string libarchive_zip(const std::filesystem::path& work, const std::string& name, const std::string& content);

// A zip holding `content` as `name`, Deflate64-compressed by 7-Zip.
std::string deflate64_zip(const std::filesystem::path& work, const std::string& name, const std::string& content);

// Mixed bytes: random stretches repeated more than 32 KiB apart (only
// Deflate64's longer distances can reach back to them) and text.
std::string sample_content();

}  // namespace fixtures
