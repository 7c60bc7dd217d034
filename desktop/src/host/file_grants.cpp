#include "host/file_grants.hpp"

namespace tvrl::desktop {

namespace {

template <class F>
void each_path(const shell::Json& answer, F&& add) {
    if (answer.is_string()) return add(answer.get<std::string>());
    if (!answer.is_array()) return;
    for (const auto& item : answer) {
        if (item.is_string()) add(item.get<std::string>());
    }
}

}  // namespace

std::optional<std::filesystem::path> FileGrants::lexical(const std::filesystem::path& path) {
    if (path.empty() || !path.is_absolute()) return std::nullopt;
    return path.lexically_normal();
}

std::filesystem::path FileGrants::resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

void FileGrants::chosen_to_read(const shell::Json& answer) {
    const std::lock_guard lock(mutex_);
    each_path(answer, [this](const std::string& text) {
        if (auto path = lexical(text)) readable_.insert(std::move(*path));
    });
}

void FileGrants::chosen_to_write(const shell::Json& answer) {
    const std::lock_guard lock(mutex_);
    each_path(answer, [this](const std::string& text) {
        if (auto path = lexical(text)) writable_.insert(std::move(*path));
    });
}

bool FileGrants::may_read(const std::filesystem::path& path) const {
    const auto normal = lexical(path);
    const std::lock_guard lock(mutex_);
    return normal && readable_.count(*normal) != 0;
}

bool FileGrants::take_write(const std::filesystem::path& path) {
    const auto normal = lexical(path);
    const std::lock_guard lock(mutex_);
    return normal && writable_.erase(*normal) != 0;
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
