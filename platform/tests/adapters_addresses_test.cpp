// GetAdaptersAddresses on the simulated machine: the buffer protocol, the
// listing order and the records' texts and addresses.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/utf.hpp"
#include "platform/iphlpapi.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/machine.hpp"

namespace {

using platform::ULONG;

// Owned copy of the fields the tests compare for one adapter record. Description and FriendlyName
// are UTF-16 in the record and are turned into UTF-8 so they compare against plain literals.
struct Listed {
    std::string name;
    std::string description;
    std::string friendly_name;
    // Holds exactly PhysicalAddressLength bytes, so an adapter reporting a length of zero, such as
    // the loopback one, gives an empty vector.
    std::vector<uint8_t> address;
    ULONG if_type;
};

// Follows the Next chain from the first record until Next is null, adding one entry per record in
// list order; a null first record gives an empty vector.
std::vector<Listed> walk(const platform::IP_ADAPTER_ADDRESSES_LH* a) {
    std::vector<Listed> out;
    for (; a != nullptr; a = a->Next) {
        out.push_back({a->AdapterName, common::utf16_to_utf8(a->Description),
                       common::utf16_to_utf8(a->FriendlyName),
                       std::vector<uint8_t>(a->PhysicalAddress,
                                            a->PhysicalAddress + a->PhysicalAddressLength),
                       a->IfType});
    }
    return out;
}

// The needed size is more than three bare records, since the texts the records point to are stored
// in the same buffer, as the pointer check at the end confirms.
TEST(AdaptersAddresses, ANullBufferAsksForTheSizeAndTheListFillsExactlyThatSize) {
    platform::sim::ScopedMachine m;
    platform::sim::typical_network(*m);
    ULONG size = 0;
    ASSERT_EQ(platform::GetAdaptersAddresses(platform::kAfUnspec, 0, nullptr, nullptr, &size),
              platform::kErrorBufferOverflow);
    ASSERT_GT(size, 3 * sizeof(platform::IP_ADAPTER_ADDRESSES_LH));

    // One byte short is still too small and names the same size.
    std::vector<uint64_t> buffer((size + 7) / 8);
    ULONG short_size = size - 1;
    // The buffer is made of uint64_t so the records start 8-byte aligned; (size + 7) / 8 rounds
    // up, so a size of 1001 takes 126 words, 1008 bytes, which still holds the full list.
    auto* records = reinterpret_cast<platform::IP_ADAPTER_ADDRESSES_LH*>(buffer.data());
    EXPECT_EQ(platform::GetAdaptersAddresses(platform::kAfUnspec, 0, nullptr, records, &short_size),
              platform::kErrorBufferOverflow);
    // A buffer that is too small does not make the call write back the caller's short size; it
    // writes the full size the list needs.
    EXPECT_EQ(short_size, size);

    ASSERT_EQ(platform::GetAdaptersAddresses(platform::kAfUnspec, 0, nullptr, records, &size),
              platform::kErrorSuccess);
    auto listed = walk(records);
    // The typical network lists three adapters in this order: the loopback, one whose six-byte
    // address is all zero, then the simulated Ethernet adapter.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].friendly_name, "Loopback Pseudo-Interface 1");
    EXPECT_TRUE(listed[0].address.empty());
    EXPECT_EQ(listed[0].if_type, platform::kIfTypeSoftwareLoopback);
    EXPECT_EQ(listed[1].address, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(listed[2].name, "{6A0C6D52-0000-0000-0000-000000000003}");
    EXPECT_EQ(listed[2].description, "Simulated Ethernet Adapter");
    EXPECT_EQ(listed[2].address, (std::vector<uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    EXPECT_EQ(listed[2].if_type, platform::kIfTypeEthernetCsmacd);

    // Every pointer of the list points into the caller's buffer.
    const auto* begin = reinterpret_cast<const char*>(buffer.data());
    // Each record and its AdapterName and FriendlyName texts must lie in [begin, begin + size), so
    // nothing the list points to was allocated outside the caller's buffer.
    for (auto* a = records; a != nullptr; a = a->Next) {
        for (const void* p : {static_cast<const void*>(a), static_cast<const void*>(a->AdapterName),
                              static_cast<const void*>(a->FriendlyName)}) {
            EXPECT_GE(static_cast<const char*>(p), begin);
            EXPECT_LT(static_cast<const char*>(p), begin + size);
        }
    }
}

// A machine with no adapters answers the size query with no-data rather than buffer-overflow, so
// the caller is never asked to allocate for an empty list.
TEST(AdaptersAddresses, NoAdaptersIsNoDataAndAFailingQueryGivesItsError) {
    platform::sim::ScopedMachine m;
    ULONG size = 0;
    EXPECT_EQ(platform::GetAdaptersAddresses(platform::kAfUnspec, 0, nullptr, nullptr, &size),
              platform::kErrorNoData);
    // A null size pointer is refused as an invalid parameter before any adapter is looked at.
    EXPECT_EQ(platform::GetAdaptersAddresses(platform::kAfUnspec, 0, nullptr, nullptr, nullptr),
              platform::kErrorInvalidParameter);
    platform::sim::typical_network(*m);
    // Once an error is set on the network, the query returns that code unchanged, even though
    // adapters exist and the size query would otherwise overflow.
    m->network().set_addresses_error(platform::kErrorAccessDenied);
    EXPECT_EQ(platform::GetAdaptersAddresses(platform::kAfUnspec, 0, nullptr, nullptr, &size),
              platform::kErrorAccessDenied);
}

}  // namespace
