// Code-page conversion runs on every record, INI line and log line the system writes.
#include <benchmark/benchmark.h>

#include "common/codepage.h"

static void BM_Utf8ToCp1250(benchmark::State& state) {
    std::string text;
    while (text.size() < 4096) text += "Příliš žluťoučký kůň úpěl ďábelské ódy. ";
    for (auto _ : state) benchmark::DoNotOptimize(common::Utf8ToCp1250(text));
    // Throughput counts input bytes, so the two benchmarks report different byte totals for the
    // same sentence.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToCp1250);

static void BM_Cp1250ToUtf8(benchmark::State& state) {
    std::string text;
    while (text.size() < 4096) text += common::Utf8ToCp1250("Příliš žluťoučký kůň úpěl ďábelské ódy. ");
    for (auto _ : state) benchmark::DoNotOptimize(common::Cp1250ToUtf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Cp1250ToUtf8);
