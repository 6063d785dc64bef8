#pragma once
// The DXGI family: the factory, its adapters, their outputs and each output's
// display-mode list. Objects are reference counted as COM objects are: every
// interface handed out carries one reference that its receiver releases.

#include <cstddef>

#include "platform/display_types.hpp"
#include "platform/gdi.hpp"
#include "platform/shell.hpp"
#include "platform/unknwn.hpp"

namespace platform {

inline constexpr HRESULT kDxgiErrorNotFound = static_cast<HRESULT>(0x887A0002);
inline constexpr HRESULT kDxgiErrorMoreData = static_cast<HRESULT>(0x887A0003);
inline constexpr HRESULT kDxgiErrorNotCurrentlyAvailable = static_cast<HRESULT>(0x887A0022);
inline constexpr HRESULT kDxgiErrorInvalidCall = static_cast<HRESULT>(0x887A0001);

// {770AAE78-F26F-4DBA-A829-253C83D1B387}
inline constexpr GUID kIidIdxgifactory1 = {
    0x770AAE78, 0xF26F, 0x4DBA, {0xA8, 0x29, 0x25, 0x3C, 0x83, 0xD1, 0xB3, 0x87}};
// {00CDDEA8-939B-4B83-A340-A685226666CC}
inline constexpr GUID kIidIdxgioutput1 = {
    0x00CDDEA8, 0x939B, 0x4B83, {0xA3, 0x40, 0xA6, 0x85, 0x22, 0x66, 0x66, 0xCC}};

enum DXGI_FORMAT : uint32_t { kDxgiFormatUnknown = 0, kDxgiFormatR8g8b8a8Unorm = 28 };

enum DXGI_MODE_ROTATION : int32_t {
    kDxgiModeRotationUnspecified = 0,
    kDxgiModeRotationIdentity = 1,
    kDxgiModeRotationRotate90 = 2,
    kDxgiModeRotationRotate180 = 3,
    kDxgiModeRotationRotate270 = 4,
};

inline constexpr UINT kDxgiEnumModesInterlaced = 0x1;
inline constexpr UINT kDxgiEnumModesScaling = 0x2;

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_MODE_DESC1 {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
    BOOL Stereo;
};

struct DXGI_OUTPUT_DESC {
    char16_t DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};

struct DXGI_ADAPTER_DESC1 {
    char16_t Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    size_t DedicatedVideoMemory;
    size_t DedicatedSystemMemory;
    size_t SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

class IDXGIOutput : public IUnknown {
public:
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
};

class IDXGIOutput1 : public IDXGIOutput {
public:
    /// `desc` null: the number of modes in `*num_modes`. Otherwise up to
    /// `*num_modes` entries (kDxgiErrorMoreData when there are more).
    virtual HRESULT GetDisplayModeList1(DXGI_FORMAT format, UINT flags, UINT* num_modes,
                                        DXGI_MODE_DESC1* desc) = 0;
};

class IDXGIAdapter1 : public IUnknown {
public:
    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;
    /// kDxgiErrorNotFound past the last output.
    virtual HRESULT EnumOutputs(UINT output, IDXGIOutput** out) = 0;
};

class IDXGIFactory1 : public IUnknown {
public:
    /// kDxgiErrorNotFound past the last adapter.
    virtual HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** out) = 0;
};

/// `riid` must be kIidIdxgifactory1; `*factory` receives an IDXGIFactory1.
HRESULT CreateDXGIFactory1(const GUID& riid, void** factory);

}  // namespace platform
