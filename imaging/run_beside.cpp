/*
 * Keeps one process-wide atomic flag, initially true, which SideThread::Start reads before it
 * creates a thread.
 */
#include "imaging/run_beside.h"

#include <atomic>

namespace pictavo::detail {
namespace {

std::atomic<bool> sideThreadsAllowed{true};

}  // namespace

void AllowSideThreads(bool allowed) { sideThreadsAllowed.store(allowed); }

bool SideThreadsAllowed() { return sideThreadsAllowed.load(); }

}  // namespace pictavo::detail
