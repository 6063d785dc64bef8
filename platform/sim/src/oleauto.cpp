// BSTR strings and VARIANT values. A BSTR has the SDK's layout (its length
// in bytes in the four bytes before the first character, a NUL after the
// last); a hidden header before that remembers the machine that counted it,
// so a leak shows in that machine's count.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/oleauto.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace {

struct Header {
    std::weak_ptr<sim::Machine> machine;
};

// The header, padded so that the length prefix ends on an 8-byte boundary.
constexpr size_t kHeaderSize = (sizeof(Header) + 7) / 8 * 8 + 8;

char* block_of(BSTR text) {
    return reinterpret_cast<char*>(text) - kHeaderSize;
}

}  // namespace

BSTR SysAllocStringLen(const char16_t* text, UINT length) {
    size_t bytes = size_t{length} * sizeof(char16_t);
    if (bytes > 0xFFFFFFF0u) {
        return nullptr;
    }
    char* block = static_cast<char*>(std::malloc(kHeaderSize + bytes + sizeof(char16_t)));
    if (!block) {
        return nullptr;
    }
    auto machine = sim::Machine::current();
    new (block) Header{machine};
    auto prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block + kHeaderSize - sizeof(uint32_t), &prefix, sizeof(prefix));
    auto* chars = reinterpret_cast<char16_t*>(block + kHeaderSize);
    if (text) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    chars[length] = u'\0';
    machine->com().bstr_allocated();
    return chars;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text) {
        return nullptr;
    }
    UINT length = 0;
    while (text[length] != u'\0') {
        ++length;
    }
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (!text) {
        return;
    }
    char* block = block_of(text);
    auto* header = reinterpret_cast<Header*>(block);
    if (auto machine = header->machine.lock()) {
        machine->com().bstr_freed();
    }
    header->~Header();
    std::free(block);
}

UINT SysStringLen(BSTR text) {
    if (!text) {
        return 0;
    }
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<char*>(text) - sizeof(uint32_t), sizeof(bytes));
    return bytes / sizeof(char16_t);
}

void VariantInit(VARIANT* value) {
    if (value) {
        value->vt = kVtEmpty;
        value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    }
}

HRESULT VariantClear(VARIANT* value) {
    if (!value) {
        return kEInvalidarg;
    }
    if (value->vt == kVtBstr) {
        SysFreeString(value->bstrVal);
    } else if (value->vt == kVtUnknown && value->punkVal) {
        value->punkVal->Release();
    }
    value->vt = kVtEmpty;
    return kSOk;
}

}  // namespace platform
