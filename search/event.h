// A small event, auto-reset or manual-reset, on a mutex and condition
// variable: the engine thread waits for work on one and tells the window it
// is idle with another.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane {

class Event {
public:
    explicit Event(bool manualReset, bool initiallySet = false) : manual_(manualReset), set_(initiallySet) {}

    void set() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            set_ = true;
        }
        if (manual_)
            changed_.notify_all();
        else
            changed_.notify_one();
    }

    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = false;
    }

    // Waits until the event is set; an auto-reset event is cleared again by
    // the waiter it releases.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
        if (!manual_) set_ = false;
    }

    // As wait, giving up after the time-out; returns whether it was set.
    bool waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return set_; })) return false;
        if (!manual_) set_ = false;
        return true;
    }

    bool isSet() {
        std::lock_guard<std::mutex> lock(mutex_);
        return set_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool manual_;
    bool set_;
};

}  // namespace corvane
