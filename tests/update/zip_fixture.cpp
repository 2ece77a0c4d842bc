/*
 * Builds a zip archive in memory with libzip and returns its bytes. The archive is written into a
 * buffer source, which is read back once closing has completed it.
 */
#include "zip_fixture.hpp"

#include <zip.h>

#include <stdexcept>

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // libzip writes nothing for an archive without entries; an empty archive
    // is its end-of-central-directory record alone.
    if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's reference to the buffer; this extra one keeps it readable
    // until zip_source_free.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip fixture: open failed");
    for (const auto& [name, content] : entries) {
        // libzip does not copy the content, so entries must stay unchanged until zip_close has
        // read it.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip fixture: add failed");
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip fixture: close failed");
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    std::string bytes(static_cast<std::size_t>(zip_source_tell(buffer)), '\0');
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}
