// Every libcurl detail of the program lives in this file.
#include "api/http_transfer.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <vector>

namespace tvrl::api {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Idle handles kept for reuse, each with its open connections; a burst beyond this closes the
// surplus when it is over.
constexpr std::size_t kMaxIdleHandles = 4;

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the body of one transfer goes.
struct Transfer {
    CURL* easy;
    AnswerReceiver& answer;
    curl_off_t body_size = 0;
};

std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // Anything but `length` stops the transfer.
    return transfer.answer.take(status, std::string_view(data, length)) ? length : 0;
}

// Called at least once a second while the transfer lives, moving or not.
// The request is out whole once the body's every byte is: curl's own total reads 0 until it knows
// the size, which would start the answer's clock at connect and cut a slow upload at the ceiling.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(user);
    return transfer.answer.keep_going(uploaded >= transfer.body_size) ? 0 : 1;  // 1 stops it
}

// The multipart body's bytes, read from the file as curl asks for them.
struct BodyReader {
    const MultipartBody& body;
    AnswerReceiver& answer;
    std::uint64_t offset = 0;

    static std::size_t read(char* data, std::size_t size, std::size_t count, void* self) {
        auto& reader = *static_cast<BodyReader*>(self);
        auto piece = reader.body.read_at(reader.offset, data, size * count);
        if (!piece) {
            reader.answer.file_failed(std::move(piece).error());
            return CURL_READFUNC_ABORT;
        }
        reader.offset += piece.value();
        return piece.value();
    }
    static int seek(void* self, curl_off_t offset, int origin) {
        if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
        static_cast<BodyReader*>(self)->offset = static_cast<std::uint64_t>(offset);
        return CURL_SEEKFUNC_OK;
    }
};

}  // namespace

// The share handle lets every transfer reuse DNS answers and TLS sessions; curl asks for one
// lock per kind of shared data. Connections stay with their easy handle: curl does not support
// one connection cache used by threads at the same time.
struct HttpClient::Shared {
    CURLSH* handle = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::mutex pool_mutex;
    std::vector<Easy> idle;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].unlock();
    }

    Easy take() {
        {
            std::lock_guard lock(pool_mutex);
            if (!idle.empty()) {
                Easy easy = std::move(idle.back());
                idle.pop_back();
                return easy;
            }
        }
        Easy easy(curl_easy_init());
        if (easy) curl_easy_setopt(easy.get(), CURLOPT_SHARE, handle);
        return easy;
    }

    void give_back(Easy easy) {
        // Options go, the handle's connections and share stay.
        curl_easy_reset(easy.get());
        std::lock_guard lock(pool_mutex);
        if (idle.size() < kMaxIdleHandles) idle.push_back(std::move(easy));
    }

    ~Shared() {
        idle.clear();
        curl_share_cleanup(handle);
    }
};

HttpClient::HttpClient(HttpLimits limits) : limits_(limits), shared_(std::make_unique<Shared>()) {
    global_init_once();
    shared_->handle = curl_share_init();
    curl_share_setopt(shared_->handle, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared_->handle, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(shared_->handle, CURLSHOPT_USERDATA, shared_.get());
    curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    Easy easy = shared_->take();
    if (!easy) return ApiError::network("не удалось создать HTTP-запрос");
    CURL* h = easy.get();

    std::array<char, CURL_ERROR_SIZE> error_text{};
    HttpResponse response;
    AnswerReceiver answer(limits_, request.success_sink, response);
    Transfer transfer{.easy = h, .answer = answer};
    const auto stall = static_cast<long>(limits_.stall.count());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, stall);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receive_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    const auto add_header = [&headers](const std::string& line) {
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    if (request.bearer) add_header("Authorization: Bearer " + *request.bearer);

    std::optional<MultipartBody> multipart;
    std::optional<BodyReader> reader;
    const bool has_body = !std::holds_alternative<std::monostate>(request.body);
    if (const auto* file = std::get_if<MultipartFile>(&request.body)) {
        multipart.emplace(*file);
        reader.emplace(BodyReader{.body = *multipart, .answer = answer});
        add_header("Content-Type: " + multipart->content_type());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        transfer.body_size = static_cast<curl_off_t>(multipart->size());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, transfer.body_size);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &BodyReader::read);
        curl_easy_setopt(h, CURLOPT_READDATA, &*reader);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &BodyReader::seek);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, &*reader);
    } else if (const auto* json = std::get_if<JsonBody>(&request.body)) {
        add_header("Content-Type: application/json");
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, json->text.data());
        transfer.body_size = static_cast<curl_off_t>(json->text.size());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, transfer.body_size);
    } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
        // Without a length a server may wait for a body that never comes; curl would also add a
        // form content type, which an empty body must not carry.
        add_header("Content-Type:");
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && !has_body) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    shared_->give_back(std::move(easy));
    if (code == CURLE_OK) return response;
    return answer.stopped(code == CURLE_OPERATION_TIMEDOUT,
                          error_text[0] ? error_text.data() : curl_easy_strerror(code));
}

}  // namespace tvrl::api
