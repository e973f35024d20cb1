// A unit of work, `void()`, that can only be moved. A closure of up to
// kInlineSize bytes is kept inside the Task itself, so handing a call's
// closure to a worker or to the main queue allocates nothing; a larger one
// is kept on the heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace rumo {

class Task {
 public:
  // Room for a dispatched call's closure: a pointer, a shared pointer, the
  // message bytes and the responder.
  static constexpr size_t kInlineSize = 96;

  Task() = default;
  Task(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): as std::function
  template <class F, class Fn = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<Fn, Task> && std::is_invocable_r_v<void, Fn&>>>
  Task(F&& f) {  // NOLINT(google-explicit-constructor): any callable converts, as to std::function
    if constexpr (Fits<Fn>()) {
      ::new (static_cast<void*>(storage_)) Fn(std::forward<F>(f));
      ops_ = &kOps<Fn>;
    } else {
      ::new (static_cast<void*>(storage_)) Boxed<Fn>{std::make_unique<Fn>(std::forward<F>(f))};
      ops_ = &kOps<Boxed<Fn>>;
    }
  }
  Task(Task&& other) noexcept { Take(other); }
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Reset();
      Take(other);
    }
    return *this;
  }
  Task& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }
  ~Task() { Reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  void operator()() { ops_->call(storage_); }

  // Whether a closure of type F is kept in place (for tests).
  template <class F>
  static constexpr bool Fits() {
    return sizeof(F) <= kInlineSize && alignof(F) <= alignof(std::max_align_t) &&
           std::is_nothrow_move_constructible_v<F>;
  }

 private:
  struct Ops {
    void (*call)(void* self);
    // Move-constructs at `to` from `from`, then destroys `from`.
    void (*relocate)(void* from, void* to) noexcept;
    void (*destroy)(void* self) noexcept;
  };

  template <class F>
  struct Boxed {
    std::unique_ptr<F> f;
    void operator()() { (*f)(); }
  };

  template <class F>
  static constexpr Ops kOps = {
      [](void* self) { (*static_cast<F*>(self))(); },
      [](void* from, void* to) noexcept {
        ::new (to) F(std::move(*static_cast<F*>(from)));
        static_cast<F*>(from)->~F();
      },
      [](void* self) noexcept { static_cast<F*>(self)->~F(); },
  };

  void Take(Task& other) noexcept {
    if (other.ops_ == nullptr) return;
    other.ops_->relocate(other.storage_, storage_);
    ops_ = std::exchange(other.ops_, nullptr);
  }
  void Reset() noexcept {
    if (ops_ == nullptr) return;
    std::exchange(ops_, nullptr)->destroy(storage_);
  }

  alignas(std::max_align_t) unsigned char storage_[kInlineSize];
  const Ops* ops_ = nullptr;
};

}  // namespace rumo
