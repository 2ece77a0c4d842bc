#pragma once
// Zip method 8 (deflate), decoded with zlib piece by piece as the raw bytes
// are read, so the entry is checked only once (by the archive's own CRC).
#include <memory>

#include "zip/sink.hpp"

struct z_stream_s;

namespace zandori::zip {

class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    Result<void> feed(Bytes compressed, const Sink& sink);
    // Fails when the deflate stream has not reached its end.
    Result<void> finish() const;

private:
    std::unique_ptr<z_stream_s> stream_;
    bool ended_ = false;
};

}  // namespace zandori::zip
