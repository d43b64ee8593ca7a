// COM for the web view: a counted reference, and a WebView2 completion or event handler around
// a function (the COM object the SDK's Add and Create calls take, reference-counted, answering
// its own interface only).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace veskaro::shell::win32 {

// A counted COM reference: takes ownership of one reference and releases it once.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr adopt(Interface* pointer) noexcept {
    ComPtr owner;
    owner.pointer_ = pointer;
    return owner;
  }
  // Adds a reference of its own.
  static ComPtr share(Interface* pointer) noexcept {
    if (pointer != nullptr) {
      pointer->AddRef();
    }
    return adopt(pointer);
  }

  [[nodiscard]] Interface* get() const noexcept { return pointer_; }
  Interface* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }
  // The place a COM call writes a new reference to; any old one is released first.
  Interface** put() noexcept {
    reset();
    return &pointer_;
  }
  void reset() noexcept {
    if (pointer_ != nullptr) {
      std::exchange(pointer_, nullptr)->Release();
    }
  }

 private:
  Interface* pointer_ = nullptr;
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
template <typename Interface, typename... Args>
class ComCallback final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // Created with one reference, which the caller releases after handing it to the SDK.
  static ComCallback* make(const IID& iid, Function function) {
    return new ComCallback(iid, std::move(function));
  }
  ComCallback(const ComCallback&) = delete;
  ComCallback& operator=(const ComCallback&) = delete;
  ComCallback(ComCallback&&) = delete;
  ComCallback& operator=(ComCallback&&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ComCallback(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}
  ~ComCallback() = default;

  std::atomic<ULONG> references_{1};
  const IID& iid_;
  Function function_;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace veskaro::shell::win32
