#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/arena.h"

namespace talvero {
namespace {

struct Request {
    std::size_t size, alignment;
};

// Every request is aligned and keeps what was written to it while the others are served,
// across block boundaries and for requests larger than a whole block.
void expectDistinctAndAligned(Arena& arena, const std::vector<Request>& requests) {
    std::vector<unsigned char*> memory;
    for (std::size_t k = 0; k < requests.size(); ++k) {
        const Request& r = requests[k];
        auto* p = static_cast<unsigned char*>(arena.allocate(r.size, r.alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % r.alignment, 0u) << "request " << k;
        std::memset(p, static_cast<int>(k & 0xff), r.size);
        memory.push_back(p);
    }
    for (std::size_t k = 0; k < requests.size(); ++k) {
        for (std::size_t b = 0; b < requests[k].size; ++b) {
            ASSERT_EQ(memory[k][b], static_cast<unsigned char>(k & 0xff))
                << "request " << k << " byte " << b;
        }
    }
}

TEST(Arena, ServesDistinctAlignedMemoryAcrossBlocks) {
    std::vector<Request> requests;
    for (std::size_t k = 0; k < 300; ++k) {
        const std::size_t alignments[] = {1, 4, 8, 16, 64, 256};
        requests.push_back({1 + (k * 37) % 200, alignments[k % 6]});
    }
    requests.push_back({100000, 8});  // larger than any block so far
    requests.push_back({0, 8});
    requests.push_back({24, 4096});
    Arena arena(64);
    expectDistinctAndAligned(arena, requests);
}

TEST(Arena, IsUsableAgainAfterRelease) {
    Arena arena(128);
    const std::vector<Request> requests = {{56, 8}, {56, 8}, {1000, 16}, {3, 1}};
    expectDistinctAndAligned(arena, requests);
    arena.release();
    expectDistinctAndAligned(arena, requests);
    arena.release();
    arena.release();  // releasing an empty arena is harmless
}

}  // namespace
}  // namespace talvero
