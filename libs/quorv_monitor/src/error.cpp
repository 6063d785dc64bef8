#include "quorv_monitor/error.hpp"

#include <fmt/format.h>

namespace quorv_monitor {

DisplayConfigError DisplayConfigError::from_result(uint32_t result) {
    switch (result) {
        case 87:
            return Kind::InvalidParameter;
        case 50:
            return Kind::NotSupported;
        case 5:
            return Kind::AccessDenied;
        case 1610:
            return Kind::BadConfiguration;
        default:
            return DisplayConfigError(Kind::Unknown, result);
    }
}

std::string_view DisplayConfigError::name() const {
    switch (kind_) {
        case Kind::InvalidParameter:
            return "InvalidParameter";
        case Kind::NotSupported:
            return "NotSupported";
        case Kind::AccessDenied:
            return "AccessDenied";
        case Kind::BadConfiguration:
            return "BadConfiguration";
        case Kind::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

std::string DisplayConfigError::message() const {
    switch (kind_) {
        case Kind::InvalidParameter:
            return "Invalid parameter";
        case Kind::NotSupported:
            return "Not Supported";
        case Kind::AccessDenied:
            return "Access Denied";
        case Kind::BadConfiguration:
            return "Bad Configuration";
        case Kind::Unknown:
            return fmt::format("Unknown error: {}", code_);
    }
    return {};
}

void DisplayConfigError::debug_fmt(common::DebugFormatter& f) const {
    if (kind_ == Kind::Unknown) {
        f.debug_tuple("Unknown").field(code_).finish();
    } else {
        f.write(name());
    }
}

std::string_view DisplayEnumError::name() const {
    switch (kind_) {
        case Kind::EnumerationFailure:
            return "EnumerationFailure";
        case Kind::OSNotSupported:
            return "OSNotSupported";
        case Kind::GenericError:
            return "GenericError";
        case Kind::ApplyConfigError:
            return "ApplyConfigError";
    }
    return "GenericError";
}

std::string DisplayEnumError::message() const {
    switch (kind_) {
        case Kind::EnumerationFailure:
        case Kind::GenericError:
            return text_;
        case Kind::OSNotSupported:
            return "Monitor information querying is not yet supported on this OS";
        case Kind::ApplyConfigError:
            return "Apply config error: " + config_.message();
    }
    return text_;
}

void DisplayEnumError::debug_fmt(common::DebugFormatter& f) const {
    switch (kind_) {
        case Kind::EnumerationFailure:
        case Kind::GenericError:
            f.debug_tuple(name()).field(text_).finish();
            break;
        case Kind::OSNotSupported:
            f.write(name());
            break;
        case Kind::ApplyConfigError:
            f.debug_tuple(name()).field(config_).finish();
            break;
    }
}

}  // namespace quorv_monitor
