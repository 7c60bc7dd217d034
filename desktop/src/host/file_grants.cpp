/*
 * Keeps three sets of paths, readable, writable and written, which are filled from dialog answers,
 * drops and downloads and consulted before a file is used. Read and write grants are keyed by the
 * lexical form of a path, written files by the resolved one. One mutex guards all three sets; a
 * requested path is normalised before the lock is taken.
 */
#include "host/file_grants.hpp"

#include "api/utf16.hpp"

namespace tvrl::desktop {

namespace {

using system_paths::lexical;
using system_paths::resolved;

// Null, as from a cancelled dialog, and array items that are not strings add nothing. The callback
// runs while the caller holds mutex_, so it must not call a method that locks it again.
template <class F>
void each_path(const Json& answer, F&& add) {
    const auto add_text = [&add](const Json& text) {
        add(api::path_from_utf8(text.get_ref<const std::string&>()));
    };
    if (answer.is_string()) return add_text(answer);
    if (!answer.is_array()) return;
    for (const auto& item : answer) {
        if (item.is_string()) add_text(item);
    }
}

}  // namespace

void FileGrants::chosen_to_read(const Json& answer) {
    const std::lock_guard lock(mutex_);
    each_path(answer, [this](const std::filesystem::path& chosen) {
        if (auto path = lexical(chosen)) readable_.insert(std::move(*path));
    });
}

void FileGrants::chosen_to_write(const Json& answer) {
    const std::lock_guard lock(mutex_);
    each_path(answer, [this](const std::filesystem::path& chosen) {
        if (auto path = lexical(chosen)) writable_.insert(std::move(*path));
    });
}

bool FileGrants::may_read(const std::filesystem::path& path) const {
    return granted_read(path).has_value();
}

std::optional<std::filesystem::path> FileGrants::granted_read(
    const std::filesystem::path& path) const {
    auto normal = lexical(path);
    const std::lock_guard lock(mutex_);
    if (!normal || readable_.count(*normal) == 0) return std::nullopt;
    return normal;
}

// erase tests and removes the entry in one step under the lock, so of two concurrent calls for one
// path only one gets the grant.
std::optional<std::filesystem::path> FileGrants::take_write(const std::filesystem::path& path) {
    auto normal = lexical(path);
    const std::lock_guard lock(mutex_);
    if (!normal || writable_.erase(*normal) == 0) return std::nullopt;
    return normal;
}

void FileGrants::written(const std::filesystem::path& path) {
    auto file = resolved(path);
    const std::lock_guard lock(mutex_);
    written_.insert(std::move(file));
}

std::optional<std::filesystem::path> FileGrants::openable(const std::filesystem::path& path) const {
    if (!lexical(path)) return std::nullopt;
    auto file = resolved(path);
    const std::lock_guard lock(mutex_);
    if (written_.count(file) == 0) return std::nullopt;
    return file;
}

}  // namespace tvrl::desktop
