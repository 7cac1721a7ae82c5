#pragma once
// A thread that is joined when it goes out of scope. A failing check returns from the
// test function early; a plain std::thread still joinable at that point would end the
// whole process (std::terminate) instead of reporting the failure.

#include <thread>
#include <utility>

class JoiningThread {
public:
    template <typename Function>
    explicit JoiningThread(Function &&function) : m_thread(std::forward<Function>(function)) {}
    ~JoiningThread() { join(); }
    JoiningThread(const JoiningThread &) = delete;
    JoiningThread &operator=(const JoiningThread &) = delete;

    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
