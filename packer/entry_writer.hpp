#pragma once
// Writes one file into the zip and describes where its bytes went.
#include "delta/manifest.hpp"
#include "folder_listing.hpp"
#include "zip_output.hpp"

namespace zandori::packer {

// Small files are deflated as one stream. A file above
// delta::large_file_size is deflated with a full flush after every block
// of delta::manifest_block_size input bytes, so that each block's bytes
// inflate on their own. Either is stored instead when Deflate would save
// less than 1/32 of the size.
Result<delta::ManifestFile> write_entry(ZipOutput& zip, const ListedFile& file);

}  // namespace zandori::packer
