// A growable array that leaves new elements uninitialised: every element is
// written before it is read, and zeroing hundreds of megabytes a pass would
// cost as much as the sample conversion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

template <class T>
struct RawBuffer {
    std::unique_ptr<T[]> data;
    std::size_t size = 0, capacity = 0;

    void resize(std::size_t n) {
        if (n > capacity) {
            std::unique_ptr<T[]> bigger(new T[n]);
            std::copy(data.get(), data.get() + size, bigger.get());
            data = std::move(bigger);
            capacity = n;
        }
        size = n;
    }
    T* begin() const { return data.get(); }
    T* end() const { return data.get() + size; }
};
