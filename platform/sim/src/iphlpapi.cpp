// GetAdaptersAddresses on the simulated machine: the machine's network
// adapters laid out in the caller's buffer as Windows lays them out, records
// and their texts in one block, linked through `Next`.

#include "platform/iphlpapi.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/utf.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace {

// Each record and each text in the block starts on a multiple of the record's alignment, so
// whatever follows a text is placed where a record may sit.
constexpr size_t kAlign = alignof(IP_ADAPTER_ADDRESSES_LH);

// Rounds n up to the next multiple of kAlign: with an alignment of 8, 13 becomes 16 and 16 stays
// 16.
size_t aligned(size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

// One adapter's texts, converted before anything is written, so that the sizing pass and the
// writing pass work from the same strings.
struct Texts {
    std::string adapter_name;
    std::u16string description;
    std::u16string friendly_name;
    std::u16string dns_suffix;

    // Each text counts with its NUL and is rounded up on its own: an adapter name of four chars
    // takes aligned(5), and the empty DNS suffix takes aligned(2), room for one char16_t NUL.
    size_t bytes() const {
        return aligned(adapter_name.size() + 1) +
               aligned((description.size() + 1) * sizeof(char16_t)) +
               aligned((friendly_name.size() + 1) * sizeof(char16_t)) +
               aligned((dns_suffix.size() + 1) * sizeof(char16_t));
    }
};

// Copies the text and its NUL to the cursor, moves the cursor past the aligned size and returns
// where the copy starts; the record keeps that pointer into the same block.
template <class Char>
Char* put(std::byte*& cursor, const std::basic_string<Char>& text) {
    auto* out = reinterpret_cast<Char*>(cursor);
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(Char));
    cursor += aligned((text.size() + 1) * sizeof(Char));
    return out;
}

}  // namespace

ULONG GetAdaptersAddresses(ULONG /*family*/, ULONG /*flags*/, void* /*reserved*/,
                           IP_ADAPTER_ADDRESSES_LH* adapter_addresses, ULONG* size_pointer) {
    if (size_pointer == nullptr) {
        return kErrorInvalidParameter;
    }
    // An error set on the machine's network is returned unchanged as this call's result.
    auto listed = sim::Machine::current()->network().query();
    if (!listed) {
        return listed.error();
    }
    const auto& setups = *listed;
    if (setups.empty()) {
        return kErrorNoData;
    }
    std::vector<Texts> texts;
    size_t needed = 0;
    for (const auto& setup : setups) {
        texts.push_back(Texts{setup.adapter_name, common::utf8_to_utf16(setup.description),
                              common::utf8_to_utf16(setup.friendly_name), u""});
        // This sum must match what the writing loop consumes: per adapter, one aligned record and
        // then its four aligned texts, in that order.
        needed += aligned(sizeof(IP_ADAPTER_ADDRESSES_LH)) + texts.back().bytes();
    }
    // A null buffer counts as too small; the caller gets the needed size and calls again.
    if (adapter_addresses == nullptr || *size_pointer < needed) {
        *size_pointer = static_cast<ULONG>(needed);
        return kErrorBufferOverflow;
    }
    auto* cursor = reinterpret_cast<std::byte*>(adapter_addresses);
    // Zeroing leaves every field not set below at zero, including the last record's Next, which
    // ends the list.
    std::memset(cursor, 0, needed);
    IP_ADAPTER_ADDRESSES_LH* previous = nullptr;
    for (size_t i = 0; i < setups.size(); ++i) {
        auto* record = reinterpret_cast<IP_ADAPTER_ADDRESSES_LH*>(cursor);
        cursor += aligned(sizeof(IP_ADAPTER_ADDRESSES_LH));
        record->Length = sizeof(IP_ADAPTER_ADDRESSES_LH);
        // Interface indexes follow the order of the machine's adapter list, starting at 1.
        record->IfIndex = static_cast<DWORD>(i + 1);
        record->AdapterName = put(cursor, texts[i].adapter_name);
        record->Description = put(cursor, texts[i].description);
        record->FriendlyName = put(cursor, texts[i].friendly_name);
        record->DnsSuffix = put(cursor, texts[i].dns_suffix);
        const auto& address = setups[i].physical_address;
        // A longer physical address is cut to kMaxAdapterAddressLength bytes, and the length field
        // says how many were kept.
        const size_t n = std::min<size_t>(address.size(), kMaxAdapterAddressLength);
        std::copy_n(address.begin(), n, record->PhysicalAddress);
        record->PhysicalAddressLength = static_cast<ULONG>(n);
        record->Mtu = 1500;
        record->IfType = setups[i].if_type;
        if (previous != nullptr) {
            previous->Next = record;
        }
        previous = record;
    }
    return kErrorSuccess;
}

}  // namespace platform
