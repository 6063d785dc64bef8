#pragma once
// A simulated COM object: reference counted as COM objects are (one
// reference at creation, destroyed by the last Release), answering no
// QueryInterface, and counted by the machine from creation to destruction
// so tests see leaks. `Count` moves the machine's counter by one (+1 made,
// -1 gone).

#include <atomic>
#include <memory>

#include "platform/sim/machine.hpp"
#include "platform/unknwn.hpp"

namespace platform::sim {

template <class Base, void (*Count)(Machine&, int)>
class CountedObject : public Base {
public:
    explicit CountedObject(std::shared_ptr<Machine> m) : machine_(std::move(m)) {
        Count(*machine_, 1);
    }
    HRESULT QueryInterface(const GUID&, void** object) override {
        if (object) {
            *object = nullptr;
        }
        return kENointerface;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ~CountedObject() override { Count(*machine_, -1); }
    std::shared_ptr<Machine> machine_;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace platform::sim
