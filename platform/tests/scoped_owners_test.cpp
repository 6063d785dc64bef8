// The owners of handles, COM references, BSTRs, VARIANTs and apartments:
// each gives back what it holds exactly once, whatever moves it, and never
// gives back what is no handle.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/utf.hpp"
#include "platform/com_ptr.hpp"
#include "platform/power.hpp"
#include "platform/scoped_bstr.hpp"
#include "platform/scoped_com_apartment.hpp"
#include "platform/scoped_handle.hpp"
#include "platform/scoped_variant.hpp"
#include "platform/shell.hpp"
#include "platform/sim/machine.hpp"
#include "platform/sim/table_endpoint.hpp"

namespace {

namespace sim = platform::sim;
using namespace platform;

// ---- the generic owner -------------------------------------------------------------

/// Handles are small integers; -1 is no handle. Every close is recorded.
std::vector<int> closed;

// Traits that let UniqueHandle run on plain ints: -1 is the empty value, negative values are
// invalid, and close records each handle in closed so a case can check which handles went and in
// what order.
struct CountingTraits {
    using Handle = int;
    static int null_value() { return -1; }
    static bool is_valid(int h) { return h >= 0; }
    static void close(int h) { closed.push_back(h); }
};
using Owner = UniqueHandle<CountingTraits>;

// Owners may move but never copy, since a copy would give back the same thing twice. Moves must be
// noexcept so that standard containers move them rather than copy.
static_assert(!std::is_copy_constructible_v<Owner> && !std::is_copy_assignable_v<Owner>);
static_assert(std::is_nothrow_move_constructible_v<Owner> &&
              std::is_nothrow_move_assignable_v<Owner>);
static_assert(!std::is_copy_constructible_v<ComPtr<IUnknown>> &&
              !std::is_copy_assignable_v<ComPtr<IUnknown>>);
static_assert(!std::is_copy_constructible_v<ScopedBstr> && !std::is_copy_assignable_v<ScopedBstr>);
static_assert(!std::is_copy_constructible_v<ScopedVariant> &&
              !std::is_copy_assignable_v<ScopedVariant>);
static_assert(!std::is_copy_constructible_v<ScopedComApartment> &&
              !std::is_copy_assignable_v<ScopedComApartment>);

// Each case runs inside a lambda, so every owner is destroyed before closed is compared. closed is
// cleared first because all cases share it.
TEST(UniqueHandle, ClosesEachHandleOnce) {
    struct Case {
        std::string_view what;
        std::function<void()> run;
        std::vector<int> closed;
    };
    const std::vector<Case> cases = {
        {"held until it goes", [] { Owner a(1); }, {1}},
        {"moved into a new owner",
         [] {
             Owner a(1);
             Owner b(std::move(a));
             EXPECT_FALSE(a.valid());
             EXPECT_EQ(a.get(), -1);
             EXPECT_EQ(b.get(), 1);
         },
         {1}},
        {"moved over a held handle",
         [] {
             Owner a(1);
             Owner b(2);
             // Move assignment closes b's own handle 2 before it takes 1, so the closes run 2 then
             // 1.
             b = std::move(a);
             EXPECT_EQ(closed, std::vector<int>{2}) << "the old one goes at once";
             EXPECT_FALSE(a.valid());
         },
         {2, 1}},
        {"moved onto itself",
         [] {
             Owner a(1);
             Owner& same = a;
             // A self move must keep the handle: closing before taking would close 1 and then hold
             // a handle that is already closed.
             a = std::move(same);
             EXPECT_EQ(a.get(), 1);
         },
         {1}},
        {"reset to another handle",
         [] {
             Owner a(1);
             a.reset(2);
             EXPECT_EQ(closed, std::vector<int>{1});
         },
         {1, 2}},
        {"reset to the handle it holds",
         [] {
             Owner a(1);
             // Resetting to the handle already held closes nothing now, and the destructor's close
             // is the only one seen.
             a.reset(1);
         },
         {1}},
        {"reset to nothing",
         [] {
             Owner a(1);
             a.reset();
             EXPECT_FALSE(a.valid());
         },
         {1}},
        {"filled through put",
         [] {
             Owner a(1);
             // put closes what is held before handing out the slot, so a call that fills the slot
             // cannot leak the old handle.
             int* out = a.put();
             EXPECT_EQ(closed, std::vector<int>{1});
             *out = 2;
             EXPECT_EQ(a.get(), 2);
         },
         {1, 2}},
        {"detached",
         [] {
             Owner a(1);
             // detach hands the handle out without closing it; the caller now owns it, so nothing
             // is recorded.
             EXPECT_EQ(a.detach(), 1);
             EXPECT_FALSE(a.valid());
         },
         {}},
        {"never given a handle",
         [] {
             // A default owner and an owner of -1 are both empty, so moving and assigning them
             // closes nothing.
             Owner a;
             Owner b(-1);
             Owner c(std::move(a));
             b = std::move(c);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        closed.clear();
        c.run();
        EXPECT_EQ(closed, c.closed);
    }
}

// ---- every handle kind on the simulated machine ------------------------------------

/// A power request stands for every kernel object closed with CloseHandle.
struct KernelHandleKind {
    using Owner = ScopedHandle;
    // Live handles are counted under power_request, but a bad CloseHandle is counted under the
    // generic handle kind, so the test checks both keys.
    static constexpr std::string_view kKind = "power_request";
    static constexpr std::string_view kBadCloseKind = "handle";
    // Opens a new power request on each call, so each open adds one live handle.
    static HANDLE open(sim::Machine&) {
        std::u16string reason = u"owners";
        REASON_CONTEXT context{};
        context.Version = kPowerRequestContextVersion;
        context.Flags = kPowerRequestContextSimpleString;
        context.Reason.SimpleReasonString = reason.data();
        return PowerCreateRequest(&context);
    }
    // Either value must leave an owner empty, so that its destructor never passes the value to
    // CloseHandle.
    static std::vector<HANDLE> no_handles() { return {nullptr, kInvalidHandleValue}; }
};

struct RegistryKeyKind {
    using Owner = ScopedRegistryKey;
    static constexpr std::string_view kKind = "hkey";
    static constexpr std::string_view kBadCloseKind = "hkey";
    static HKEY open(sim::Machine& m) {
        // Plants the key with no values so that the open below has something to find.
        m.registry().set_key("SOFTWARE\\Owners", {});
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(kHkeyLocalMachine, u"SOFTWARE\\Owners", 0, kKeyRead, &key),
                  kErrorSuccess);
        return key;
    }
    static std::vector<HKEY> no_handles() { return {nullptr, kInvalidHkeyValue}; }
};

struct DeviceInfoListKind {
    using Owner = ScopedDeviceInfoList;
    static constexpr std::string_view kKind = "devinfo";
    static constexpr std::string_view kBadCloseKind = "devinfo";
    // Lists the present monitor-class devices; the list handle is what the owner closes.
    static HDEVINFO open(sim::Machine&) {
        return SetupDiGetClassDevsExA(&kGuidDevclassMonitor, nullptr, nullptr, kDigcfPresent,
                                      nullptr, nullptr, nullptr);
    }
    static std::vector<HDEVINFO> no_handles() { return {nullptr, kInvalidDevinfoHandle}; }
};

struct PhysicalMonitorKind {
    using Owner = ScopedPhysicalMonitor;
    static constexpr std::string_view kKind = "physical_monitor";
    static constexpr std::string_view kBadCloseKind = "physical_monitor";
    // Adds a monitor with one physical endpoint and asks for exactly one physical monitor, whose
    // handle the call writes into physical.
    static HANDLE open(sim::Machine& m) {
        sim::MonitorSetup setup;
        setup.physical = {std::make_shared<sim::TableEndpoint>()};
        HMONITOR monitor = m.displays().add_monitor(std::move(setup));
        PHYSICAL_MONITOR physical{};
        EXPECT_NE(GetPhysicalMonitorsFromHMONITOR(monitor, 1, &physical), 0);
        return physical.hPhysicalMonitor;
    }
    // Only null counts as no physical monitor; this kind has no sentinel.
    static std::vector<HANDLE> no_handles() { return {nullptr}; }
};

template <class Kind>
class ScopedHandleKinds : public ::testing::Test {};
using HandleKinds =
    ::testing::Types<KernelHandleKind, RegistryKeyKind, DeviceInfoListKind, PhysicalMonitorKind>;
// Each Kind supplies its owner type, an opener, its handle-count keys and the values that mean no
// handle, so one test body covers all four kinds.
TYPED_TEST_SUITE(ScopedHandleKinds, HandleKinds);

TYPED_TEST(ScopedHandleKinds, TheMachineSeesEachHandleClosedOnce) {
    using Kind = TypeParam;
    using KindOwner = typename Kind::Owner;
    sim::ScopedMachine m;
    auto live = [&] { return m->handles().live(Kind::kKind); };
    {
        KindOwner a(Kind::open(*m));
        ASSERT_TRUE(a.valid());
        KindOwner b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(live(), 1u);

        KindOwner c(Kind::open(*m));
        EXPECT_EQ(live(), 2u);
        // Move assignment must close b's handle before it takes c's, which drops the live count
        // from 2 to 1.
        b = std::move(c);
        EXPECT_EQ(live(), 1u) << "the handle moved over is closed";

        // reset closes the held handle and takes the new one, so the count stays at 1.
        b.reset(Kind::open(*m));
        EXPECT_EQ(live(), 1u) << "reset closes the handle held";

        // Owners built from null or a sentinel must not close it; such a close would show as a bad
        // close in the checks below.
        for (auto none : Kind::no_handles()) {
            KindOwner empty(none);
            EXPECT_FALSE(empty.valid());
        }
    }
    EXPECT_EQ(live(), 0u);
    // A bad close here would mean an owner closed a handle twice or closed an empty value.
    EXPECT_EQ(m->handles().bad_closes(Kind::kKind), 0u);
    EXPECT_EQ(m->handles().bad_closes(Kind::kBadCloseKind), 0u);
}

// SHGetKnownFolderPath allocates the path and the owner frees it when it goes. put frees whatever
// the owner held before the call fills the slot.
TEST(ScopedCoMem, HoldsWhatACallAllocatedUntilItGoes) {
    sim::ScopedMachine m;
    ScopedCoMem<char16_t> path;
    ASSERT_EQ(SHGetKnownFolderPath(kFolderidLocalappdata, kKfFlagDefault, nullptr, path.put()),
              kSOk);
    ASSERT_TRUE(path.valid());
    ScopedCoMem<char16_t> moved(std::move(path));
    EXPECT_FALSE(path.valid());
    // The path the call returned, converted to UTF-8, equals the folder the machine was set up
    // with.
    EXPECT_EQ(common::utf16_to_utf8(moved.get()),
              m->folders().known_folder(sim::KnownFolder::LocalAppData)->string());

    // The path held is freed before the call; a failed call gives none.
    m->folders().set_known_folder(sim::KnownFolder::LocalAppData, std::nullopt);
    EXPECT_EQ(SHGetKnownFolderPath(kFolderidLocalappdata, kKfFlagDefault, nullptr, moved.put()),
              kEFail);
    EXPECT_FALSE(moved.valid());
}

// ---- COM references ------------------------------------------------------------------

/// A COM object that counts its references; made with the one reference that
/// its maker hands out.
class Counted final : public IUnknown {
public:
    static constexpr GUID kIid = {0x1D2C3B4A, 0x5E6F, 0x4A1B, {1, 2, 3, 4, 5, 6, 7, 8}};

    // Answers only kIid, handing out a new reference; every other IID is refused and the out
    // pointer is set to null.
    HRESULT QueryInterface(const GUID& riid, void** object) override {
        if (riid != kIid) {
            *object = nullptr;
            return kENointerface;
        }
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return kSOk;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Counts calls apart from refs so a test can tell a Release from a count that never rose. It
    // never deletes, because the objects live on the test's stack.
    ULONG Release() override {
        ++releases;
        return static_cast<ULONG>(--refs);
    }

    // Starts at one: the reference that the first ComPtr takes over through attach.
    int refs = 1;
    int releases = 0;
};

// a and b live outside each case, so their final refs show what the ComPtr did: 0 means the
// starting reference was released, and 1 means it was kept.
TEST(ComPtr, ReleasesEachReferenceOnce) {
    using Ptr = ComPtr<IUnknown>;
    struct Case {
        std::string_view what;
        std::function<void(Counted&, Counted&)> run;
        int a_refs;
        int b_refs;
    };
    const std::vector<Case> cases = {
        {"held until it goes",
         [](Counted& a, Counted&) {
             Ptr p;
             // attach takes over the existing reference without AddRef, so the one release on
             // destruction brings refs to 0.
             p.attach(&a);
         },
         0, 1},
        {"moved into a new pointer",
         [](Counted& a, Counted&) {
             Ptr p;
             p.attach(&a);
             Ptr q(std::move(p));
             EXPECT_EQ(p.get(), nullptr);
             EXPECT_EQ(a.releases, 0);
         },
         0, 1},
        {"moved over a held reference",
         [](Counted& a, Counted& b) {
             Ptr p;
             p.attach(&a);
             Ptr q;
             q.attach(&b);
             q = std::move(p);
             EXPECT_EQ(b.refs, 0) << "the old one goes at once";
             EXPECT_EQ(q.get(), &a);
         },
         0, 0},
        {"moved onto itself",
         [](Counted& a, Counted&) {
             Ptr p;
             p.attach(&a);
             Ptr& same = p;
             p = std::move(same);
             EXPECT_EQ(p.get(), &a);
             EXPECT_EQ(a.releases, 0);
         },
         0, 1},
        {"attached over a held reference",
         [](Counted& a, Counted& b) {
             Ptr p;
             p.attach(&a);
             p.attach(&b);
             // Attaching over a held pointer releases the old one first, so a reaches 0 at once
             // and b is released when p goes.
             EXPECT_EQ(a.refs, 0);
         },
         0, 0},
        {"filled through put",
         [](Counted& a, Counted& b) {
             Ptr p;
             p.attach(&a);
             // put releases the held reference before it hands out the slot, as the generic owner
             // does.
             IUnknown** out = p.put();
             EXPECT_EQ(a.refs, 0);
             *out = &b;
         },
         0, 0},
        {"filled by QueryInterface through put_void",
         [](Counted& a, Counted&) {
             Ptr p;
             p.attach(&a);
             Ptr q;
             // QueryInterface adds a reference into q, so a has 2; p and q each release one when
             // they go, ending at 0.
             ASSERT_EQ(a.QueryInterface(Counted::kIid, q.put_void()), kSOk);
             EXPECT_EQ(a.refs, 2);
         },
         0, 1},
        {"reset, which tells the count left",
         [](Counted& a, Counted&) {
             // The extra AddRef makes refs 2, so reset's release reports 1 left and the case ends
             // with a at 1. The second reset holds nothing, returns 0 and calls no Release, since
             // refs stays at 1.
             a.AddRef();
             Ptr p;
             p.attach(&a);
             EXPECT_EQ(p.reset(), 1u);
             EXPECT_EQ(p.reset(), 0u) << "nothing held";
         },
         1, 1},
        {"detached",
         [](Counted& a, Counted&) {
             Ptr p;
             p.attach(&a);
             // detach gives the pointer back without releasing it, so a keeps its starting
             // reference.
             EXPECT_EQ(p.detach(), &a);
             EXPECT_FALSE(p);
         },
         1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Counted a;
        Counted b;
        c.run(a, b);
        EXPECT_EQ(a.refs, c.a_refs);
        EXPECT_EQ(b.refs, c.b_refs);
    }
}

// ---- BSTR and VARIANT ------------------------------------------------------------------

TEST(ScopedBstr, FreesEachStringOnce) {
    // Each case gets its own machine, so bstrs_live starts at zero and must be back at zero once
    // the case's owners are gone.
    struct Case {
        std::string_view what;
        std::function<void(sim::Machine&)> run;
    };
    const std::vector<Case> cases = {
        {"held until it goes",
         [](sim::Machine& m) {
             ScopedBstr s(u"abc");
             EXPECT_EQ(SysStringLen(s.get()), 3u);
             EXPECT_EQ(m.com().bstrs_live(), 1u);
         }},
        {"moved into a new owner",
         [](sim::Machine& m) {
             ScopedBstr a(u"abc");
             ScopedBstr b(std::move(a));
             EXPECT_EQ(a.get(), nullptr);
             EXPECT_EQ(SysStringLen(b.get()), 3u);
             EXPECT_EQ(m.com().bstrs_live(), 1u);
         }},
        {"moved over a held string",
         [](sim::Machine& m) {
             ScopedBstr a(u"a");
             ScopedBstr b(u"bb");
             // Assigning a over b frees b's string at once, which leaves one live BSTR.
             b = std::move(a);
             EXPECT_EQ(m.com().bstrs_live(), 1u);
             EXPECT_EQ(SysStringLen(b.get()), 1u);
         }},
        {"moved onto itself",
         [](sim::Machine& m) {
             ScopedBstr a(u"a");
             ScopedBstr& same = a;
             a = std::move(same);
             EXPECT_EQ(SysStringLen(a.get()), 1u);
             EXPECT_EQ(m.com().bstrs_live(), 1u);
         }},
        {"filled through put, then reset",
         [](sim::Machine& m) {
             ScopedBstr a(u"a");
             // put frees the held string before it returns the slot, so nothing is live until the
             // new string is stored.
             BSTR* out = a.put();
             EXPECT_EQ(m.com().bstrs_live(), 0u);
             *out = SysAllocString(u"bb");
             EXPECT_EQ(SysStringLen(a.get()), 2u);
             a.reset();
             EXPECT_EQ(m.com().bstrs_live(), 0u);
         }},
        {"detached and freed by its new holder",
         [](sim::Machine& m) {
             ScopedBstr a(u"a");
             // detach hands the string over unfreed; the new holder must free it, or the final
             // zero-count check fails.
             BSTR kept = a.detach();
             EXPECT_EQ(a.get(), nullptr);
             EXPECT_EQ(m.com().bstrs_live(), 1u);
             SysFreeString(kept);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ScopedMachine m;
        c.run(*m);
        EXPECT_EQ(m->com().bstrs_live(), 0u);
    }
}

// hold_text writes through put, which clears what the variant held, so filling a variant twice
// leaves one string.
TEST(ScopedVariant, ClearsEachValueOnce) {
    auto hold_text = [](ScopedVariant& v, const char16_t* text) {
        VARIANT* out = v.put();
        out->vt = kVtBstr;
        out->bstrVal = SysAllocString(text);
    };
    struct Case {
        std::string_view what;
        std::function<void(sim::Machine&, Counted&)> run;
        // The Counted object's final count. Clearing a VT_UNKNOWN variant releases its one
        // reference, taking it from 1 to 0, while the string cases leave it at 1.
        int refs_left;
    };
    const std::vector<Case> cases = {
        {"a string held until it goes",
         [&](sim::Machine& m, Counted&) {
             ScopedVariant v;
             EXPECT_EQ(v.get().vt, kVtEmpty);
             hold_text(v, u"abc");
             EXPECT_EQ(m.com().bstrs_live(), 1u);
         },
         1},
        {"a reference held until it goes",
         [](sim::Machine&, Counted& object) {
             ScopedVariant v;
             VARIANT* out = v.put();
             out->vt = kVtUnknown;
             // The variant takes over the starting reference without an AddRef, so its clear makes
             // the one Release.
             out->punkVal = &object;
         },
         0},
        {"moved into a new owner",
         [&](sim::Machine& m, Counted&) {
             ScopedVariant a;
             hold_text(a, u"abc");
             ScopedVariant b(std::move(a));
             EXPECT_EQ(a.get().vt, kVtEmpty);
             EXPECT_EQ(b.get().vt, kVtBstr);
             EXPECT_EQ(m.com().bstrs_live(), 1u);
         },
         1},
        {"moved over a held value",
         [&](sim::Machine& m, Counted&) {
             ScopedVariant a;
             hold_text(a, u"a");
             ScopedVariant b;
             hold_text(b, u"bb");
             b = std::move(a);
             EXPECT_EQ(m.com().bstrs_live(), 1u);
             EXPECT_EQ(SysStringLen(b.get().bstrVal), 1u);
         },
         1},
        {"moved onto itself",
         [&](sim::Machine& m, Counted&) {
             ScopedVariant a;
             hold_text(a, u"a");
             ScopedVariant& same = a;
             a = std::move(same);
             EXPECT_EQ(a.get().vt, kVtBstr);
             EXPECT_EQ(m.com().bstrs_live(), 1u);
         },
         1},
        {"filled again through put",
         [&](sim::Machine& m, Counted&) {
             ScopedVariant v;
             hold_text(v, u"a");
             // The second put clears the first string, so only one BSTR is live.
             hold_text(v, u"bb");
             EXPECT_EQ(m.com().bstrs_live(), 1u);
             v.reset();
             EXPECT_EQ(v.get().vt, kVtEmpty);
             EXPECT_EQ(m.com().bstrs_live(), 0u);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ScopedMachine m;
        Counted object;
        c.run(*m, object);
        EXPECT_EQ(m->com().bstrs_live(), 0u);
        EXPECT_EQ(object.refs, c.refs_left);
    }
}

// ---- COM apartments ------------------------------------------------------------------

TEST(ScopedComApartment, UndoesOnlyASuccessfulJoinAndOnlyOnce) {
    struct Case {
        std::string_view what;
        /// The apartment the thread is in before (none: in none).
        std::optional<DWORD> before;
        HRESULT result;
        bool joined;
    };
    // Each case runs on its own thread, so one case's apartment cannot carry into the next.
    // S_FALSE still counts as a join that must be undone, but changed-mode does not.
    const std::vector<Case> cases = {
        {"a thread in no apartment", std::nullopt, kSOk, true},
        {"a thread already in the multithreaded one", kCoinitMultithreaded, kSFalse, true},
        {"a thread in a single-threaded one", kCoinitApartmentthreaded, kRpcEChangedMode, false},
    };
    sim::ScopedMachine m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread([&] {
            if (c.before) {
                ASSERT_EQ(CoInitializeEx(nullptr, *c.before), kSOk);
            }
            // depth is read after any earlier join, so the check below measures only what the
            // scoped apartment adds.
            const size_t depth = m->com().depth();
            {
                ScopedComApartment apartment(kCoinitMultithreaded);
                EXPECT_EQ(apartment.result(), c.result);
                EXPECT_EQ(apartment.joined(), c.joined);
                EXPECT_EQ(m->com().depth(), depth + (c.joined ? 1 : 0));
            }
            EXPECT_EQ(m->com().depth(), depth);
            // The thread undoes its own earlier join so that it leaves as it came and the final
            // unbalanced count stays zero.
            if (c.before) {
                CoUninitialize();
            }
        }).join();
    }
    EXPECT_EQ(m->com().unbalanced_uninitializes(), 0u);
}

TEST(ScopedComApartment, AMoveHandsTheDutyToLeaveOver) {
    sim::ScopedMachine m;
    {
        ScopedComApartment a(kCoinitMultithreaded);
        // The moved-from apartment no longer owes an uninitialize; only b does, so the depth stays
        // 1.
        ScopedComApartment b(std::move(a));
        EXPECT_FALSE(a.joined());
        EXPECT_TRUE(b.joined());
        EXPECT_EQ(m->com().depth(), 1u);

        // The thread is already multithreaded through b, so c's join returns S_FALSE but still
        // raises the depth.
        ScopedComApartment c(kCoinitMultithreaded);
        EXPECT_EQ(c.result(), kSFalse);
        EXPECT_EQ(m->com().depth(), 2u);
        // Assigning b into c makes c undo its own join first, then take over b's duty and result.
        c = std::move(b);
        EXPECT_EQ(m->com().depth(), 1u) << "c left its own apartment and holds b's";
        EXPECT_EQ(c.result(), kSOk);

        ScopedComApartment& same = c;
        // A self move keeps the duty. Leaving here would drop the depth to 0 and make the
        // uninitialize at scope end unbalanced.
        c = std::move(same);
        EXPECT_TRUE(c.joined());
        EXPECT_EQ(m->com().depth(), 1u);
    }
    EXPECT_EQ(m->com().depth(), 0u);
    EXPECT_EQ(m->com().unbalanced_uninitializes(), 0u);
}

}  // namespace
