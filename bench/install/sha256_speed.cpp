// SHA-256 throughput of every engine this processor runs, against libsodium's
// portable code in the same rounds: CPU time of one thread over a buffer, so
// other work on the machine disturbs it little. Prints MB/s per engine, the
// best of the rounds, and the ratio to the "portable" engine.
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "install/sha256.hpp"

namespace {

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <typename Hash>
double megabytes_per_second(const std::vector<unsigned char>& data, Hash hash) {
    const double start = thread_seconds();
    hash();
    return double(data.size()) / 1e6 / (thread_seconds() - start);
}

}  // namespace

int main() {
    const int rounds = std::getenv("ROUNDS") ? std::atoi(std::getenv("ROUNDS")) : 5;
    std::vector<unsigned char> data(std::size_t(128) << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    if (sodium_init() < 0) return 1;

    const auto& engines = zandori::install::usable_sha256_engines();
    std::vector<double> best(engines.size() + 1, 0.0);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t e = 0; e < engines.size(); ++e) {
            best[e] = std::max(best[e], megabytes_per_second(data, [&] {
                                   zandori::install::Sha256 hash(engines[e]);
                                   hash.update(data);
                                   volatile auto digest_length = hash.hex().size();
                                   (void)digest_length;
                               }));
        }
        best.back() = std::max(best.back(), megabytes_per_second(data, [&] {
                                   unsigned char digest[crypto_hash_sha256_BYTES];
                                   crypto_hash_sha256(digest, data.data(), data.size());
                               }));
    }
    std::printf("%-18s %9s %10s\n", "engine", "MB/s", "×portable");
    for (std::size_t e = 0; e <= engines.size(); ++e) {
        const char* name = e < engines.size() ? engines[e].name : "libsodium";
        std::printf("%-18s %9.1f %9.2f×\n", name, best[e], best[e] / best[0]);
    }
    std::printf("(best of %d rounds over 128 MiB, CPU time of one thread)\n", rounds);
    return 0;
}
