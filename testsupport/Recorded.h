#pragma once
// What a test's hook records (the library's sleeps, message boxes, busy notifications) where the
// hook may be called from any thread: the library's workers sleep, notify and ask as the main
// thread does, and two of them may do so at once. Reads like the std::vector it replaces, each
// call under the one lock, reads by value. Any thread may call any member.

#include <cstddef>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

namespace testsupport {

template <typename T> class Recorded
{
public:
    void push_back(T value)
    {
        std::lock_guard lock(lock_);
        values_.push_back(std::move(value));
    }
    std::vector<T> values() const
    {
        std::lock_guard lock(lock_);
        return values_;
    }
    std::size_t size() const
    {
        std::lock_guard lock(lock_);
        return values_.size();
    }
    bool empty() const { return size() == 0; }
    void clear()
    {
        std::lock_guard lock(lock_);
        values_.clear();
    }
    T operator[](std::size_t index) const
    {
        std::lock_guard lock(lock_);
        return values_.at(index);
    }
    T front() const { return (*this)[0]; }
    T back() const
    {
        std::lock_guard lock(lock_);
        return values_.at(values_.size() - 1);
    }

    friend bool operator==(const Recorded &recorded, const std::vector<T> &values)
    {
        return recorded.values() == values;
    }
    friend void PrintTo(const Recorded &recorded, std::ostream *out)
    {
        *out << ::testing::PrintToString(recorded.values());
    }

private:
    mutable std::mutex lock_; // guards values_
    std::vector<T> values_;
};

} // namespace testsupport
