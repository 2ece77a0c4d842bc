// Stands in for a program's uninstaller that takes its time: notes each run
// in the folder named by ZANDORI_TEST_GATE, then waits until the test puts a
// file named "release" there.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

int main() {
    const char* gate = std::getenv("ZANDORI_TEST_GATE");
    if (!gate) return 2;
    const std::filesystem::path dir(gate);
    std::ofstream(dir / "runs", std::ios::app) << "run\n";
    // A test that never releases it must not leave it behind for good.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(dir / "release")) {
        if (std::chrono::steady_clock::now() > give_up) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
