#pragma once
// A simulated COM object: reference counted as COM objects are (one
// reference at creation, destroyed by the last Release), answering no
// QueryInterface, and counted by the machine from creation to destruction
// so tests see leaks. `Created` and `Destroyed` name the machine's counter.

#include <atomic>
#include <memory>

#include "platform/sim/machine.hpp"
#include "platform/unknwn.hpp"

namespace platform::sim {

template <class Base, void (Machine::*Created)(), void (Machine::*Destroyed)()>
class CountedObject : public Base {
public:
    explicit CountedObject(std::shared_ptr<Machine> m) : machine_(std::move(m)) {
        ((*machine_).*Created)();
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
    ~CountedObject() override { ((*machine_).*Destroyed)(); }
    std::shared_ptr<Machine> machine_;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace platform::sim
