#pragma once
// File drops on the window, as Windows delivers them: an IDropTarget in front of the view that
// reads the dragged files' paths (CF_HDROP) and hands the local ones to the shared receiver, which
// grants them like an open dialog's answer and makes the script that tells the page where they
// landed. Only the app's own page gets files. The view still sees every drag come, move and go
// (so the page's drop target lights up), but a drop of files is taken here, never passed on, so
// the view never loads a dropped file; any other drop (text into a text field) is the view's.

#include <windows.h>
// after windows.h, which it needs
#include <ole2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/drops.hpp"
#include "host/grants.hpp"

namespace tvrl::desktop::win32 {

// A dropped file's name as the grants take it (UTF-8): a drive's path as the system reads it; a
// file on another computer ("\\server\share\…"), a device or a relative name gives nothing.
std::optional<std::string> local_drop_path(const std::wstring& name);

// The local files of a drag's data (UTF-8): drive paths as the system reads them; a file on
// another computer ("\\server\share\…"), a device or a relative name is left out. At most
// desktop::kMaxDroppedFiles; nothing when the data carries no files.
std::vector<std::string> dropped_files(IDataObject* data);

// What the window tells the drop target about itself.
struct DropSite {
    std::function<std::string()> page;     // the address the view shows now
    std::function<POINT(POINTL)> to_page;  // a screen point in the page's coordinates
    std::function<void(const std::string& script)> run_script;  // in the page
    IDropTarget* view = nullptr;  // the view's own drag handling, when it has one; outlives this
};

// COM interfaces have no virtual destructor; a COM object deletes itself in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class DropTarget final : public IDropTarget {
  public:
    // A COM object: it lives while references to it are held (RegisterDragDrop takes one).
    // `origins` must outlive it.
    static IDropTarget* create(const desktop::AppOrigins& origins,
                               std::shared_ptr<desktop::FileGrants> files, DropSite site);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

  private:
    DropTarget(const desktop::AppOrigins& origins, std::shared_ptr<desktop::FileGrants> files,
               DropSite site);
    ~DropTarget() = default;
    template <class PassOn>
    HRESULT pass_on(DWORD* effect, PassOn&& to_view);

    std::atomic<ULONG> references_{1};
    const desktop::AppOrigins& origins_;
    desktop::DropReceiver receiver_;
    DropSite site_;
    bool files_ = false;        // the drag under way carries files: its drop is taken here
    bool local_files_ = false;  // and some of them are local
};
#pragma GCC diagnostic pop

}  // namespace tvrl::desktop::win32
