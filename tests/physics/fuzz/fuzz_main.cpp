// The differential fuzzer: random worlds (testing/random_world.h) stepped by the fast step and
// by the all-pairs walk, compared after every step.
//
//   talvero-fuzz [--cases N] [--first-seed S] [--max-circles M] [--work W] [--keep-going]
//       the fixed cases, then N random worlds (100 unless given) with the seeds S, S + 1, ...
//       (S is 1 unless given), of at most M circles (3000), each run for about W pair tests
//       of the all-pairs walk (3e7). Stops at the first case that fails unless --keep-going;
//       the exit code is 1 when any failed. --verbose prints a line for each case: what the
//       fast step did, and a hash of the final state, to compare builds and platforms by.
//   talvero-fuzz --seed S [--max-circles M] [--work W] [--print]
//       the one world of seed S; --print shows it whole instead of running it.
//
// A failing case prints its seed, the step and the field at which the walks first differ, the
// world, and the command that runs it again. The run ends with what it covered: the steps of
// each walk, the levelled steps, the steps with loose circles.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/physics/fuzz/differential.h"
#include "tests/physics/fuzz/fixed_cases.h"

namespace talvero {
namespace {

struct Options {
    std::uint64_t cases = 100;
    std::uint64_t firstSeed = 1;
    bool oneSeed = false;
    bool print = false;
    bool keepGoing = false;
    bool verbose = false;
    int maxCircles = 3000;
    double work = 3.0e7;
};

struct Totals {
    std::uint64_t cases = 0, failed = 0, steps = 0, nanSignCases = 0;
    FastStepCounts counts;
    std::uint64_t presentCases = 0, levelledCases = 0, looseCases = 0;

    void add(const CaseReport& r) {
        ++cases;
        steps += static_cast<std::uint64_t>(r.steps);
        failed += r.same ? 0 : 1;
        nanSignCases += r.nanSignSteps > 0 ? 1 : 0;
        counts.steps += r.counts.steps;
        counts.presentCellSteps += r.counts.presentCellSteps;
        counts.levelledSteps += r.counts.levelledSteps;
        counts.looseSteps += r.counts.looseSteps;
        counts.builds += r.counts.builds;
        presentCases += r.counts.presentCellSteps > 0 ? 1 : 0;
        levelledCases += r.counts.levelledSteps > 0 ? 1 : 0;
        looseCases += r.counts.looseSteps > 0 ? 1 : 0;
    }
};

void reportFailure(const std::string& what, const RandomWorld& world, const CaseReport& report,
                   const std::string& again) {
    std::printf("FAIL %s: %s\n%s", what.c_str(), report.difference.c_str(),
                describe(world, 40).c_str());
    if (!again.empty()) std::printf("again: %s\n", again.c_str());
    std::fflush(stdout);
}

bool parse(int argc, char** argv, Options& o) {
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        const bool hasValue = k + 1 < argc;
        const auto number = [&] { return std::strtoull(argv[++k], nullptr, 10); };
        if (arg == "--cases" && hasValue) {
            o.cases = number();
        } else if (arg == "--first-seed" && hasValue) {
            o.firstSeed = number();
        } else if (arg == "--seed" && hasValue) {
            o.firstSeed = number();
            o.oneSeed = true;
        } else if (arg == "--max-circles" && hasValue) {
            o.maxCircles = static_cast<int>(number());
        } else if (arg == "--work" && hasValue) {
            o.work = std::strtod(argv[++k], nullptr);
        } else if (arg == "--print") {
            o.print = true;
        } else if (arg == "--keep-going") {
            o.keepGoing = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else {
            std::fprintf(stderr,
                         "usage: talvero-fuzz [--cases N] [--first-seed S] [--max-circles M] "
                         "[--work W] [--keep-going] [--verbose]\n"
                         "       talvero-fuzz --seed S [--max-circles M] [--work W] [--print]\n");
            return false;
        }
    }
    return true;
}

int run(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return 2;
    const std::string limits =
        " --max-circles " + std::to_string(o.maxCircles) + " --work " + std::to_string(o.work);
    if (o.oneSeed && o.print) {
        SeededChoices choices(o.firstSeed);
        std::printf("%s", describe(makeRandomWorld(choices, o.maxCircles, o.work), ~0u).c_str());
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    Totals totals;
    if (!o.oneSeed) {
        for (const FixedCase& fixed : fixedCases()) {
            const CaseReport report = compareWalks(fixed.world);
            totals.add(report);
            if (!report.same) {
                reportFailure("fixed case '" + fixed.name + "'", fixed.world, report, "");
                if (!o.keepGoing) return 1;
            }
        }
    }
    const std::uint64_t count = o.oneSeed ? 1 : o.cases;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t seed = o.firstSeed + k;
        SeededChoices choices(seed);
        const RandomWorld world = makeRandomWorld(choices, o.maxCircles, o.work);
        const CaseReport report = compareWalks(world);
        totals.add(report);
        if (o.verbose) {
            const FastStepCounts& c = report.counts;
            std::printf(
                "seed %llu: %d steps, %llu present-cell, %llu levelled, %llu loose, %llu "
                "builds, hash %016llx\n",
                static_cast<unsigned long long>(seed), report.steps,
                static_cast<unsigned long long>(c.presentCellSteps),
                static_cast<unsigned long long>(c.levelledSteps),
                static_cast<unsigned long long>(c.looseSteps),
                static_cast<unsigned long long>(c.builds),
                static_cast<unsigned long long>(report.finalHash));
        }
        if (!report.same) {
            reportFailure("seed " + std::to_string(seed), world, report,
                          std::string(argv[0]) + " --seed " + std::to_string(seed) + limits);
            if (!o.keepGoing) break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const FastStepCounts& c = totals.counts;
    std::printf(
        "%llu cases (%llu failed), %llu steps in %.1f s: %.0f cases and %.0f steps a minute\n"
        "  steps: %llu anchored, of which %llu levelled; %llu present-cell; %llu with loose "
        "circles; %llu list builds\n"
        "  cases that took the present-cell walk %llu, levels %llu, loose circles %llu; NaN "
        "results of different signs in %llu\n",
        static_cast<unsigned long long>(totals.cases),
        static_cast<unsigned long long>(totals.failed),
        static_cast<unsigned long long>(totals.steps), seconds,
        static_cast<double>(totals.cases) * 60.0 / seconds,
        static_cast<double>(totals.steps) * 60.0 / seconds,
        static_cast<unsigned long long>(c.steps - c.presentCellSteps),
        static_cast<unsigned long long>(c.levelledSteps),
        static_cast<unsigned long long>(c.presentCellSteps),
        static_cast<unsigned long long>(c.looseSteps), static_cast<unsigned long long>(c.builds),
        static_cast<unsigned long long>(totals.presentCases),
        static_cast<unsigned long long>(totals.levelledCases),
        static_cast<unsigned long long>(totals.looseCases),
        static_cast<unsigned long long>(totals.nanSignCases));
    return totals.failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace talvero

int main(int argc, char** argv) {
    return talvero::run(argc, argv);
}
