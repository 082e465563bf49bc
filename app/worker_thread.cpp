/*
 * Runs one body at a time on a thread, with a future beside it because std::thread itself cannot
 * be polled or waited for with a limit.
 */
#include "app/worker_thread.h"

#include <system_error>
#include <utility>

namespace pictavo::app {

bool WorkerThread::Start(std::function<void()> body) {
  // Blocks until an earlier body has returned; assigning over a joinable thread would end the
  // program.
  Join();
  std::promise<void> done;
  std::shared_future<void> finished = done.get_future().share();
  try {
    thread_ = std::thread([body = std::move(body), done = std::move(done)]() mutable {
      body();
      done.set_value();
    });
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  finished_ = std::move(finished);
  return true;
}

bool WorkerThread::IsRunning() const {
  // Tested first, since waiting on the empty future is undefined.
  if (!thread_.joinable()) return false;
  return finished_.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
}

bool WorkerThread::WaitFor(std::chrono::milliseconds limit) const {
  if (!thread_.joinable()) return true;
  return finished_.wait_for(limit) == std::future_status::ready;
}

void WorkerThread::Join() {
  if (thread_.joinable()) thread_.join();
  finished_ = {};
}

}  // namespace pictavo::app
