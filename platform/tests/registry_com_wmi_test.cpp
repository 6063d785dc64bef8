// The registry reads by path and name, COM apartments, BSTR and VARIANT
// values and WMI queries of the simulated machine, as the seam's contracts
// state them.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/registry.hpp"
#include "platform/sim/canned.hpp"
#include "platform/wbemcli.hpp"

namespace {

namespace sim = platform::sim;
using namespace platform;

// Loads the canned registry and reads through one key. Path segments and value names match
// regardless of case, as the mixed-case path and the lower-case value name show. A value is read
// in three steps: a size probe, a buffer that is too short, then one that fits.
TEST(SimRegistry, OpensByPathAndReadsValuesByName) {
    sim::ScopedMachine machine;
    sim::windows10_registry(*machine);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(kHkeyLocalMachine, u"software\\MICROSOFT\\Windows NT\\CurrentVersion",
                            0, kKeyRead, &key),
              kErrorSuccess);
    DWORD type = 0, size = 0;
    // Size first, then a buffer that is one byte short, then one that fits.
    ASSERT_EQ(RegQueryValueExW(key, u"productname", nullptr, &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    // The size counts the terminator: fourteen UTF-16 units plus one, at two bytes each, make 30
    // bytes, so the short buffer below holds 29.
    EXPECT_EQ(size, sizeof(u"Windows 10 Pro"));
    std::vector<BYTE> buffer(size - 1);
    DWORD short_size = static_cast<DWORD>(buffer.size());
    // A buffer one byte short fails with more-data and writes the size it needs back into
    // short_size.
    EXPECT_EQ(RegQueryValueExW(key, u"ProductName", nullptr, &type, buffer.data(), &short_size),
              kErrorMoreData);
    EXPECT_EQ(short_size, size);
    buffer.resize(size);
    ASSERT_EQ(RegQueryValueExW(key, u"ProductName", nullptr, nullptr, buffer.data(), &size),
              kErrorSuccess);
    EXPECT_EQ(std::memcmp(buffer.data(), u"Windows 10 Pro", size), 0);
    EXPECT_EQ(RegQueryValueExW(key, u"NoSuchValue", nullptr, &type, nullptr, &size),
              kErrorFileNotFound);
    // UBR exists and is a DWORD; only its type is checked here.
    EXPECT_EQ(RegQueryValueExW(key, u"UBR", nullptr, &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, kRegDword);

    // A subkey of an open key, a key that only its children make, no key.
    HKEY sub = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key, u"Winlogon", 0, kKeyRead, &sub), kErrorSuccess);
    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyExW(kHkeyLocalMachine, u"SOFTWARE\\Microsoft", 0, kKeyRead, &parent),
              kErrorSuccess);
    HKEY none = nullptr;
    // A prefix of a segment is no match: Micro does not open Microsoft.
    EXPECT_EQ(RegOpenKeyExW(kHkeyLocalMachine, u"SOFTWARE\\Micro", 0, kKeyRead, &none),
              kErrorFileNotFound);
    // Three opens succeeded; the failed one left no handle behind.
    EXPECT_EQ(machine->handles().live("hkey"), 3u);
    for (HKEY k : {key, sub, parent}) {
        EXPECT_EQ(RegCloseKey(k), kErrorSuccess);
    }
    // Closing key a second time is refused and counted as a bad close, while the live count stays
    // at zero.
    EXPECT_EQ(RegCloseKey(key), kErrorInvalidHandle);
    EXPECT_EQ(machine->handles().live("hkey"), 0u);
    EXPECT_EQ(machine->handles().bad_closes("hkey"), 1u);

    // Errors can be planted per key path; after this, opening that path gives the planted code and
    // no handle.
    machine->registry().set_open_error(std::string(sim::kCurrentVersionKey), kErrorAccessDenied);
    EXPECT_EQ(RegOpenKeyExW(kHkeyLocalMachine, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                            0, kKeyRead, &key),
              kErrorAccessDenied);
}

// Initialization is counted per thread. A second multithreaded join returns S_FALSE but still adds
// to the depth, while asking for the other model fails with changed-mode and adds nothing. Every
// success, S_FALSE included, needs its own CoUninitialize.
TEST(SimCom, ApartmentsCountPerThread) {
    sim::ScopedMachine machine;
    EXPECT_EQ(CoInitializeEx(nullptr, kCoinitMultithreaded), kSOk);
    EXPECT_EQ(CoInitializeEx(nullptr, kCoinitMultithreaded), kSFalse);
    EXPECT_EQ(CoInitializeEx(nullptr, kCoinitApartmentthreaded), kRpcEChangedMode);
    EXPECT_EQ(machine->com().depth(), 2u);
    // A new thread starts in no apartment, so the single-threaded model that failed on this thread
    // succeeds there.
    std::thread([&] {
        EXPECT_EQ(CoInitializeEx(nullptr, kCoinitApartmentthreaded), kSOk);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(machine->com().depth(), 0u);
    EXPECT_EQ(machine->com().unbalanced_uninitializes(), 0u);
    // One uninitialize too many does not fail outright; the machine records it for tests to check.
    CoUninitialize();
    EXPECT_EQ(machine->com().unbalanced_uninitializes(), 1u);
}

// A BSTR points just past a four-byte length prefix that counts bytes, not characters: three
// UTF-16 units give 6, SysStringLen gives 3, and a terminator follows the text.
TEST(SimOleAuto, BstrHasItsLengthPrefixAndIsCounted) {
    sim::ScopedMachine machine;
    BSTR s = SysAllocString(u"WQL");
    ASSERT_NE(s, nullptr);
    uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[3], u'\0');
    EXPECT_EQ(machine->com().bstrs_live(), 1u);
    VARIANT v;
    VariantInit(&v);
    v.vt = kVtBstr;
    v.bstrVal = s;
    // VariantClear frees the BSTR the variant holds and resets the variant to empty, so the string
    // must not be freed again.
    EXPECT_EQ(VariantClear(&v), kSOk);
    EXPECT_EQ(v.vt, kVtEmpty);
    EXPECT_EQ(machine->com().bstrs_live(), 0u);
}

/// Runs `query` and returns the rows' values of `property` as VARIANTs that
/// the caller clears.
struct QueryRun {
    // The result of ExecQuery; values and types are parallel vectors with one entry per row.
    HRESULT exec = kSOk;
    // A VARIANT here may own a BSTR, and clearing it is the caller's job, as the test does for the
    // string row.
    std::vector<VARIANT> values;
    std::vector<CIMTYPE> types;
};

// Walks the full WMI path: a locator from CoCreateInstance, services from ConnectServer on
// root\cimv2, then a forward-only query read one row at a time. The thread must already be in an
// apartment, and every step up to ExecQuery is expected to succeed. If the query gives no
// enumerator, the loop is skipped and only exec reports the outcome.
QueryRun run(const char16_t* query, const char16_t* property) {
    QueryRun out;
    void* made = nullptr;
    EXPECT_EQ(
        CoCreateInstance(kClsidWbemlocator, nullptr, kClsctxInprocServer, kIidIwbemlocator, &made),
        kSOk);
    auto* locator = static_cast<IWbemLocator*>(made);
    BSTR ns = SysAllocString(u"root\\cimv2");
    IWbemServices* services = nullptr;
    EXPECT_EQ(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
              kSOk);
    SysFreeString(ns);
    BSTR language = SysAllocString(u"WQL");
    BSTR text = SysAllocString(query);
    IEnumWbemClassObject* rows = nullptr;
    out.exec = services->ExecQuery(
        language, text, kWbemFlagForwardOnly | kWbemFlagReturnImmediately, nullptr, &rows);
    SysFreeString(language);
    SysFreeString(text);
    while (rows) {
        IWbemClassObject* row = nullptr;
        ULONG returned = 0;
        // Asks for one row at a time; a returned count of zero ends the rows, and the enumerator
        // reports that end as WBEM_S_FALSE.
        HRESULT hr = rows->Next(kWbemInfinite, 1, &row, &returned);
        if (returned == 0) {
            EXPECT_EQ(hr, kWbemSFalse);
            break;
        }
        VARIANT v;
        CIMTYPE type = 0;
        EXPECT_EQ(row->Get(property, 0, &v, &type, nullptr), kSOk);
        // The VARIANT is copied by value and not cleared here, so any BSTR it owns passes to out.
        out.values.push_back(v);
        out.types.push_back(type);
        row->Release();
    }
    if (rows) {
        rows->Release();
    }
    services->Release();
    locator->Release();
    return out;
}

// remote_session_wmi replaces the rows loaded before it, so the first query sees its two video
// controllers; the later workstation_wmi call loads the workstation rows in their place.
TEST(SimWmi, RowsCarryValuesAsWmiDoes) {
    sim::ScopedMachine machine;
    sim::workstation_wmi(*machine);
    sim::remote_session_wmi(*machine);  // replaces the rows
    ASSERT_EQ(CoInitializeEx(nullptr, kCoinitMultithreaded), kSOk);
    {
        // Keywords, class names and property names match regardless of case.
        auto r = run(u"SELECT name,ADAPTERRAM FROM Win32_VideoController", u"adapterram");
        ASSERT_EQ(r.values.size(), 2u);
        // A uint32 property arrives as VT_I4 while its CIM type stays uint32; a row that lacks the
        // value carries VT_NULL.
        EXPECT_EQ(r.values[0].vt, kVtI4);
        EXPECT_EQ(r.values[0].lVal, 67108864);
        EXPECT_EQ(r.types[0], kCimUint32);
        EXPECT_EQ(r.values[1].vt, kVtNull);
    }
    sim::workstation_wmi(*machine);
    {
        auto r = run(u"SELECT AdapterRAM FROM Win32_VideoController", u"AdapterRAM");
        ASSERT_EQ(r.values.size(), 2u);
        EXPECT_EQ(r.values[0].vt, kVtI4);
        // 4293918720 is above the int32 maximum of 2147483647, so read as the signed lVal it is
        // negative; a reader must cast it back to uint32.
        EXPECT_EQ(static_cast<uint32_t>(r.values[0].lVal), 4293918720u);
        EXPECT_LT(r.values[0].lVal, 0);
        auto memory = run(u"SELECT * FROM Win32_ComputerSystem", u"TotalPhysicalMemory");
        ASSERT_EQ(memory.values.size(), 1u);
        // This value arrives as a decimal string in a BSTR, which stays the one live BSTR until
        // the VariantClear below.
        ASSERT_EQ(memory.values[0].vt, kVtBstr);
        EXPECT_EQ(std::u16string(memory.values[0].bstrVal), u"68447973376");
        EXPECT_EQ(machine->com().bstrs_live(), 1u);
        VariantClear(&memory.values[0]);
    }
    // Queries that fail, and a class that fails on request.
    machine->com().edit_class("Win32_Processor",
                              [&](auto& cls) { cls.query_error = kWbemEAccessDenied; });
    EXPECT_EQ(run(u"SELECT Name FROM Win32_Processor", u"Name").exec, kWbemEAccessDenied);
    // Selecting a property the class lacks is an invalid query, an unknown class is an invalid
    // class, and an empty select list is again an invalid query.
    EXPECT_EQ(run(u"SELECT Speed FROM Win32_VideoController", u"Name").exec, kWbemEInvalidQuery);
    EXPECT_EQ(run(u"SELECT Name FROM Win32_Nothing", u"Name").exec, kWbemEInvalidClass);
    EXPECT_EQ(run(u"SELECT FROM Win32_VideoController", u"Name").exec, kWbemEInvalidQuery);
    // After the balancing uninitialize, every object and BSTR made by the finished and the failed
    // runs must be gone.
    CoUninitialize();
    EXPECT_EQ(machine->com().objects_live(), 0u);
    EXPECT_EQ(machine->com().bstrs_live(), 0u);
}

// CoCreateInstance refuses while no apartment is joined and leaves the out pointer null.
// ConnectServer rejects ROOT\WMI as a namespace, and it can be told to fail, in which case
// services stays null.
TEST(SimWmi, LocatorNeedsAnApartmentAndConnectCanFail) {
    sim::ScopedMachine machine;
    sim::workstation_wmi(*machine);
    void* made = nullptr;
    EXPECT_EQ(
        CoCreateInstance(kClsidWbemlocator, nullptr, kClsctxInprocServer, kIidIwbemlocator, &made),
        kCoENotinitialized);
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, kCoinitMultithreaded), kSOk);
    ASSERT_EQ(
        CoCreateInstance(kClsidWbemlocator, nullptr, kClsctxInprocServer, kIidIwbemlocator, &made),
        kSOk);
    auto* locator = static_cast<IWbemLocator*>(made);
    IWbemServices* services = nullptr;
    BSTR other = SysAllocString(u"ROOT\\WMI");
    EXPECT_EQ(
        locator->ConnectServer(other, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
        kWbemEInvalidNamespace);
    SysFreeString(other);
    machine->com().set_connect_error(kWbemEAccessDenied);
    BSTR ns = SysAllocString(u"ROOT\\CIMV2");
    EXPECT_EQ(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
              kWbemEAccessDenied);
    EXPECT_EQ(services, nullptr);
    SysFreeString(ns);
    // The locator is the only live object, because the failed connects made no services.
    EXPECT_EQ(machine->com().objects_live(), 1u);
    locator->Release();
    EXPECT_EQ(machine->com().objects_live(), 0u);
    CoUninitialize();
}

}  // namespace
