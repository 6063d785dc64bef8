// The present monitor devices, their hardware registry keys and their
// container ids, from the simulated machine. Device lists and keys are
// handles of the machine's handle table ("devinfo", "hkey").

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/registry.hpp"
#include "platform/setupapi.hpp"
#include "platform/sim/machine.hpp"
#include "registry_key.hpp"

namespace platform {

namespace {

// DevInst of a device is its index in devices plus one, so 0 never names a device.
struct DeviceList {
    std::vector<HMONITOR> devices;
};

using Key = sim::RegistryKey;

constexpr std::string_view kDevInfo = "devinfo";
constexpr std::string_view kKey = sim::kRegistryKeyKind;

// Null when the handle table has nothing for h as a "devinfo" handle.
std::shared_ptr<DeviceList> list_of(sim::Machine& m, HDEVINFO h) {
    return std::static_pointer_cast<DeviceList>(
        m.handles().get(reinterpret_cast<HANDLE>(h), kDevInfo));
}

/// The device behind an SP_DEVINFO_DATA of this list, or null.
HMONITOR device_of(const DeviceList& list, const SP_DEVINFO_DATA* data) {
    // Accepts DevInst 1 to size: for a list of two monitors, 1 and 2 map to devices[0] and
    // devices[1], while 0 and 3 give null.
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA) || data->DevInst == 0 ||
        data->DevInst > list.devices.size()) {
        return nullptr;
    }
    return list.devices[data->DevInst - 1];
}

}  // namespace

// Builds a new device list from one snapshot of the displays; only the monitor class yields
// devices, and any other GUID gives an empty list that is still a valid handle. The injected
// device-list error is checked before the arguments, so it wins even over bad arguments.
HDEVINFO SetupDiGetClassDevsExA(const GUID* class_guid, const char* enumerator, HWND, DWORD flags,
                                HDEVINFO existing, const char* machine_name, void* reserved) {
    auto m = sim::Machine::current();
    auto d = m->displays().snapshot();
    if (d.switches().device_list_error) {
        SetLastError(*d.switches().device_list_error);
        return kInvalidDevinfoHandle;
    }
    if (!class_guid || enumerator || existing || machine_name || reserved) {
        SetLastError(kErrorInvalidParameter);
        return kInvalidDevinfoHandle;
    }
    auto list = std::make_shared<DeviceList>();
    if (*class_guid == kGuidDevclassMonitor) {
        for (HMONITOR h : d.monitors()) {
            // Without the present flag every monitor is listed; with it only those marked
            // device_present.
            if (!(flags & kDigcfPresent) || d.monitor(h)->device_present) {
                list->devices.push_back(h);
            }
        }
    }
    // The handle is ended with SetupDiDestroyDeviceInfoList.
    return reinterpret_cast<HDEVINFO>(m->handles().open(std::string(kDevInfo), list));
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data) {
    auto m = sim::Machine::current();
    auto list = list_of(*m, set);
    if (!list) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // An error injected for an index fires before the range check, so it applies even past the
    // list's end; the switches are read from the live displays rather than from the snapshot the
    // list was built from.
    const auto errors = m->displays().switches().enum_device_errors;
    if (auto it = errors.find(index); it != errors.end()) {
        SetLastError(it->second);
        return 0;
    }
    if (index >= list->devices.size()) {
        SetLastError(kErrorNoMoreItems);
        return 0;
    }
    data->ClassGuid = kGuidDevclassMonitor;
    // Index 0 gives DevInst 1, which device_of maps back to devices[0].
    data->DevInst = index + 1;
    data->Reserved = 0;
    return 1;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, SP_DEVINFO_DATA* data, char* id, DWORD size,
                                 DWORD* required) {
    auto m = sim::Machine::current();
    auto list = list_of(*m, set);
    if (!list) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    HMONITOR h = device_of(*list, data);
    // An empty instance id is reported as invalid parameter, the same as bad device data.
    std::string text = h ? m->displays().instance_id(h) : std::string();
    if (text.empty()) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // need counts the terminating NUL, e.g. an 8-character id needs 9; required is set even when
    // the buffer is too small, so a caller can size and retry.
    DWORD need = static_cast<DWORD>(text.size() + 1);
    if (required) {
        *required = need;
    }
    if (!id || size < need) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    std::memcpy(id, text.c_str(), need);
    return 1;
}

// Accepts only global scope with the device key type. The returned "hkey" handle holds the
// monitor's registry values with no path, so RegEnumValueA can read it but RegOpenKeyExW refuses
// subkeys under it; RegCloseKey ends it.
HKEY SetupDiOpenDevRegKey(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD scope, DWORD, DWORD key_type,
                          REGSAM) {
    auto m = sim::Machine::current();
    auto list = list_of(*m, set);
    if (!list) {
        SetLastError(kErrorInvalidHandle);
        return kInvalidHkeyValue;
    }
    HMONITOR h = device_of(*list, data);
    auto msetup = h ? m->displays().monitor(h) : std::nullopt;
    if (!msetup || scope != kDicsFlagGlobal || key_type != kDiregDev) {
        SetLastError(kErrorInvalidParameter);
        return kInvalidHkeyValue;
    }
    if (msetup->registry_key_fails) {
        SetLastError(kErrorFileNotFound);
        return kInvalidHkeyValue;
    }
    auto key = std::make_shared<Key>(Key{msetup->registry, std::nullopt});
    return reinterpret_cast<HKEY>(m->handles().open(std::string(kKey), key));
}

BOOL SetupDiGetDevicePropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, const DEVPROPKEY* property,
                               DEVPROPTYPE* type, BYTE* buffer, DWORD size, DWORD* required,
                               DWORD flags) {
    auto m = sim::Machine::current();
    auto list = list_of(*m, set);
    if (!list) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    HMONITOR h = device_of(*list, data);
    auto msetup = h ? m->displays().monitor(h) : std::nullopt;
    // buffer may be null only for a size query with size 0.
    if (!msetup || !property || !type || flags != 0 || (!buffer && size != 0)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // Only the container id property is served; any other property, or a monitor without a
    // container id, reports not found.
    const bool container = property->fmtid == kDevpkeyDeviceContainerid.fmtid &&
                           property->pid == kDevpkeyDeviceContainerid.pid;
    if (!container || !msetup->container_id) {
        SetLastError(kErrorNotFound);
        return 0;
    }
    const auto& value = *msetup->container_id;
    // required and type are written before the size check, so a size query with size 0 learns both
    // and then fails with insufficient buffer, unless the value is empty.
    if (required) {
        *required = static_cast<DWORD>(value.data.size());
    }
    *type = value.type;
    if (size < value.data.size()) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    std::copy(value.data.begin(), value.data.end(), buffer);
    return 1;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    auto m = sim::Machine::current();
    // Succeeds only when the table closes set as a "devinfo" handle.
    if (!m->handles().close(reinterpret_cast<HANDLE>(set), kDevInfo)) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    return 1;
}

// Reads a key's values by index, for keys opened by path or from a device. name_length goes in as
// capacity including the NUL and comes out as the length without it: "EDID" needs 5 and sets 4.
LSTATUS RegEnumValueA(HKEY hkey, DWORD index, char* name, DWORD* name_length, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* data_length) {
    auto m = sim::Machine::current();
    auto key =
        std::static_pointer_cast<Key>(m->handles().get(reinterpret_cast<HANDLE>(hkey), kKey));
    if (!key) {
        return static_cast<LSTATUS>(kErrorInvalidHandle);
    }
    if (!name || !name_length || reserved || (data && !data_length)) {
        return static_cast<LSTATUS>(kErrorInvalidParameter);
    }
    if (index >= key->values.size()) {
        return static_cast<LSTATUS>(kErrorNoMoreItems);
    }
    const auto& v = key->values[index];
    // A name buffer that is too small returns more-data before any output, with name_length
    // unchanged.
    if (*name_length < v.name.size() + 1) {
        return static_cast<LSTATUS>(kErrorMoreData);
    }
    std::memcpy(name, v.name.c_str(), v.name.size() + 1);
    *name_length = static_cast<DWORD>(v.name.size());
    if (type) {
        *type = v.type;
    }
    // Same size rules as RegQueryValueExW, but here the name has already been copied when a short
    // data buffer returns more-data.
    if (data_length) {
        DWORD capacity = *data_length;
        *data_length = static_cast<DWORD>(v.data.size());
        if (data) {
            if (capacity < v.data.size()) {
                return static_cast<LSTATUS>(kErrorMoreData);
            }
            std::copy(v.data.begin(), v.data.end(), data);
        }
    }
    return static_cast<LSTATUS>(kErrorSuccess);
}

LSTATUS RegCloseKey(HKEY hkey) {
    // The predefined root is not a table handle, so closing it succeeds without touching the
    // table.
    if (hkey == kHkeyLocalMachine) {
        return static_cast<LSTATUS>(kErrorSuccess);
    }
    auto m = sim::Machine::current();
    return m->handles().close(reinterpret_cast<HANDLE>(hkey), kKey)
               ? static_cast<LSTATUS>(kErrorSuccess)
               : static_cast<LSTATUS>(kErrorInvalidHandle);
}

}  // namespace platform
