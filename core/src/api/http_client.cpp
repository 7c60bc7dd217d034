// Every libcurl detail of the program lives in this file.
#include "api/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace tvrl::api {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

void global_init_once() {
    static std::once_flag once;
    // curl_global_init is not thread-safe in every libcurl build, so clients constructed at the
    // same time on several threads must still run it a single time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl calls this for each piece received, so the body grows across calls; returning a number
// other than size * count would make curl abort the transfer with a write error.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

// The share handle lets every request, on any thread, reuse connections, DNS answers and TLS
// sessions; curl asks for one lock per kind of shared data.
struct HttpClient::Shared {
    CURLSH* handle = nullptr;
    // Indexed by curl_lock_data, so a thread in the DNS cache does not block one that is using TLS
    // sessions.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    // The access kind is ignored: a request for shared access also takes the mutex exclusively,
    // which is stricter than curl asks.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

HttpClient::HttpClient() : shared_(std::make_unique<Shared>()) {
    global_init_once();
    shared_->handle = curl_share_init();
    curl_share_setopt(shared_->handle, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared_->handle, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    // This pointer comes back as self in lock and unlock; Shared lives on the heap, so its address
    // holds until the client is destroyed.
    curl_share_setopt(shared_->handle, CURLSHOPT_USERDATA, shared_.get());
    curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
    // No send may still be running, as curl refuses to free a share that an easy handle uses. The
    // cleanup itself calls the lock callbacks, so it has to run while the mutexes still exist.
    curl_share_cleanup(shared_->handle);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return ApiError::network("не удалось создать HTTP-запрос");
    CURL* h = easy.get();

    // Zeroed so that an empty first character later shows that curl wrote no text of its own.
    std::array<char, CURL_ERROR_SIZE> error_text{};
    HttpResponse response;
    curl_easy_setopt(h, CURLOPT_SHARE, shared_->handle);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text.data());
    // Keeps curl from using signals for time-outs, which would be unsafe with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    const auto add_header = [&headers](const std::string& line) {
        // Appending to a non-empty list returns the same head, so ownership is released first;
        // otherwise reset would free the list it had just been given. curl copies the line, so a
        // temporary string is enough.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    if (request.bearer) add_header("Authorization: Bearer " + *request.bearer);

    std::unique_ptr<curl_mime, MimeDeleter> mime;
    // A file wins over json_body: when both are set, the JSON is not sent.
    if (request.file) {
        const MultipartFile& file = *request.file;
        mime.reset(curl_mime_init(h));
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, file.field.c_str());
        curl_mime_filename(part, file.file_name.c_str());
        curl_mime_type(part, file.content_type.c_str());
        curl_mime_data(part, file.bytes->data(), file.bytes->size());
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    } else if (request.json_body) {
        add_header("Content-Type: application/json");
        // curl keeps only this pointer, so the request's string must stay unchanged until the
        // transfer ends; the explicit size below lets it contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.json_body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.json_body->size()));
    } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
        // Without a length a server may wait for a body that never comes; curl would also add a
        // form content type, which an empty body must not carry.
        add_header("Content-Type:");
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    }
    if (request.method == "HEAD") {
        // Setting HEAD as a custom method would change only the word sent, and curl would still
        // wait for a body.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && !request.json_body && !request.file) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces just the method word; the body options above still apply, so a GET with JSON
        // stays a GET instead of becoming a POST.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(h);
    // Read even after a failure: a refused connection leaves 0 and becomes a network error, while
    // a 200 cut off midway returns status 200 with the partial body and body_error set.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (code != CURLE_OK) {
        std::string description = error_text[0] ? error_text.data() : curl_easy_strerror(code);
        // A status line that arrived makes this a failure to read the body, not to connect.
        if (response.status == 0) return ApiError::network(std::move(description));
        response.body_error = std::move(description);
    }
    return response;
}

}  // namespace tvrl::api
