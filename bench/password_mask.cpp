// How masking an EWS answer's body grows with a body line that repeats a password overlapping itself ("aa",
// a line of "a", given in libcurl's 16 KiB pieces), and with a line of such passwords standing alone.
#include <benchmark/benchmark.h>

#include <string>

#include "components/ews/HttpCredentialMask.h"

namespace {

using Varnok::Components::Ews::HttpCredentialMask;

void Masked(benchmark::State& state, const std::string& unit) {
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0))) line += unit;
    line += "\r\n";
    constexpr std::size_t Piece = 16 * 1024;
    for (auto _ : state) {
        HttpCredentialMask mask("ews-nutzer", "aa");
        std::size_t shown = 0;
        for (std::size_t at = 0; at < line.size(); at += Piece)
            shown += mask.Body(line.substr(at, Piece)).size();
        shown += mask.EndBody().size();
        benchmark::DoNotOptimize(shown);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void RepeatingLine(benchmark::State& state) {
    Masked(state, "a");
}

void PasswordsStandingAlone(benchmark::State& state) {
    Masked(state, "aa ");
}

}  // namespace

BENCHMARK(RepeatingLine)
    ->RangeMultiplier(4)
    ->Range(256 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(PasswordsStandingAlone)
    ->RangeMultiplier(4)
    ->Range(256 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();
