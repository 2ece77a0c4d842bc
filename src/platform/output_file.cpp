/*
 * Keeps the living SyncWatch objects of a thread as a stack, so that a successful sync tells its
 * path to the innermost one alone.
 */
#include "platform/output_file.hpp"

namespace zandori::platform {

namespace {
thread_local SyncWatch* innermost_watch = nullptr;
}

SyncWatch::SyncWatch(Heard heard) : heard_(std::move(heard)), outer_(innermost_watch) { innermost_watch = this; }

SyncWatch::~SyncWatch() { innermost_watch = outer_; }

Result<void> OutputFile::sync() {
    auto synced = flush_to_disk();
    if (synced && innermost_watch) innermost_watch->heard_(path_);
    return synced;
}

}  // namespace zandori::platform
