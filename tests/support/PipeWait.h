#pragma once
// Runs a call that must not wait on a named pipe, with a bound: when the
// call has not returned within the time, a writer opens the pipe, which
// lets a reader waiting at its opening go (and sees end of file at once),
// so a call that waits fails the test instead of hanging it.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

// True when call returned within the time without a writer's help; its
// result goes to *result.
template <typename Call, typename Result>
bool PipeWait_ReturnsAlone(const std::filesystem::path& pipe, std::chrono::milliseconds bound, Call call,
                           Result* result) {
    std::packaged_task<Result()> task(call);
    std::future<Result> done = task.get_future();
    std::thread worker(std::move(task));
    const bool alone = done.wait_for(bound) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    worker.join();
    *result = done.get();
    return alone;
}
