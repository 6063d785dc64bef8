#pragma once
// The DXGI view of the displays: graphics adapters and their outputs, with
// each output's desktop rectangle, rotation, monitor handle and mode list.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_ptr.hpp"
#include "platform/dxgi.hpp"
#include "quorv_monitor/error.hpp"

namespace quorv_monitor::windows::dxgi {

/// One DXGI adapter, shared by the records of its outputs. It owns one
/// reference to the adapter interface and releases it when the last share
/// goes.
class MonitorAdapter {
public:
    MonitorAdapter(platform::ComPtr<platform::IDXGIAdapter1> adapter,
                   platform::DXGI_ADAPTER_DESC1 desc, uint32_t index)
        : adapter(std::move(adapter)), desc(desc), index(index) {}
    ~MonitorAdapter();
    MonitorAdapter(const MonitorAdapter&) = delete;
    MonitorAdapter& operator=(const MonitorAdapter&) = delete;

    platform::ComPtr<platform::IDXGIAdapter1> adapter;
    platform::DXGI_ADAPTER_DESC1 desc;
    uint32_t index;
};

struct DxgiOutput {
    std::shared_ptr<MonitorAdapter> adapter;
    platform::DXGI_OUTPUT_DESC desc{};
    std::vector<platform::DXGI_MODE_DESC1> modes;
    /// Position among all outputs the pass kept, over all adapters.
    uint32_t index = 0;
    /// The EnumOutputs index on its adapter.
    uint32_t output_index = 0;
};

/// Every output of every adapter, in adapter and output order.
[[nodiscard]] std::expected<std::vector<DxgiOutput>, DisplayEnumError> enum_dxgi_monitors();

/// The adapter's description up to its NUL.
std::string adapter_description(const MonitorAdapter& adapter);
/// The output's GDI device name (\\.\DISPLAY1), NULs trimmed.
std::string display_description(const DxgiOutput& output);

}  // namespace quorv_monitor::windows::dxgi
