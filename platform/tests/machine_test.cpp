/*
 * Tests the simulated machine's parts. A ScopedMachine becomes Machine::current() for its scope
 * and restores the previous one when it ends. Displays are handed out as copies and snapshots,
 * while edits change the live entry only while it exists. HandleTable tracks live handles and bad
 * closes by kind. Known folders live under the machine's own root, which is deleted with the
 * machine. Random sources give the same bytes for the same seed. The last error is kept per
 * thread.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/sim/machine.hpp"
#include "platform/win_types.hpp"

namespace {

using platform::sim::KnownFolder;

TEST(SimMachine, ScopedMachineInstallsAndRestores) {
    // The current machine before the scope, whatever it is, must be current again after it.
    auto before = platform::sim::Machine::current();
    {
        platform::sim::ScopedMachine m;
        EXPECT_EQ(platform::sim::Machine::current(), m.get());
        auto h = m->displays().add_monitor({});
        EXPECT_TRUE(m->displays().monitor(h));
        // Removing the same monitor twice fails the second time.
        EXPECT_TRUE(m->displays().remove_monitor(h));
        EXPECT_FALSE(m->displays().monitor(h));
        EXPECT_FALSE(m->displays().remove_monitor(h));
    }
    EXPECT_EQ(platform::sim::Machine::current(), before);
}

// What a reader of the displays gets is a copy: a later edit or removal
// does not reach it, and a display that is gone can no longer be edited.
TEST(SimMachine, DisplaysAreReadAsCopiesAndChangedInPlace) {
    platform::sim::ScopedMachine m;
    auto& displays = m->displays();
    platform::sim::MonitorSetup setup;
    // One null physical entry gives the monitor one endpoint, which is counted below.
    setup.physical = {nullptr};
    auto h = displays.add_monitor(setup);
    auto copy = displays.monitor(h);
    auto snapshot = displays.snapshot();
    ASSERT_TRUE(copy);
    ASSERT_NE(snapshot.monitor(h), nullptr);

    EXPECT_TRUE(displays.edit_monitor(h, [](auto& s) { s.refresh_hz = 75; }));
    EXPECT_EQ(displays.monitor(h)->refresh_hz, 75u);
    // copy and snapshot keep the default 60 Hz after the live entry is edited to 75.
    EXPECT_EQ(copy->refresh_hz, 60u);
    EXPECT_EQ(snapshot.monitor(h)->refresh_hz, 60u);
    EXPECT_EQ(displays.endpoints(h)->size(), 1u);

    ASSERT_TRUE(displays.remove_monitor(h));
    // Editing a removed display returns false without running the callback.
    EXPECT_FALSE(displays.edit_monitor(h, [](auto&) { ADD_FAILURE() << "edited a gone display"; }));
    EXPECT_FALSE(displays.endpoints(h));
    // A removed display's instance id is empty in the live list, but the earlier snapshot still
    // answers for it.
    EXPECT_EQ(displays.instance_id(h), "");
    EXPECT_NE(snapshot.monitor(h), nullptr);
    EXPECT_EQ(snapshot.instance_id(h), "DISPLAY\\GSM5B08\\" + copy->instance_suffix);
}

TEST(SimMachine, HandleTableTracksLiveAndBadCloses) {
    platform::sim::HandleTable t;
    // Handles are opened under a kind, and get or close with another kind fails. The repeated
    // close and the wrong-kind close make the two bad closes counted for "physical_monitor".
    auto a = t.open("physical_monitor", std::make_shared<int>(1));
    auto b = t.open("hkey", nullptr);
    EXPECT_EQ(t.live("physical_monitor"), 1u);
    EXPECT_EQ(t.get(a, "hkey"), nullptr);  // wrong kind
    EXPECT_NE(t.get(a, "physical_monitor"), nullptr);
    EXPECT_TRUE(t.close(a, "physical_monitor"));
    EXPECT_FALSE(t.close(a, "physical_monitor"));  // twice
    EXPECT_FALSE(t.close(b, "physical_monitor"));  // wrong kind
    EXPECT_EQ(t.bad_closes("physical_monitor"), 2u);
    EXPECT_EQ(t.live("hkey"), 1u);
}

TEST(SimMachine, KnownFoldersLiveUnderItsOwnRootAndCanBeRefused) {
    std::filesystem::path root;
    {
        platform::sim::ScopedMachine m;
        root = m->folders().root();
        auto local = m->folders().known_folder(KnownFolder::LocalAppData);
        ASSERT_TRUE(local);
        EXPECT_TRUE(std::filesystem::is_directory(*local));
        // rfind at position 0 returning 0 means the folder path begins with the root.
        EXPECT_EQ(local->string().rfind(root.string(), 0), 0u);
        m->folders().set_known_folder(KnownFolder::RoamingAppData, std::nullopt);
        EXPECT_FALSE(m->folders().known_folder(KnownFolder::RoamingAppData));
    }
    // The machine's root no longer exists once its scope ends.
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(SimMachine, RandomSourceIsDeterministicPerSeed) {
    platform::sim::ScopedMachine a, b;
    a->random().seed(42);
    b->random().seed(42);
    std::array<uint8_t, 16> x{}, y{};
    a->random().bytes(x);
    b->random().bytes(y);
    EXPECT_EQ(x, y);
}

TEST(SimMachine, AnUnseededRandomSourceIsTheSystemsOwn) {
    // Two fresh machines, like two installations: their bytes differ, and a
    // machine seeded afterwards gives its seed's bytes.
    platform::sim::ScopedMachine a, b, seeded;
    std::array<uint8_t, 32> x{}, y{}, z{};
    a->random().bytes(x);
    b->random().bytes(y);
    EXPECT_NE(x, y);
    seeded->random().seed(42);
    seeded->random().bytes(z);
    platform::sim::ScopedMachine reference;
    reference->random().seed(42);
    reference->random().bytes(x);
    EXPECT_EQ(x, z);
}

TEST(LastError, IsPerThread) {
    platform::SetLastError(platform::kErrorInvalidHandle);
    // A new thread starts with success, unaffected by the main thread's error, and the main thread
    // keeps its own value.
    std::thread t([] { EXPECT_EQ(platform::GetLastError(), platform::kErrorSuccess); });
    t.join();
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
}

}  // namespace
