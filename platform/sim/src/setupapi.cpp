// The present monitor devices, their hardware registry keys and their
// container ids, from the simulated machine. Device lists and keys are
// handles of the machine's handle table ("devinfo", "hkey").

#include <algorithm>
#include <cstring>

#include "platform/registry.hpp"
#include "platform/setupapi.hpp"
#include "platform/sim/machine.hpp"

namespace platform {

namespace {

struct DeviceList {
    std::vector<HMONITOR> devices;
};

struct Key {
    std::vector<sim::RegistryValue> values;
};

constexpr std::string_view kDevInfo = "devinfo";
constexpr std::string_view kKey = "hkey";

std::shared_ptr<DeviceList> list_of(sim::Machine& m, HDEVINFO h) {
    return std::static_pointer_cast<DeviceList>(
        m.handles().get(reinterpret_cast<HANDLE>(h), kDevInfo));
}

/// The device behind an SP_DEVINFO_DATA of this list, or null.
HMONITOR device_of(const DeviceList& list, const SP_DEVINFO_DATA* data) {
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA) || data->DevInst == 0 ||
        data->DevInst > list.devices.size()) {
        return nullptr;
    }
    return list.devices[data->DevInst - 1];
}

}  // namespace

HDEVINFO SetupDiGetClassDevsExA(const GUID* class_guid, const char* enumerator, HWND, DWORD flags,
                                HDEVINFO existing, const char* machine_name, void* reserved) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    if (m->device_list_error) {
        SetLastError(*m->device_list_error);
        return INVALID_DEVINFO_HANDLE;
    }
    if (!class_guid || enumerator || existing || machine_name || reserved) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_DEVINFO_HANDLE;
    }
    auto list = std::make_shared<DeviceList>();
    if (*class_guid == GUID_DEVCLASS_MONITOR) {
        for (HMONITOR h : m->monitors()) {
            if (!(flags & DIGCF_PRESENT) || m->monitor(h)->device_present) {
                list->devices.push_back(h);
            }
        }
    }
    return reinterpret_cast<HDEVINFO>(m->handles().open(std::string(kDevInfo), list));
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    auto list = list_of(*m, set);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (auto it = m->enum_device_errors.find(index); it != m->enum_device_errors.end()) {
        SetLastError(it->second);
        return 0;
    }
    if (index >= list->devices.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return 0;
    }
    data->ClassGuid = GUID_DEVCLASS_MONITOR;
    data->DevInst = index + 1;
    data->Reserved = 0;
    return 1;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, SP_DEVINFO_DATA* data, char* id, DWORD size,
                                 DWORD* required) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    auto list = list_of(*m, set);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    HMONITOR h = device_of(*list, data);
    if (!h || !m->monitor(h)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text = m->instance_id(h);
    DWORD need = static_cast<DWORD>(text.size() + 1);
    if (required) {
        *required = need;
    }
    if (!id || size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(id, text.c_str(), need);
    return 1;
}

HKEY SetupDiOpenDevRegKey(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD scope, DWORD, DWORD key_type,
                          REGSAM) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    auto list = list_of(*m, set);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HKEY_VALUE;
    }
    HMONITOR h = device_of(*list, data);
    const auto* mspec = h ? m->monitor(h) : nullptr;
    if (!mspec || scope != DICS_FLAG_GLOBAL || key_type != DIREG_DEV) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HKEY_VALUE;
    }
    if (mspec->registry_key_fails) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HKEY_VALUE;
    }
    auto key = std::make_shared<Key>(Key{mspec->registry});
    return reinterpret_cast<HKEY>(m->handles().open(std::string(kKey), key));
}

BOOL SetupDiGetDevicePropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, const DEVPROPKEY* property,
                               DEVPROPTYPE* type, BYTE* buffer, DWORD size, DWORD* required,
                               DWORD flags) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    auto list = list_of(*m, set);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    HMONITOR h = device_of(*list, data);
    const auto* mspec = h ? m->monitor(h) : nullptr;
    if (!mspec || !property || !type || flags != 0 || (!buffer && size != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool container = property->fmtid == DEVPKEY_Device_ContainerId.fmtid &&
                           property->pid == DEVPKEY_Device_ContainerId.pid;
    if (!container || !mspec->container_id) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    const auto& value = *mspec->container_id;
    if (required) {
        *required = static_cast<DWORD>(value.data.size());
    }
    *type = value.type;
    if (size < value.data.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(value.data.begin(), value.data.end(), buffer);
    return 1;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    if (!m->handles().close(reinterpret_cast<HANDLE>(set), kDevInfo)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

LSTATUS RegEnumValueA(HKEY hkey, DWORD index, char* name, DWORD* name_length, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* data_length) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    auto key =
        std::static_pointer_cast<Key>(m->handles().get(reinterpret_cast<HANDLE>(hkey), kKey));
    if (!key) {
        return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    }
    if (!name || !name_length || reserved || (data && !data_length)) {
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    }
    if (index >= key->values.size()) {
        return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    }
    const auto& v = key->values[index];
    if (*name_length < v.name.size() + 1) {
        return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    std::memcpy(name, v.name.c_str(), v.name.size() + 1);
    *name_length = static_cast<DWORD>(v.name.size());
    if (type) {
        *type = v.type;
    }
    if (data_length) {
        DWORD capacity = *data_length;
        *data_length = static_cast<DWORD>(v.data.size());
        if (data) {
            if (capacity < v.data.size()) {
                return static_cast<LSTATUS>(ERROR_MORE_DATA);
            }
            std::copy(v.data.begin(), v.data.end(), data);
        }
    }
    return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegCloseKey(HKEY hkey) {
    auto m = sim::Machine::current();
    std::lock_guard g(m->mutex());
    return m->handles().close(reinterpret_cast<HANDLE>(hkey), kKey)
               ? static_cast<LSTATUS>(ERROR_SUCCESS)
               : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}

}  // namespace platform
