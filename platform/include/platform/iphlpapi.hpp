#pragma once
// The IP Helper family (iphlpapi): the machine's network adapters, listed
// with GetAdaptersAddresses into one buffer the caller provides.

#include <cstdint>

#include "platform/win_types.hpp"

namespace platform {

using ULONG = uint32_t;
using IFTYPE = ULONG;

inline constexpr ULONG kAfUnspec = 0;
inline constexpr ULONG kGaaFlagSkipUnicast = 0x0001;
inline constexpr ULONG kGaaFlagSkipAnycast = 0x0002;
inline constexpr ULONG kGaaFlagSkipMulticast = 0x0004;
inline constexpr ULONG kGaaFlagSkipDnsServer = 0x0008;
inline constexpr DWORD kMaxAdapterAddressLength = 8;
inline constexpr IFTYPE kIfTypeEthernetCsmacd = 6;
inline constexpr IFTYPE kIfTypeSoftwareLoopback = 24;
inline constexpr IFTYPE kIfTypeIeee80211 = 71;
inline constexpr DWORD kErrorBufferOverflow = 111;

/// One adapter of the list. Only the leading fields, up to IfType, are
/// declared, at the SDK's offsets; the SDK's record goes on beyond them, so
/// callers walk the list through `Next` and never by the record's size.
/// The address lists are opaque here.
struct IP_ADAPTER_ADDRESSES_LH {
    ULONG Length;
    DWORD IfIndex;
    IP_ADAPTER_ADDRESSES_LH* Next;
    char* AdapterName;
    void* FirstUnicastAddress;
    void* FirstAnycastAddress;
    void* FirstMulticastAddress;
    void* FirstDnsServerAddress;
    char16_t* DnsSuffix;
    char16_t* Description;
    char16_t* FriendlyName;
    BYTE PhysicalAddress[kMaxAdapterAddressLength];
    ULONG PhysicalAddressLength;
    ULONG Flags;
    ULONG Mtu;
    IFTYPE IfType;
};

/// Fills `adapter_addresses` (a buffer of `*size_pointer` bytes) with the
/// linked list of the machine's adapters, every pointer of the list pointing
/// into the same buffer. Returns kErrorSuccess; kErrorBufferOverflow with the
/// size needed in `*size_pointer` when the buffer (or a null one) is too
/// small; kErrorNoData when the machine has no adapter; kErrorInvalidParameter
/// for a null `size_pointer`; other Windows error codes when the query fails.
ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* reserved,
                           IP_ADAPTER_ADDRESSES_LH* adapter_addresses, ULONG* size_pointer);

}  // namespace platform
