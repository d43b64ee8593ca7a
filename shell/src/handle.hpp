// The one owner of a C object that has a release function: move-only, releases once on every
// path. Each platform names its own kinds (GLib and GObject references, Win32 handles, file
// descriptors) as aliases of it.
#pragma once

#include <type_traits>
#include <utility>

namespace veskaro::shell::detail {

// `T` is the C handle (a pointer, or a descriptor number); `None` the value that owns nothing.
template <class T, auto Release, T None = T{}>
class Handle {
 public:
  Handle() noexcept = default;
  // Takes over the object (a reference, an allocation, a descriptor) the caller owns.
  explicit Handle(T object) noexcept : object_(object) {}
  ~Handle() { reset(); }

  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : object_(std::exchange(other.object_, None)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.object_, None));
    }
    return *this;
  }

  [[nodiscard]] T get() const noexcept { return object_; }
  T operator->() const noexcept requires std::is_pointer_v<T> { return object_; }
  explicit operator bool() const noexcept { return object_ != None; }
  // Gives the object back to the caller.
  [[nodiscard]] T release() noexcept { return std::exchange(object_, None); }
  void reset(T object = None) noexcept {
    if (object_ != None) {
      Release(object_);
    }
    object_ = object;
  }
  // Where a C call that hands out an object writes it; any object held before is released.
  T* put() noexcept {
    reset();
    return &object_;
  }

 private:
  T object_ = None;
};

}  // namespace veskaro::shell::detail
