#pragma once
// The little COM the Windows host needs, without WRL (which mingw-w64 lacks): an owning interface
// pointer, a string the callee allocated, and callback objects for WebView2's completion and event
// handlers, each a one-method interface whose IID the caller names (mingw cannot take
// __uuidof of the SDK's interfaces; the SDK's own IID_ constants are used).

#include <windows.h>
// after windows.h, which it needs
#include <objbase.h>

#include <atomic>
#include <string>
#include <utility>

#include "api/utf16.hpp"

namespace tvrl::desktop::win32 {

// An interface pointer that holds one reference and releases it with its owner.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    // Takes a reference the caller already holds (as a creating function hands it over).
    static ComPtr adopt(T* raw) {
        ComPtr pointer;
        pointer.raw_ = raw;
        return pointer;
    }
    // Adds a reference of its own to one somebody else holds (an event's arguments).
    static ComPtr share(T* raw) {
        if (raw != nullptr) raw->AddRef();
        return adopt(raw);
    }
    ComPtr(const ComPtr& other) : raw_(other.raw_) {
        if (raw_ != nullptr) raw_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(raw_, other.raw_);
        return *this;
    }
    ~ComPtr() {
        if (raw_ != nullptr) raw_->Release();
    }

    T* get() const { return raw_; }
    T* operator->() const { return raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    // For functions that hand out a new reference through an out parameter.
    T** put() {
        *this = ComPtr();
        return &raw_;
    }
    // The same object seen through another of its interfaces, or null.
    template <class U>
    ComPtr<U> query(const IID& iid) const {
        ComPtr<U> other;
        if (raw_ != nullptr) raw_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
        return other;
    }

  private:
    T* raw_ = nullptr;
};

// A string a COM method allocated with CoTaskMemAlloc for its caller.
class CoTaskString {
  public:
    CoTaskString() = default;
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;
    ~CoTaskString() { CoTaskMemFree(raw_); }
    LPWSTR* put() { return &raw_; }
    const wchar_t* get() const { return raw_; }
    std::string utf8() const { return raw_ != nullptr ? api::to_utf8(raw_) : std::string(); }

  private:
    LPWSTR raw_ = nullptr;
};

// A copy of `text` for a COM caller to free with CoTaskMemFree; E_OUTOFMEMORY when none is left.
HRESULT co_task_copy(const std::wstring& text, LPWSTR* out);

// COM interfaces have no virtual destructor; a COM object deletes itself in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// IUnknown for an object of ours that implements one interface, named by its IID: the count
// starts at one, the creator's reference, and the object deletes itself when the last is
// released.
template <class Interface>
class ComObject : public Interface {
  public:
    explicit ComObject(const IID& iid) : iid_(iid) {}
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == iid_) {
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
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual ~ComObject() = default;

  private:
    std::atomic<ULONG> references_{1};
    const IID& iid_;
};

template <class Interface, class Function, class Method = decltype(&Interface::Invoke)>
class Callback;

// One handler interface (WebView2's are all `HRESULT Invoke(…)`) answered by a function.
template <class Interface, class Function, class... Args>
class Callback<Interface, Function, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public ComObject<Interface> {
  public:
    Callback(const IID& iid, Function function)
        : ComObject<Interface>(iid), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

  private:
    Function function_;
};
#pragma GCC diagnostic pop

// A handler object answered by `function`, held by the returned pointer (the one reference);
// whoever it is handed to takes references of their own.
template <class Interface, class Function>
ComPtr<Interface> make_callback(const IID& iid, Function function) {
    return ComPtr<Interface>::adopt(new Callback<Interface, Function>(iid, std::move(function)));
}

}  // namespace tvrl::desktop::win32
