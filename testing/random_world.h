// Random worlds for comparing the fast step with the all-pairs walk: 1 to 3000 circles of
// ordinary, tiny, huge and non-finite radii, in piles, lines, grids and exact touches, near the
// origin or around 2^23; walls of every slope and length, grazing and crossing; fixed circles
// and bodies of other kinds; changes to the world between steps; and the fast step's walk and
// drift limits. A world is plain data made from a stream of choices, so that it can be printed,
// built twice alike, and made again from its seed (or from a fuzzer's bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "physics/body.h"
#include "physics/fast_step.h"

namespace talvero {

// Where a random world's choices come from. Every choice is made from next()'s raw bits by
// integer arithmetic alone, so that every platform makes the same world from the same seed.
class Choices {
  public:
    virtual ~Choices() = default;
    virtual std::uint64_t next() = 0;

    // In [0, count), count >= 1.
    std::uint32_t below(std::uint32_t count) { return static_cast<std::uint32_t>(next() % count); }
    // In [low, high].
    std::int32_t in(std::int32_t low, std::int32_t high) {
        const auto span = static_cast<std::uint64_t>(std::int64_t{high} - low) + 1;
        return static_cast<std::int32_t>(low + static_cast<std::int64_t>(next() % span));
    }
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    template <class T, std::size_t N>
    const T& pick(const T (&options)[N]) {
        return options[below(N)];
    }
};

// Choices from a seed (splitmix64): seeds next to each other give unrelated worlds.
class SeededChoices : public Choices {
  public:
    explicit SeededChoices(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() override;

  private:
    std::uint64_t state_;
};

// Choices from a fuzzer's bytes, eight at a time; zeros once they run out.
class ByteChoices : public Choices {
  public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t next() override;

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A change made to the world between two steps, to both worlds alike.
struct WorldEvent {
    enum Kind {
        Params,       // worldParams = params
        Motion,       // moving body `index`: x, y, vx, vy from body
        Radius,       // moving body `index`: radius and mass from body
        MoveFixed,    // fixed body `index` becomes body
        AddBody,      // body created into its list
        Walk,         // the fast step takes `walk`
        DriftLimits,  // the fast step's drift limits become smallest, largest
    };
    Kind kind;
    int afterStep;  // made once this many steps have been taken
    std::int32_t index = 0;
    Body body{};
    WorldParams params{};
    CandidateWalk walk = CandidateWalk::Automatic;
    float smallest = defaultSmallestDrift, largest = defaultLargestDrift;
};

struct RandomWorld {
    std::string recipe;  // how it was made, in words
    WorldParams params{};
    std::vector<Body> bodies;        // in creation order, each into the list its movable names
    std::vector<WorldEvent> events;  // by afterStep
    CandidateWalk walk = CandidateWalk::Automatic;
    float smallestDrift = defaultSmallestDrift, largestDrift = defaultLargestDrift;
    int steps = 1;
};

// A world of at most `maxCircles` moving circles, with as many steps as keep the work of the
// all-pairs walk over the whole run near `work` pair tests.
RandomWorld makeRandomWorld(Choices& choices, int maxCircles = 3000, double work = 2.0e8);

// Creates the world's bodies in the global lists, which must exist and be empty, and sets the
// parameters. The fast step's walk and drift limits are left to the caller.
void buildRandomWorld(const RandomWorld& world);
// Makes a change to the global world; Walk and DriftLimits are left to the caller.
void applyWorldEvent(const WorldEvent& event);

// The world as text, bodies with their exact bits: at most `maxBodies` of them.
std::string describe(const RandomWorld& world, std::size_t maxBodies);

}  // namespace talvero
