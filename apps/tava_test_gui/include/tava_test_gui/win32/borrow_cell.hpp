#pragma once
// A value that handlers on one thread take in turn, either shared (any
// number at once) or exclusive (alone). Taking it in a way that conflicts
// with a borrow still held is a programming error: the program ends with
// "already borrowed" or "already mutably borrowed". Not thread-safe: the
// window's state lives on the GUI thread only.

#include <optional>
#include <utility>

#include "tava_test_gui/fatal.hpp"

namespace tava_test_gui::win32 {

template <class T>
class BorrowCell {
public:
    /// A borrow; it ends with the guard or with `release`.
    template <class U>
    class Guard {
    public:
        Guard(Guard&& o) noexcept : cell_(std::exchange(o.cell_, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() { release(); }

        U& operator*() const { return cell_->value_; }
        U* operator->() const { return &cell_->value_; }
        /// Ends the borrow before the guard goes.
        void release() {
            if (cell_ != nullptr) {
                cell_->end(std::is_const_v<U>);
                cell_ = nullptr;
            }
        }

    private:
        friend class BorrowCell;
        explicit Guard(BorrowCell* cell) : cell_(cell) {}
        BorrowCell* cell_;
    };
    using Ref = Guard<const T>;
    using RefMut = Guard<T>;

    explicit BorrowCell(T value) : value_(std::move(value)) {}
    BorrowCell(const BorrowCell&) = delete;
    BorrowCell& operator=(const BorrowCell&) = delete;

    /// A shared borrow; fatal while an exclusive one is held.
    Ref borrow() {
        if (exclusive_) {
            fatal_error("already mutably borrowed");
        }
        ++shared_;
        return Ref(this);
    }
    /// The exclusive borrow; fatal while any borrow is held.
    RefMut borrow_mut() {
        if (in_use()) {
            fatal_error("already borrowed");
        }
        exclusive_ = true;
        return RefMut(this);
    }
    /// The exclusive borrow, or none while the value is in use.
    std::optional<RefMut> try_borrow_mut() {
        if (in_use()) {
            return std::nullopt;
        }
        exclusive_ = true;
        return RefMut(this);
    }
    bool in_use() const { return exclusive_ || shared_ > 0; }

private:
    void end(bool shared) {
        if (shared) {
            --shared_;
        } else {
            exclusive_ = false;
        }
    }

    T value_;
    int shared_ = 0;
    bool exclusive_ = false;
};

}  // namespace tava_test_gui::win32
