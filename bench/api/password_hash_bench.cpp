// Raw argon2id rate at the backend's default cost, to set beside the sign-in figures.
#include <array>
#include <string>

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

constexpr unsigned long long owasp_opslimit = 2;
// In bytes, the unit libsodium takes: 19 * 1024 * 1024 = 19922944. The labels below spell out both
// costs by hand, so a change here needs the same change there.
constexpr std::size_t owasp_memlimit = 19 * 1024 * 1024;

void argon2id_hash(benchmark::State& state) {
    // sodium_init returns 1 when the library is already up, so both benchmarks can call it and a
    // negative value alone means failure.
    if (sodium_init() < 0) state.SkipWithError("libsodium cannot start");
    const std::string password = "correct horse battery staple";
    std::array<char, crypto_pwhash_STRBYTES> out{};
    for (auto _ : state) {
        // A new salt is drawn on each call, so no two iterations hash the same input.
        if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), owasp_opslimit, owasp_memlimit,
                                  crypto_pwhash_ALG_ARGON2ID13) != 0) {
            state.SkipWithError("out of memory");
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("m=19MiB t=2 p=1");
}

void argon2id_verify(benchmark::State& state) {
    if (sodium_init() < 0) state.SkipWithError("libsodium cannot start");
    const std::string password = "correct horse battery staple";
    std::array<char, crypto_pwhash_STRBYTES> hash{};
    // Hashed once before the loop, so the timing covers verification alone. The string carries its
    // own salt and costs, which is how the two limits reach crypto_pwhash_str_verify.
    if (crypto_pwhash_str_alg(hash.data(), password.data(), password.size(), owasp_opslimit, owasp_memlimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        state.SkipWithError("out of memory");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypto_pwhash_str_verify(hash.data(), password.data(), password.size()));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("m=19MiB t=2 p=1");
}

} // namespace

BENCHMARK(argon2id_hash)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(argon2id_verify)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// One verify per core at once: the ceiling of sign-ins per second on this machine; and on as many
// threads as the backend's workers (run_api_bench.sh sets the two side by side on the same cores).
BENCHMARK(argon2id_verify)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ThreadPerCpu()->UseRealTime();
// No time of their own: run_api_bench.sh runs them as long as its sign-in runs (--benchmark_min_time).
BENCHMARK(argon2id_verify)->Unit(benchmark::kMillisecond)->Threads(4)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
