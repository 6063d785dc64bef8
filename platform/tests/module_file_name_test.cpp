/*
 * Tests GetModuleFileNameW against the machine's executable path. A null module and the handle
 * from GetModuleHandleW(nullptr) both name that path. A buffer too small for the path and its NUL
 * receives a truncated, NUL-ended prefix, returns the buffer size and sets
 * kErrorInsufficientBuffer. module_path grows its buffer until the returned length is below the
 * size. Other failures return 0 with the last error: a zero size, an unknown module, or an error
 * injected into the machine's folders until it is cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf.hpp"
#include "platform/libloaderapi.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"

namespace {

using platform::DWORD;

// The executable's path the way a caller reads it: grow the buffer until
// the returned length is below its size.
std::u16string module_path(platform::HMODULE module, DWORD first_size) {
    std::vector<char16_t> buf(first_size);
    for (;;) {
        // Zero means failure. A result below the size means the whole path fit. A result equal to
        // the size means truncation, so the buffer doubles: starting at 4, it grows to 8, 16 and
        // so on until the path fits.
        DWORD n = platform::GetModuleFileNameW(module, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return u"<failed>";
        }
        if (n < buf.size()) {
            return std::u16string(buf.data(), n);
        }
        buf.resize(buf.size() * 2);
    }
}

TEST(ModuleFileName, NullModuleIsTheMachinesExecutable) {
    platform::sim::ScopedMachine m;
    auto expected = common::utf8_to_utf16(m->folders().executable_path().string());
    EXPECT_EQ(module_path(nullptr, 260), expected);
    EXPECT_EQ(module_path(platform::GetModuleHandleW(nullptr), 260), expected)
        << "the process's module handle names the same file";
    EXPECT_TRUE(m->folders().executable_path().string().starts_with(m->folders().root().string()));
}

TEST(ModuleFileName, ASmallBufferTruncatesAndGrowingFindsTheWholePath) {
    platform::sim::ScopedMachine m;
    m->folders().set_executable_path(m->folders().root() / "Programme" / "Tava Über" / "app.exe");
    const std::u16string full = common::utf8_to_utf16(m->folders().executable_path().string());
    const auto len = static_cast<DWORD>(full.size());

    struct Case {
        DWORD size;
        DWORD result;
        bool truncated;
    } cases[] = {
        {len + 1, len, false},                     // the path and its NUL just fit
        {len + 40, len, false}, {len, len, true},  // one unit short: the NUL takes the last place
        {5, 5, true},           {1, 1, true},      // only the NUL
    };
    for (const auto& c : cases) {
        // The extra last slot, prefilled with '#', catches any write past the size the call is
        // given.
        std::vector<char16_t> buf(c.size + 1, u'#');
        platform::SetLastError(0xABCD);
        DWORD n = platform::GetModuleFileNameW(nullptr, buf.data(), c.size);
        EXPECT_EQ(n, c.result) << "size " << c.size;
        if (c.truncated) {
            EXPECT_EQ(platform::GetLastError(), platform::kErrorInsufficientBuffer);
            // A truncated buffer holds the first size-1 units and a NUL. Size 5 gives 4 units and
            // returns 5; size 1 gives an empty string.
            EXPECT_EQ(std::u16string(buf.data()), full.substr(0, c.size - 1));
        } else {
            EXPECT_EQ(platform::GetLastError(), 0xABCDu) << "success leaves the last error";
            EXPECT_EQ(std::u16string(buf.data()), full);
        }
        EXPECT_EQ(buf[c.size], u'#') << "nothing is written past the buffer";
    }
    EXPECT_EQ(module_path(nullptr, 4), full);
}

TEST(ModuleFileName, FailuresReturnZeroWithTheLastError) {
    platform::sim::ScopedMachine m;
    // Only buf[0] is '#'; the rest start at zero.
    char16_t buf[64] = {u'#'};

    platform::SetLastError(0);
    // A zero size fails with kErrorInsufficientBuffer and leaves the buffer untouched.
    EXPECT_EQ(platform::GetModuleFileNameW(nullptr, buf, 0), 0u);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInsufficientBuffer);
    EXPECT_EQ(buf[0], u'#');

    auto* other = reinterpret_cast<platform::HMODULE>(0x1234);
    // Any module handle other than the process's own is not found.
    EXPECT_EQ(platform::GetModuleFileNameW(other, buf, 64), 0u);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorModNotFound);

    // The injected error makes every call fail until it is cleared back to none.
    m->folders().set_module_file_name_error(platform::kErrorAccessDenied);
    EXPECT_EQ(platform::GetModuleFileNameW(nullptr, buf, 64), 0u);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    m->folders().set_module_file_name_error(std::nullopt);
    EXPECT_GT(platform::GetModuleFileNameW(nullptr, buf, 64), 0u);
}

}  // namespace
