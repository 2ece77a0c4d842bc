#pragma once
// The request body as Beast reads it: a string like http::string_body, but
// one that never trusts the declared length for its allocation. A sender
// may claim a length of many petabytes and send three bytes; reserving the
// claim up front would throw on the server thread and take the relay down.
// Included only by the server's translation unit.
#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <string>

namespace webhook_relay {

struct RequestBody {
    using value_type = std::string;

    static std::uint64_t size(const value_type& body) { return body.size(); }

    class reader {
    public:
        template <bool IsRequest, class Fields>
        reader(boost::beast::http::header<IsRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
            constexpr std::uint64_t reserve_limit = 64 * 1024;
            if (length) body_.reserve(static_cast<std::size_t>(std::min(*length, reserve_limit)));
            ec = {};
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
            const std::size_t count = boost::beast::buffer_bytes(buffers);
            const std::size_t offset = body_.size();
            try {
                body_.resize(offset + count);
            } catch (const std::exception&) {
                // Out of memory for a body with no size limit: the request
                // fails like any other broken read.
                ec = boost::beast::http::error::buffer_overflow;
                return 0;
            }
            ec = {};
            return boost::asio::buffer_copy(boost::asio::buffer(body_.data() + offset, count), buffers);
        }

        void finish(boost::beast::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};

}  // namespace webhook_relay
