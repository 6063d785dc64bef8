// Logging throughput through the whole set-up: front end, level filter,
// de-duplication, the log file (written through per record) and the console
// copy (to a discarding stream here).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <streambuf>

#include "quorv_logger/app_logger.hpp"

namespace {

constexpr std::string_view kLogTarget = "tava::device::ddc";

class NullBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Setup {
    Setup() : console(&buffer) {
        dir = std::filesystem::temp_directory_path() /
              fmt::format("quorv_logger_bench_{}", std::random_device{}());
        quorv_logger::AppLoggerOptions options;
        options.console = &console;
        logger.emplace(quorv_logger::LevelFilter::Warn, dir, "tava-updater", options);
        logger->module("tava", quorv_logger::LevelFilter::Debug);
        if (!logger->start()) {
            throw std::runtime_error("logging set-up failed");
        }
    }
    ~Setup() {
        logger.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    NullBuffer buffer;
    std::ostream console;
    std::filesystem::path dir;
    std::optional<quorv_logger::AppLogger> logger;
};

// Every record differs: each one is written to the file and the console
// (the file rotates every 10 MiB).
void BM_DistinctRecords(benchmark::State& state) {
    Setup setup;
    uint64_t i = 0;
    for (auto _ : state) {
        LOG_DEBUG("Command: GetVcpFeature 0x{:02X} answered {}", 0xE0, i++);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DistinctRecords);

// The same record again and again: after five copies each one is dropped by
// the de-duplication.
void BM_RepeatedRecords(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        LOG_DEBUG("Command: GetVcpFeature 0x{:02X} answered {}", 0xE0, 7);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RepeatedRecords);

// Records below the filter's level: the cost of a disabled log line.
void BM_FilteredRecords(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        LOG_TRACE("Command: GetVcpFeature 0x{:02X} answered {}", 0xE0, 7);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FilteredRecords);

// Distinct records from four threads at once, all behind one lock.
void BM_DistinctRecordsThreads(benchmark::State& state) {
    static Setup* setup = nullptr;
    if (state.thread_index() == 0) {
        setup = new Setup;
    }
    uint64_t i = 0;
    for (auto _ : state) {
        LOG_DEBUG("thread {} record {}", state.thread_index(), i++);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    if (state.thread_index() == 0) {
        delete setup;
        setup = nullptr;
    }
}
BENCHMARK(BM_DistinctRecordsThreads)->Threads(4)->UseRealTime();

}  // namespace
