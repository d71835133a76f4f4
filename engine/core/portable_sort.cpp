// qsort for the vendored navigation code (third_party/recastnavigation_portable.h): a stable sort, whose
// result is the same with every C library, unlike qsort's order of equal items.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <vector>

extern "C" void brick_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
    if (count < 2 || size == 0) return;
    auto* bytes = static_cast<unsigned char*>(base);
    // 1. Sort the items' positions, equal items keeping their order. 2. Lay the items out in that order.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return compare(bytes + a * size, bytes + b * size) < 0; });
    std::vector<unsigned char> sorted(count * size);
    for (size_t i = 0; i < count; ++i) std::memcpy(sorted.data() + i * size, bytes + order[i] * size, size);
    std::memcpy(bytes, sorted.data(), sorted.size());
}
