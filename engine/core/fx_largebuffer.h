// Large working buffers (page bitmaps, decoded images) ask the kernel to back them with huge
// pages where it supports that: filling a buffer of many megabytes then takes a handful of page
// faults instead of one per 4 KB page, which is most of the cost of a first touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Marks [data, data + size) for huge pages when it is at least 2 MB; otherwise does nothing.
// The advice changes neither the contents nor the size of the buffer.
void FX_AdviseLargeBuffer(void* data, size_t size);

// Zeroed memory of `size` bytes (null when there is none), for a buffer that is written whole.
// Blocks of a quarter megabyte or more are mapped on their own with their pages made present
// at once; from 2 MB on they start on a huge-page boundary and carry the advice, so every
// whole huge page of them can be backed by one. Smaller ones come from calloc. Give it back
// with FX_FreeZeroed and the same size.
void* FX_AllocZeroed(size_t size);
void FX_FreeZeroed(void* data, size_t size);

// Reserves room for n elements and gives the advice for the whole reserved block.
template <class T>
void FX_ReserveLarge(std::vector<T>& buffer, size_t n) {
    buffer.reserve(n);
    FX_AdviseLargeBuffer(buffer.data(), buffer.capacity() * sizeof(T));
}
