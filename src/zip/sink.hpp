#pragma once
#include <functional>
#include <span>

#include "base/result.hpp"

namespace zandori::zip {

using Bytes = std::span<const unsigned char>;

// Receives an entry's decoded bytes piece by piece, in order.
using Sink = std::function<Result<void>(Bytes)>;

}  // namespace zandori::zip
