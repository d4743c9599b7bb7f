// Cells of a square lattice by their integer coordinates, in an open-addressing hash table, so
// that circles far from the rest cost nothing and no spread of circles makes cells larger. The
// grid of anchors keeps all its cells here, the grid of present centres those off its flat
// array.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace talvero::fast {

// Cell coordinates within +-2^29, packed into one key. The offset takes each into [0, 2^31),
// so that no key equals the empty marker.
constexpr std::uint64_t emptyCellKey = ~std::uint64_t{0};
inline std::uint64_t cellKey(std::int32_t x, std::int32_t y) {
    constexpr std::int64_t offset = std::int64_t{1} << 30;
    return (static_cast<std::uint64_t>(x + offset) << 32) | static_cast<std::uint64_t>(y + offset);
}

// A Value per cell, made (value-initialised) on first use. Linear probing from a
// multiplicative hash; the table doubles when half full and keeps every cell with its value.
// References stay valid until the next findOrAdd.
template <class Value>
class CellHash {
  public:
    CellHash() { clear(16); }

    // Drops every cell; room for `least` slots (a power of two, at least 16) before growing.
    void clear(std::size_t least) {
        // An empty table of the room asked for has nothing to drop: a grid whose points all
        // lie on its flat array clears its table at every build.
        if (used_ == 0 && slots_.size() >= least && slots_.size() < 2 * least) return;
        std::size_t capacity = 16;
        shift_ = 60;
        while (capacity < least) {
            capacity *= 2;
            --shift_;
        }
        slots_.assign(capacity, Slot{});
        used_ = 0;
    }

    // Cell (x, y), or nullptr where none was made.
    const Value* find(std::int32_t x, std::int32_t y) const {
        const std::uint64_t key = cellKey(x, y);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = home(key);; slot = (slot + 1) & mask) {
            if (slots_[slot].key == key) return &slots_[slot].value;
            if (slots_[slot].key == emptyCellKey) return nullptr;
        }
    }
    Value* find(std::int32_t x, std::int32_t y) {
        return const_cast<Value*>(std::as_const(*this).find(x, y));
    }

    Value& findOrAdd(std::int32_t x, std::int32_t y) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        return slots_[place(cellKey(x, y))].value;
    }

    // How many cells have been made since the last clear.
    std::size_t size() const { return used_; }
    std::size_t capacity() const { return slots_.size(); }

  private:
    struct Slot {
        std::uint64_t key = emptyCellKey;
        Value value{};
    };

    // A key's first slot in a table of 2^(64 - shift) slots. Four cells side by side in x
    // hash as one block to four slots in a row, so that the cells around a circle, looked up
    // row by row, lie in a few lines of the table rather than each in its own.
    std::size_t home(std::uint64_t key) const {
        const std::uint64_t block = ((key >> 34) << 32) | (key & 0xffffffffu);
        const auto lane = static_cast<std::size_t>((key >> 32) & 3u);
        return (static_cast<std::size_t>((block * 0x9e3779b97f4a7c15u) >> (shift_ + 2)) << 2) |
               lane;
    }

    // The slot of `key`, taken for it where it is new.
    std::size_t place(std::uint64_t key) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = home(key);
        while (slots_[slot].key != emptyCellKey && slots_[slot].key != key)
            slot = (slot + 1) & mask;
        if (slots_[slot].key == emptyCellKey) {
            slots_[slot].key = key;
            ++used_;
        }
        return slot;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        --shift_;
        used_ = 0;
        for (Slot& s : old) {
            if (s.key != emptyCellKey) slots_[place(s.key)].value = std::move(s.value);
        }
    }

    std::vector<Slot> slots_;
    int shift_ = 60;
    std::size_t used_ = 0;
};

}  // namespace talvero::fast
