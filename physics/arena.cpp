/*
 * Hands out memory by moving free_ through the newest block, and links each block to the one
 * before so that release can walk back and free them all. No destructors run for objects placed
 * here.
 */
#include "physics/arena.h"

#include <cstdint>
#include <new>

namespace talvero {

namespace {

// Rounded up so that the bytes after the header keep the block's alignment: for 8 and 16, (8 + 15)
// / 16 * 16 = 16.
constexpr std::size_t headerSize = (sizeof(void*) + alignof(std::max_align_t) - 1) /
                                   alignof(std::max_align_t) * alignof(std::max_align_t);

}  // namespace

Arena::Arena(std::size_t firstBlock) : firstBlock_(firstBlock), nextBlock_(firstBlock) {}

Arena::~Arena() {
    release();
}

void* Arena::allocate(std::size_t size, std::size_t alignment) {
    const auto at = reinterpret_cast<std::uintptr_t>(free_);
    // The outer remainder turns a full step into none: with alignment 16, an address ending in 4
    // needs 12, an aligned one 0.
    std::size_t padding = (alignment - at % alignment) % alignment;
    if (free_ == nullptr || padding > left_ || size > left_ - padding) {
        // A fresh block starts aligned for any fundamental type; room for the padding that a
        // wider alignment may need.
        if (size > SIZE_MAX / 4 - alignment) throw std::bad_alloc();
        addBlock(size + alignment);
        padding = (alignment - reinterpret_cast<std::uintptr_t>(free_) % alignment) % alignment;
    }
    std::byte* const memory = free_ + padding;
    free_ = memory + size;
    left_ -= padding + size;
    return memory;
}

void Arena::addBlock(std::size_t least) {
    std::size_t size = nextBlock_;
    while (size < least)
        size *= 2;
    // If this throws, no member has changed yet and the arena stays usable.
    auto* const block = static_cast<Block*>(::operator new(headerSize + size));
    block->previous = last_;
    last_ = block;
    free_ = reinterpret_cast<std::byte*>(block) + headerSize;
    left_ = size;
    nextBlock_ = size * 2;
}

void Arena::release() {
    while (last_ != nullptr) {
        Block* const previous = last_->previous;
        ::operator delete(last_);
        last_ = previous;
    }
    free_ = nullptr;
    left_ = 0;
    nextBlock_ = firstBlock_;
}

}  // namespace talvero
