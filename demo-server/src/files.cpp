/*
 * Keeps files under one root folder and hands out paths relative to it. Both save and link build
 * the stored name through fresh_name, which takes only a checked extension from the original name.
 * A caller keeps the returned relative path, and link expects such a path back.
 */
#include "files.hpp"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include "crypto.hpp"

namespace tvrl::demo {

FileStore::FileStore(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_);
}

std::string safe_extension(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return "bin";
    std::string ext;
    for (char c : file_name.substr(dot + 1)) {
        // The length test runs before the character is added, so eight characters pass and a ninth
        // gives "bin". "Plan.PDF" gives "pdf".
        if (!std::isalnum(static_cast<unsigned char>(c)) || ext.size() >= 8) return "bin";
        ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext.empty() ? "bin" : ext;
}

namespace {

std::string fresh_name(std::string_view folder, std::string_view original_name) {
    return std::string(folder) + "/" + random_token().substr(0, 22) + "." +
           safe_extension(original_name);
}

}  // namespace

std::string FileStore::link(std::string_view stored) const {
    const auto slash = stored.rfind('/');
    const std::string relative = fresh_name(stored.substr(0, slash), stored.substr(slash + 1));
    std::error_code linked;
    std::filesystem::create_hard_link(root_ / stored, root_ / relative, linked);
    // The error_code form above does not throw, which lets this copy run; if the copy fails too,
    // copy_file throws.
    if (linked) std::filesystem::copy_file(root_ / stored, root_ / relative);
    return relative;
}

std::string FileStore::save(std::string_view folder, std::string_view original_name,
                            std::string_view bytes) const {
    std::filesystem::create_directories(root_ / folder);
    std::string relative = fresh_name(folder, original_name);
    std::ofstream out(root_ / relative, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the stream is tested afterwards to catch a write that failed
    // late, as on a full disk.
    out.close();
    if (!out) throw std::runtime_error("не удалось записать файл " + relative);
    return relative;
}

}  // namespace tvrl::demo
