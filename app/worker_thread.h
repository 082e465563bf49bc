// The one worker thread of the window: started with a body, tested without waiting,
// waited for with a time-out, joined. Only the window's thread touches this object.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace pictavo::app {

class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { Join(); }

  // Starts `body` on a new thread. False when the system could not start one; the slot
  // then stays empty.
  bool Start(std::function<void()> body);

  // A thread has been started and not yet joined.
  bool IsSet() const { return thread_.joinable(); }
  // Test without waiting: true while the body has not returned.
  bool IsRunning() const;
  // Waits at most `limit` for the body to return; true when it has.
  bool WaitFor(std::chrono::milliseconds limit) const;
  // Waits for the thread to end and empties the slot. Joining also orders everything the
  // body wrote before whatever the caller reads next.
  void Join();

 private:
  std::thread thread_;
  std::shared_future<void> finished_;
};

}  // namespace pictavo::app
