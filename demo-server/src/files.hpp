#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tvrl::demo {

// Files of the agency (photos, attachments, avatars, call recordings) live under one folder and
// are served read-only at /files/<relative path>. Stored names are generated: nothing a client
// sends ever becomes part of a path, except a sanitised extension.
class FileStore {
  public:
    explicit FileStore(std::filesystem::path root);

    // Writes the bytes to <folder>/<random name>.<ext> and returns that relative path.
    // `folder` is one of the server's own fixed folder names.
    std::string save(std::string_view folder, std::string_view original_name,
                     std::string_view bytes) const;

    // A second stored name for the file at the relative path `stored`, in its folder: a hard link
    // (a copy where links fail), so that removing either leaves the other whole.
    std::string link(std::string_view stored) const;

    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
};

// The lower-case extension of a client's file name when it is short and alphanumeric; "bin"
// otherwise.
std::string safe_extension(std::string_view file_name);

}  // namespace tvrl::demo
