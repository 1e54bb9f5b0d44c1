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

    // Keeps the elements; grows the capacity at least twofold, so that a
    // buffer filled piece by piece is copied a few times, not once a piece.
    void resize(std::size_t n) {
        if (n > capacity) reserve(std::max(n, 2 * capacity));
        size = n;
    }
    void reserve(std::size_t n) {
        if (n <= capacity) return;
        std::unique_ptr<T[]> bigger(new T[n]);
        std::copy(data.get(), data.get() + size, bigger.get());
        data = std::move(bigger);
        capacity = n;
    }
    T* begin() const { return data.get(); }
    T* end() const { return data.get() + size; }
};
