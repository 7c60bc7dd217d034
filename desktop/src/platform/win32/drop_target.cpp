/*
 * Turns a drag's CF_HDROP data into UTF-8 paths and steers the drag between the view and the
 * receiver. DragEnter works out what the drag carries and keeps it in two flags, because DragOver
 * gets no data object; pass_on turns those flags into the reported effect. Drop reads the data
 * afresh and, for files, goes through the page check, the path filter and the receiver before
 * running the script. DragLeave and Drop both clear the flags for the next drag.
 */
#include "platform/win32/drop_target.hpp"

#include <shellapi.h>

#include "api/utf16.hpp"
#include "host/system_paths.hpp"

namespace tvrl::desktop::win32 {

namespace {

// The drag's data as an HDROP, released with its owner.
struct HdropMedium {
    // On failure `drop` stays null, which is what callers test; a medium never filled keeps
    // TYMED_NULL, so the destructor has nothing to release.
    explicit HdropMedium(IDataObject* data) {
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data == nullptr || FAILED(data->GetData(&format, &medium))) return;
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr)
            drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    }
    // Unlocks first, since ReleaseStgMedium may free the memory behind the handle.
    ~HdropMedium() {
        if (drop != nullptr) GlobalUnlock(medium.hGlobal);
        if (medium.tymed != TYMED_NULL) ReleaseStgMedium(&medium);
    }
    HdropMedium(const HdropMedium&) = delete;
    HdropMedium& operator=(const HdropMedium&) = delete;

    STGMEDIUM medium{};
    HDROP drop = nullptr;
};

}  // namespace

std::optional<std::string> local_drop_path(const std::wstring& name) {
    // Normalising comes before the share test, so "\\?\UNC\server\share\x" has already become
    // "\\server\share\x" and is refused too.
    const auto path = desktop::system_paths::lexical(name);
    // A drive's path; "\\server\share\…" is a file on another computer.
    if (!path || path->native().starts_with(L"\\\\")) return std::nullopt;
    auto utf8 = api::utf8_of(*path);
    // The limit is in UTF-8 bytes, not wide characters: "é" counts as two.
    if (utf8.size() > desktop::kMaxDroppedPathBytes) return std::nullopt;
    return utf8;
}

std::vector<std::string> dropped_files(IDataObject* data) {
    std::vector<std::string> paths;
    const HdropMedium files(data);
    if (files.drop == nullptr) return paths;
    const UINT count = DragQueryFileW(files.drop, 0xFFFFFFFF, nullptr, 0);
    // The cap counts paths kept, so skipped names don't use it up.
    for (UINT i = 0; i < count && paths.size() < desktop::kMaxDroppedFiles; ++i) {
        // The length leaves out the terminating null: a 12-character name needs a buffer of 13,
        // and the resize then cuts the string back to the 12 copied.
        const UINT length = DragQueryFileW(files.drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring name(length + 1, L'\0');
        name.resize(DragQueryFileW(files.drop, i, name.data(), length + 1));
        if (auto path = local_drop_path(name)) paths.push_back(std::move(*path));
    }
    return paths;
}

// The count starts at one; that reference is the caller's to release.
IDropTarget* DropTarget::create(const desktop::AppOrigins& origins,
                                std::shared_ptr<desktop::FileGrants> files, DropSite site) {
    return new DropTarget(origins, std::move(files), std::move(site));
}

DropTarget::DropTarget(const desktop::AppOrigins& origins,
                       std::shared_ptr<desktop::FileGrants> files, DropSite site)
    : origins_(origins), receiver_(std::move(files)), site_(std::move(site)) {}

HRESULT DropTarget::QueryInterface(REFIID id, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DropTarget::AddRef() {
    return ++references_;
}

ULONG DropTarget::Release() {
    // Kept in a local because no member may be read after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

namespace {

bool carries_files(IDataObject* data) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data != nullptr && data->QueryGetData(&format) == S_OK;
}

}  // namespace

// The view hears of the drag; for files the answer is a copy while local files are dragged over
// the app's own page (the files stay where they are), for anything else the view's own.
template <class PassOn>
HRESULT DropTarget::pass_on(DWORD* effect, PassOn&& to_view) {
    // Read before the view is called, as the view writes its own answer to the same variable. If
    // the source allows copy and move (3) and the view answers none (0), local files still get 3 &
    // 1, a copy.
    const DWORD allowed = effect != nullptr ? *effect : DROPEFFECT_NONE;
    if (site_.view != nullptr) to_view();
    if (effect == nullptr) return S_OK;
    if (files_) {
        *effect = local_files_ && origins_.contains(site_.page()) ? DROPEFFECT_COPY & allowed
                                                                  : DROPEFFECT_NONE;
    } else if (site_.view == nullptr) {
        *effect = DROPEFFECT_NONE;
    }
    return S_OK;
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    files_ = carries_files(data);
    local_files_ = files_ && !dropped_files(data).empty();
    return pass_on(effect, [&] { site_.view->DragEnter(data, keys, point, effect); });
}

HRESULT DropTarget::DragOver(DWORD keys, POINTL point, DWORD* effect) {
    return pass_on(effect, [&] { site_.view->DragOver(keys, point, effect); });
}

HRESULT DropTarget::DragLeave() {
    files_ = local_files_ = false;
    if (site_.view != nullptr) site_.view->DragLeave();
    return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    // Asks the data as well, so files are kept from the view even when the flag is not set.
    const bool files = files_ || carries_files(data);
    files_ = local_files_ = false;
    if (!files) {
        if (site_.view != nullptr) return site_.view->Drop(data, keys, point, effect);
        if (effect != nullptr) *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    // The view saw the drag come; it sees it go, never land.
    if (site_.view != nullptr) site_.view->DragLeave();
    const DWORD allowed = effect != nullptr ? *effect : DROPEFFECT_NONE;
    // Set early so that each return below reports nothing taken; only a script that was run
    // changes it to a copy.
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    // Read again at the drop: the page may have moved on since the drag came in.
    if (!origins_.contains(site_.page())) return S_OK;
    auto paths = dropped_files(data);
    if (paths.empty()) return S_OK;
    const POINT at = site_.to_page(point);
    const auto script = receiver_.receive_paths(std::move(paths), at.x, at.y);
    if (!script) return S_OK;
    site_.run_script(*script);
    if (effect != nullptr) *effect = DROPEFFECT_COPY & allowed;
    return S_OK;
}

}  // namespace tvrl::desktop::win32
