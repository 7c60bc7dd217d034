// The file checks and texts every platform shares; upload_file_posix.cpp and
// upload_file_win32.cpp open and read the file.
#include "api/upload_file.hpp"

namespace tvrl::api {

std::string UploadFile::too_large_text(std::uint64_t max_bytes) {
    return "Файл больше " + std::to_string(max_bytes >> 20) + " МБ: выберите файл поменьше.";
}

std::string UploadFile::not_regular_text() {
    return "файл: отправить можно только обычный файл, а не папку, канал или устройство";
}

std::string UploadFile::shrank_text() {
    return "файл: файл стал короче во время отправки";
}

}  // namespace tvrl::api
