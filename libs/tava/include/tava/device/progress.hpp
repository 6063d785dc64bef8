#pragma once
// The firmware-update progress callback: a shared callable that receives the
// progress in percent. Copies share one callable (atomic reference counts),
// and it may be called from any thread.

#include <functional>
#include <memory>

namespace tava::device {

/// Writes INFO "Firmware update progress: 42.0%" under "tava::device".
void log_progress(float percent);

class ProgressCallback {
public:
    using Function = std::function<void(float)>;

    /// A new instance of the default body, `log_progress`.
    ProgressCallback();
    /// A new instance of `body`; an empty function is replaced by the default.
    explicit ProgressCallback(Function body);

    void operator()(float percent) const { (*body_)(percent); }
    /// True when both share one instance.
    bool same_instance(const ProgressCallback& other) const { return body_ == other.body_; }

private:
    std::shared_ptr<const Function> body_;
};

}  // namespace tava::device
