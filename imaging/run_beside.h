// The one place the core starts threads (the window's worker is the front end's own). A
// call that can use a second core gives part of its work to a side thread for the length of
// the call and waits for it before it returns; where no thread can be had (the WebAssembly
// build has none, a loaded machine may refuse one) the same work runs in sequence on the
// caller's thread, with the same result. No exception leaves here: the work itself must not
// throw (failures are Status values), and a thread that cannot start is no failure.
#pragma once

#include <exception>
#include <thread>
#include <utility>

namespace pictavo {

namespace detail {
// For tests: with false, no thread starts and all work runs in sequence, as where none
// can be had. Applies to calls that start after it.
void AllowSideThreads(bool allowed);
bool SideThreadsAllowed();
}  // namespace detail

// A side thread for a call whose side work starts part way through (or whose sequential
// form is not simply the side work run afterwards): Start, then Join before what the work
// uses goes away. The destructor joins too.
class SideThread {
 public:
  SideThread() = default;
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;
  ~SideThread() { Join(); }

  // Starts work() on a thread of its own (the callable is moved there). False, with nothing
  // run, when no thread can be had: the caller then does the work in sequence. One at a
  // time: a running thread is joined first.
  template <typename Work>
  bool Start(Work work) noexcept {
    Join();
    if (!detail::SideThreadsAllowed()) return false;
    try {
      thread_ = std::thread(std::move(work));
    } catch (const std::exception&) {  // std::system_error: no thread; std::bad_alloc
      return false;
    }
    return true;
  }

  // Waits for the started work to end; returns at once when none runs.
  void Join() noexcept {
    if (thread_.joinable()) thread_.join();
  }

  bool running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

// Runs side(true) on a side thread while main(true) runs on this one and returns when both
// are done. Where no thread can be had it runs side(false) and then main(false) here, one
// after the other: work that waits for the other half must not wait when told false.
template <typename Side, typename Main>
void RunBeside(Side&& side, Main&& main) noexcept {
  SideThread thread;
  if (thread.Start([&side] { side(true); })) {
    main(true);
    thread.Join();
    return;
  }
  side(false);
  main(false);
}

}  // namespace pictavo
