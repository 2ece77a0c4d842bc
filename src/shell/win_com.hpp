#pragma once
// The COM pieces the Windows window needs around WebView2: strings the web
// view allocates, counted references, and one handler object per callback.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "platform/win32_text.hpp"

namespace zandori::shell::win32 {

using platform::win32::utf8;

// Copies a string the web view allocated and frees it.
inline std::string take(LPWSTR text) {
    if (!text) return {};
    std::string copy = utf8(text);
    CoTaskMemFree(text);
    return copy;
}

// A string handed to the web view, which frees it.
inline HRESULT give(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

template <typename T>
class Com {
public:
    Com() = default;
    explicit Com(T* owned) : p_(owned) {}
    ~Com() { reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    // Keeps a reference of its own to `shared`, which its caller still holds.
    void share(T* shared) {
        if (shared) shared->AddRef();
        reset();
        p_ = shared;
    }
    T** put() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// IUnknown for an object of ours that implements one COM interface:
// counted references, and answers for IUnknown and that interface alone.
template <typename Derived, typename Interface>
class ComObject : public Interface {
public:
    explicit ComObject(REFIID iid) : iid_(iid) {}
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> references_{1};
    const IID& iid_;
};

// One COM object for one callback of the web view: the completion and event
// handler interfaces all have a single Invoke.
template <typename Interface, typename Function, typename... Args>
class Handler final : public ComObject<Handler<Interface, Function, Args...>, Interface> {
public:
    Handler(REFIID iid, Function function) : ComObject<Handler, Interface>(iid), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    Function function_;
};

template <typename Interface, typename Function, typename Method>
struct HandlerFor;
template <typename Interface, typename Function, typename Class, typename... Args>
struct HandlerFor<Interface, Function, HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> {
    using type = Handler<Interface, Function, Args...>;
};

// The handler as the one reference its caller owns.
template <typename Interface, typename Function>
Com<Interface> handler(REFIID iid, Function function) {
    using Type = typename HandlerFor<Interface, Function, decltype(&Interface::Invoke)>::type;
    return Com<Interface>(new Type(iid, std::move(function)));
}

}  // namespace zandori::shell::win32
