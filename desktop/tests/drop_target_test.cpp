// File drops as Windows delivers them: a drag's data carrying an HDROP, read back with
// DragQueryFileW, the local files granted and announced to the app's own page only.
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, which they need
#include <shlobj.h>

#include <cstring>

#include "api/utf16.hpp"
#include "platform/win32/drop_target.hpp"

namespace tvrl::desktop::win32 {
namespace {

// A drag's data as a file manager hands it over: the files as a wide HDROP, or no files at all.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class DraggedFiles final : public IDataObject {
  public:
    // Builds the name list in the layout an HDROP uses: each name ends with a null and one more
    // null closes the list, so {"a", "b"} becomes a, 0, b, 0, 0. With as_files false the names are
    // still built, but no format is offered.
    explicit DraggedFiles(std::vector<std::string> files, bool as_files = true)
        : as_files_(as_files) {
        for (const auto& file : files) names_ += api::to_utf16(file) + L'\0';
        names_ += L'\0';
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!IsEqualIID(id, IID_IUnknown) && !IsEqualIID(id, IID_IDataObject)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // The block holds the header and then the names, counted in bytes. For the single name
        // C:\a.jpg that is 8 characters and 2 nulls, so 10 wide characters or 20 bytes after the
        // header.
        const std::size_t bytes = sizeof(DROPFILES) + names_.size() * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
        // pFiles is the offset of the names from the start of the block, so it must match where
        // the memcpy below writes, directly after the header. fWide marks the names as UTF-16;
        // without it they would be read as single-byte text.
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        std::memcpy(header + 1, names_.data(), names_.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        *medium = STGMEDIUM{};
        // pUnkForRelease stays null from the reset above, which by the COM rules makes the
        // receiver the owner of the block, to be freed with ReleaseStgMedium. Each call therefore
        // allocates a new block.
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // tymed is a set of flags, so a caller that accepts several media still matches as long as
        // global memory is among them.
        return as_files_ && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL)
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

  private:
    bool as_files_;
    std::wstring names_;
};
#pragma GCC diagnostic pop

// The Cyrillic names and the space would expose a lossy conversion between UTF-8 and UTF-16. The
// first two paths are on a drive, the third is on a network share and counts as not local.
const std::string kHouse = R"(C:\Users\Анна\Фото\Дом у реки.jpg)";
const std::string kGarden = R"(C:\Users\Анна\Фото\сад.png)";
const std::string kShared = R"(\\server\share\фото.jpg)";

TEST(DroppedFiles, AreTheLocalOnesAsTheSystemReadsThem) {
    DraggedFiles data({kHouse, kShared, R"(c:/Users/Анна/Фото/../Фото/сад.png)", "relative.jpg",
                       R"(\\.\pipe\tvrl)", R"(\\?\UNC\server\share\фото.jpg)",
                       R"(\\?\C:\Users\Анна\Фото\Дом у реки.jpg)"});
    EXPECT_EQ(dropped_files(&data),
              (std::vector<std::string>{kHouse, R"(c:\Users\Анна\Фото\сад.png)", kHouse}));
    DraggedFiles text({kHouse}, false);
    EXPECT_TRUE(dropped_files(&text).empty()) << "no HDROP, no files";
}

// Offers 20 files more than the limit and expects the list to be cut there, not the whole drop to
// be refused.
TEST(DroppedFiles, StopAtTheFileLimit) {
    std::vector<std::string> many;
    for (std::size_t i = 0; i < desktop::kMaxDroppedFiles + 20; ++i)
        many.push_back(R"(C:\photos\)" + std::to_string(i) + ".jpg");
    DraggedFiles data(many);
    EXPECT_EQ(dropped_files(&data).size(), desktop::kMaxDroppedFiles);
}

// The view's own drag handling: records what reaches it and answers a move.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ViewDrops final : public IDropTarget {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        return answer("enter", effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        return answer("over", effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return answer("leave", nullptr); }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        return answer("drop", effect);
    }
    std::vector<std::string> heard;

  private:
    // Answers with a move on purpose: the target reports a copy for files, so the effect left
    // behind shows whose answer reached the caller. DragLeave has no effect parameter and passes
    // null.
    HRESULT answer(const char* what, DWORD* effect) {
        heard.emplace_back(what);
        if (effect != nullptr) *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
};
#pragma GCC diagnostic pop

// What a DropTarget needs from its window, with the results kept where a test can read them. The
// callbacks made in target() capture this, so the scene must outlive the target. A change to page
// is seen on the next call, but view is copied and has to be set before target() is called.
struct Scene {
    std::string page = "tvrl://app/index.html";
    std::vector<std::string> scripts;
    std::shared_ptr<desktop::FileGrants> files = std::make_shared<desktop::FileGrants>();
    desktop::AppOrigins origins{{"tvrl://app"}};
    IDropTarget* view = nullptr;

    // A target whose view starts 100 and 50 pixels into the screen.
    IDropTarget* target() {
        return DropTarget::create(
            origins, files,
            {.page = [this] { return page; },
             .to_page =
                 [](POINTL at) {
                     // Turns screen coordinates into page coordinates: a drop at (500, 300)
                     // reaches the page as (400, 250).
                     return POINT{at.x - 100, at.y - 50};
                 },
             .run_script = [this](const std::string& script) { scripts.push_back(script); },
             .view = view});
    }
};

TEST(DropTarget, GrantsTheLocalFilesAndTellsThePageWhere) {
    Scene scene;
    IDropTarget* target = scene.target();
    DraggedFiles data({kHouse, kShared});
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    ASSERT_EQ(target->DragEnter(&data, MK_LBUTTON, {500, 300}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY}) << "a copy: the files stay where they are";
    // The effect is both input and output, so it is set to the allowed effects again before each
    // call; otherwise the previous answer would be taken as the offer.
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragOver(MK_LBUTTON, {510, 310}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->Drop(&data, 0, {500, 300}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    ASSERT_EQ(scene.scripts.size(), 1u);
    // The position is that of the drop itself: the last DragOver at (510, 310) would have given
    // (410, 260). The shared file is missing from the script as well as from the grants.
    EXPECT_EQ(scene.scripts[0], desktop::drop_script({{kHouse}, 400, 250}));
    EXPECT_TRUE(scene.files->may_read(api::path_from_utf8(kHouse)));
    EXPECT_FALSE(scene.files->may_read(api::path_from_utf8(kShared)));
    EXPECT_FALSE(scene.files->take_write(api::path_from_utf8(kHouse))) << "read, never written";
    // create() hands over one reference, and a count of zero here shows that the target kept no
    // further reference to itself.
    EXPECT_EQ(target->Release(), 0u);
}

// The view sees files come and go, so the page can show its drop target, but never gets their
// drop; anything else, text for a text field, is the view's to drop.
TEST(DropTarget, PassesOnEveryDragButADropOfFiles) {
    ViewDrops view;
    Scene scene;
    scene.view = &view;
    IDropTarget* target = scene.target();
    DraggedFiles files({kHouse});
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragEnter(&files, MK_LBUTTON, {500, 300}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    target->DragOver(MK_LBUTTON, {510, 310}, &effect);
    target->Drop(&files, 0, {510, 310}, &effect);
    // The view hears "leave" in place of the drop, so a drag it saw enter is also ended for it.
    EXPECT_EQ(view.heard, (std::vector<std::string>{"enter", "over", "leave"}));
    EXPECT_EQ(scene.scripts.size(), 1u);

    view.heard.clear();
    // The object carries kGarden but refuses CF_HDROP, so a grant for that path below would mean
    // the names were read some other way.
    DraggedFiles text({kGarden}, false);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragEnter(&text, MK_LBUTTON, {500, 300}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_MOVE}) << "the view's own answer";
    target->Drop(&text, 0, {500, 300}, &effect);
    EXPECT_EQ(view.heard, (std::vector<std::string>{"enter", "drop"}));
    // Still the one script from the file drop above; the text drop adds none.
    EXPECT_EQ(scene.scripts.size(), 1u);
    EXPECT_FALSE(scene.files->may_read(api::path_from_utf8(kGarden)));
    target->Release();
}

struct RefusedCase {
    const char* name;
    std::string page;
    std::vector<std::string> files;
    bool as_files;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of a raw dump of the struct.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedDrop : public testing::TestWithParam<RefusedCase> {};

// The scene has no view here, so the "none" effect is the target's own answer. Drop is called even
// after DragEnter refused, to show that it checks for itself and does not rely on the caller
// stopping.
TEST_P(RefusedDrop, GrantsNothingAndTellsNoPage) {
    Scene scene;
    scene.page = GetParam().page;
    IDropTarget* target = scene.target();
    DraggedFiles data(GetParam().files, GetParam().as_files);
    DWORD effect = DROPEFFECT_COPY;
    target->DragEnter(&data, MK_LBUTTON, {500, 300}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    effect = DROPEFFECT_COPY;
    target->Drop(&data, 0, {500, 300}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    EXPECT_TRUE(scene.scripts.empty());
    EXPECT_FALSE(scene.files->may_read(api::path_from_utf8(kHouse)));
    target->Release();
}

// Each case breaks one condition and keeps the others met: the page's origin, a page being loaded,
// the data being files, and the files being local.
INSTANTIATE_TEST_SUITE_P(
    Drops, RefusedDrop,
    testing::Values(RefusedCase{"another page", "https://example.com/", {kHouse}, true},
                    RefusedCase{"no page yet", "", {kHouse}, true},
                    RefusedCase{"text, not files", "tvrl://app/index.html", {kHouse}, false},
                    RefusedCase{"only files elsewhere", "tvrl://app/index.html", {kShared}, true}));

}  // namespace
}  // namespace tvrl::desktop::win32
