#pragma once
// The few pieces of HTTP/1.1 both sides of the sample need.
#include <chrono>
#include <optional>
#include <string>

namespace sample {

struct Request {
    std::string method;
    std::string target;
    std::string body;
};

// Reads one request (head and Content-Length body) from a connected socket;
// nothing when it is malformed, too large or too slow.
std::optional<Request> read_request(int fd);

// Reads an answer's status code; 0 when there is none.
int read_status(int fd);

bool write_all(int fd, const std::string& data);

void set_timeouts(int fd, std::chrono::milliseconds timeout);

std::string json_string(const std::string& text);

}  // namespace sample
