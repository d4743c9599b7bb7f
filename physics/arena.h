// The program heap: a monotonic arena that hands out memory from blocks it never frees one by
// one and releases as a whole.
#pragma once

#include <cstddef>

namespace talvero {

class Arena {
  public:
    // The first block holds `firstBlock` bytes; each further one twice the one before, or
    // more where a request needs it.
    explicit Arena(std::size_t firstBlock = 4096);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `size` bytes aligned to `alignment` (a power of two), valid until release(); 0 bytes
    // give a valid pointer too. Throws std::bad_alloc when no memory is left, like operator
    // new.
    void* allocate(std::size_t size, std::size_t alignment);
    // Frees every block at once; the arena can then be used again, from a first block.
    void release();

  private:
    struct Block {
        Block* previous;
    };
    void addBlock(std::size_t least);

    std::size_t firstBlock_;
    std::size_t nextBlock_;
    Block* last_ = nullptr;
    std::byte* free_ = nullptr;  // the unused rest of the last block
    std::size_t left_ = 0;
};

}  // namespace talvero
