// Lookups from many threads at once: hits, logged misses and silent misses, the model-string and
// count functions, while another thread registers and drops "Operation Log". Run under
// ThreadSanitizer, this shows the tables need no lock and a miss's log path is safe.

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {
namespace {

// Eight workers repeat lookups with known answers while a ninth thread makes the operation logger
// appear and vanish under them. Workers only count mismatches in an atomic, and the test compares
// that count with 0 once all threads are joined. The stop flag is set after the workers have
// finished, so the churn lasts as long as the lookups do.
TEST(RegisterLookupThreads, ConcurrentHitsAndMisses) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};

    std::thread loggerChurn([&] {
        while (!stop.load()) {
            auto logger = std::make_shared<spdlog::logger>(
                QorZELT_SDK::kOperationLog, std::make_shared<spdlog::sinks::null_sink_mt>());
            // spdlog throws when a name is registered twice, so each round must drop the logger
            // before the next one registers it, and no other thread may register it meanwhile.
            spdlog::register_logger(logger);
            std::this_thread::yield();
            spdlog::drop(QorZELT_SDK::kOperationLog);
        }
    });

    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            const RegisterManager older{0, 0x11111};
            const RegisterManager newer{1, 0x11111};
            const RegisterManager vrd{0, 0x3001243};
            for (int i = 0; i < kRounds; ++i) {
                if (older.getAddress("METADATA_600DPI_RTC_START") != 8589u) ++wrong;
                if (newer.getAddress("DARK_CORRECT_STATUS_2") != 0x1040074u) ++wrong;
                if (vrd.getAddress("METADATA_1800DPI_WIDTH") != 24768u) ++wrong;
                if (vrd.getAddress("NO_SUCH_KEY") != 0u) ++wrong;  // silent miss
                // The remainder staggers the workers: worker 3 takes this branch in rounds 3, 19,
                // 35 and so on, 1250 times in all.
                if (i % 16 == t % 16) {
                    if (older.getAddress("DARK_CORRECT_STATUS_2") != 0u) ++wrong;  // logged miss
                    // Starting at 0 proves that the 36 expected for code -1 was written by the
                    // call.
                    std::int32_t sensors = 0;
                    manager_get_sensor_num(-1, sensors);
                    if (sensors != 36) ++wrong;
                    DeviceTypeCode code = 0;
                    manager_get_device_type_from_str(code, "QOR-ZELT-000-10GM-AA");
                    if (code != -1) ++wrong;
                }
                if (i % 64 == 0) {
                    std::string full;
                    manager_from_str_to_str("CIS-960-10GM-BA", full);
                    if (full != "QOR-ZELT-960-10GM-BA") ++wrong;
                    if (manager_get_ethernet_ports(0x51112) != 4) ++wrong;
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    stop.store(true);
    loggerChurn.join();
    spdlog::drop(QorZELT_SDK::kOperationLog);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qorzelt::test
