/*
 * Lists DXGI adapters and then each adapter's outputs with their display-mode lists, and turns
 * fixed UTF-16 description fields into text. Adapters are gathered first, each wrapped in a shared
 * MonitorAdapter that every one of its DxgiOutput entries holds, so the COM adapter is released
 * only when the last holder is dropped. Outputs are numbered twice: a running count across all
 * adapters and the index within their own adapter.
 */
#include "quorv_monitor/windows/dxgi.hpp"

#include <algorithm>
#include <utility>

#include "quorv_logger/log.hpp"
#include "util/text.hpp"

namespace quorv_monitor::windows::dxgi {

namespace {
constexpr std::string_view kLogTarget = "quorv_monitor::windows::dxgi";
using namespace platform;
}  // namespace

// Releases the COM adapter and logs the reference count that the release reports.
MonitorAdapter::~MonitorAdapter() {
    if (!adapter) {
        LOG_ERROR("Drop `MonitorAdapter`. Pointer is null");
        return;
    }
    ULONG left = adapter.reset();
    LOG_TRACE("Drop `MonitorAdapter`. RC: {}", left);
}

[[nodiscard]] std::expected<std::vector<DxgiOutput>, DisplayEnumError> enum_dxgi_monitors() {
    LOG_TRACE("enum_dxgi_monitors");
    ComPtr<IDXGIFactory1> factory;
    HRESULT hr = CreateDXGIFactory1(kIidIdxgifactory1, factory.put_void());
    if (failed(hr)) {
        return std::unexpected(DisplayEnumError::enumeration_failure(
            fmt::format("Error creating DXGI factory to enumerate adapters: {}", hr)));
    }
    LOG_DEBUG("Searching for valid adapters");
    std::vector<std::shared_ptr<MonitorAdapter>> adapters;
    // Indices are asked in order from 0 until DXGI reports not found; an adapter whose description
    // cannot be read is skipped, but later indices are still asked.
    for (UINT i = 0;; ++i) {
        ComPtr<IDXGIAdapter1> adapter;
        hr = factory->EnumAdapters1(i, adapter.put());
        if (hr == kDxgiErrorNotFound) {
            break;
        }
        if (failed(hr)) {
            // No adapter to ask at this index, and nothing says a later one
            // would answer: the list ends here.
            LOG_ERROR("An error occurred while enumerating DXGI adapters: {}", hr);
            break;
        }
        DXGI_ADAPTER_DESC1 desc{};
        hr = adapter->GetDesc1(&desc);
        if (failed(hr)) {
            LOG_ERROR("Error occurred while obtaining DXGI description for an adapter: {}", hr);
            continue;
        }
        LOG_DEBUG("Found DXGI adapter: {}", i);
        // The adapter keeps its enumeration index i, so skipped adapters leave gaps in the
        // indices.
        adapters.push_back(std::make_shared<MonitorAdapter>(std::move(adapter), desc, i));
    }
    LOG_DEBUG("No more adapters");
    LOG_DEBUG("Searching adapters for valid monitors");

    // An output that cannot be obtained is skipped and the next index is
    // asked. An adapter that fails at every further index would never report
    // the end of its outputs, so a run of failures this long ends its list:
    // no adapter drives that many outputs.
    constexpr UINT kMaxOutputFailuresInARow = 16;
    std::vector<DxgiOutput> outputs;
    // Running number across all adapters, advanced only for outputs that are kept.
    uint32_t count = 0;
    for (const auto& adapter : adapters) {
        UINT failures_in_a_row = 0;
        for (UINT c = 0;; ++c) {
            LOG_TRACE("monitor_with_index: {}", c);
            ComPtr<IDXGIOutput> output;
            hr = adapter->adapter->EnumOutputs(c, output.put());
            if (hr == kDxgiErrorNotFound) {
                break;
            }
            if (failed(hr)) {
                LOG_ERROR("An error occurred while obtaining a DXGI adapter monitor: {}", hr);
                if (++failures_in_a_row == kMaxOutputFailuresInARow) {
                    LOG_ERROR("Giving up on the outputs of adapter {} after {} failures in a row",
                              adapter->index, failures_in_a_row);
                    break;
                }
                continue;
            }
            // A success resets the run, so only consecutive failures count toward the limit.
            failures_in_a_row = 0;
            DXGI_OUTPUT_DESC desc{};
            output->GetDesc(&desc);
            std::vector<DXGI_MODE_DESC1> modes;
            UINT num = 1;
            HRESULT list_hr = kSOk;
            {
                ComPtr<IDXGIOutput1> output1;
                list_hr = output->QueryInterface(kIidIdxgioutput1, output1.put_void());
                if (succeeded(list_hr)) {
                    const UINT flags = kDxgiEnumModesInterlaced | kDxgiEnumModesScaling;
                    // The first call, with no buffer, reads the mode count and the second fills a
                    // vector of that size; the vector is then cut to the count returned, never
                    // grown.
                    output1->GetDisplayModeList1(kDxgiFormatR8g8b8a8Unorm, flags, &num, nullptr);
                    modes.resize(num);
                    list_hr = output1->GetDisplayModeList1(kDxgiFormatR8g8b8a8Unorm, flags, &num,
                                                           modes.data());
                    modes.resize(std::min<size_t>(num, modes.size()));
                }
            }
            LOG_TRACE("Number of monitor modes: {}", num);
            // The output is released here on both the kept and the skipped path; the DxgiOutput
            // keeps only its description and modes.
            output.reset();
            LOG_TRACE("Balanced release of dxgi_ouput successful");
            if (failed(list_hr)) {
                LOG_WARN("MonitorAdapterError");
                LOG_ERROR(
                    "An error occurred while obtaining a display's description and details: {}",
                    list_hr);
                // An output without a mode list is dropped without counting toward the failure
                // run, which was already reset.
                continue;
            }
            LOG_DEBUG("Found monitor: {}, {}", adapter->index, c);
            outputs.push_back(DxgiOutput{adapter, desc, std::move(modes), count++, c});
        }
        LOG_TRACE("Exhausted monitors on adapter {}", adapter->index);
    }
    return outputs;
}

std::string adapter_description(const MonitorAdapter& adapter) {
    std::u16string_view field(adapter.desc.Description, 128);
    field = field.substr(0, field.find(u'\0'));
    // A 128-character field cut at its first NUL; text that is not valid UTF-16 gives the
    // fallback.
    std::string out = util::utf16_strict(field).value_or("Unknown adapter description.");
    LOG_TRACE("description: {}", out);
    return out;
}

std::string display_description(const DxgiOutput& output) {
    std::u16string_view field(output.desc.DeviceName, 32);
    // The whole 32-character field, padding included, is decoded and then trimmed of leading and
    // trailing NULs: "DISPLAY1" followed by 24 NULs becomes "DISPLAY1", an all-NUL field becomes
    // empty, and NULs inside the name stay.
    std::string name = util::utf16_strict(field).value_or("Unknown display description");
    LOG_TRACE("name ({}): {}", name.size(), name);
    size_t first = name.find_first_not_of('\0');
    std::string trimmed = first == std::string::npos
                              ? std::string()
                              : name.substr(first, name.find_last_not_of('\0') - first + 1);
    LOG_TRACE("trimmed ({}): {}", trimmed.size(), trimmed);
    return trimmed;
}

}  // namespace quorv_monitor::windows::dxgi
