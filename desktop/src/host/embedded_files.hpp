#pragma once
// The interface's built files, compiled into the executable by tvrl_embed (see desktop/CMakeLists).

#include <cstddef>
#include <span>
#include <string_view>

namespace tvrl::desktop {

struct EmbeddedFile {
    std::string_view path;        // as the page requests it, beginning with "/"
    std::string_view compressed;  // zlib stream
    std::size_t size;             // the file's size before compression
};

std::span<const EmbeddedFile> embedded_files();

}  // namespace tvrl::desktop
