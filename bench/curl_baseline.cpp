// The floor of request overhead: libcurl on one keep-alive connection fetching the same URL as the
// page does, the way `curl URL URL …` would. Prints the time of the timed requests as JSON.
// Usage: tvrl-bench-curl URL COUNT WARMUP   (the bearer token comes in TVRL_BENCH_TOKEN)
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tvrl-bench-curl URL COUNT WARMUP\n");
        return 2;
    }
    const std::string url = argv[1];
    const int count = std::atoi(argv[2]);
    const int warmup = std::atoi(argv[3]);
    const char* token = std::getenv("TVRL_BENCH_TOKEN");

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    std::unique_ptr<curl_slist, SlistCleanup> headers(
        curl_slist_append(nullptr, "Accept: application/json"));
    if (token != nullptr) {
        headers.reset(curl_slist_append(headers.release(),
                                        ("Authorization: Bearer " + std::string(token)).c_str()));
    }
    std::string body;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);

    std::chrono::steady_clock::time_point start;
    for (int i = 0; i < warmup + count; ++i) {
        if (i == warmup) start = std::chrono::steady_clock::now();
        body.clear();
        long status = 0;
        if (curl_easy_perform(curl.get()) != CURLE_OK ||
            curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            status != 200) {
            std::fprintf(stderr, "request %d failed (HTTP %ld)\n", i, status);
            return 1;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"totalMs\":%.3f,\"count\":%d,\"bytes\":%zu}\n", ms, count, body.size());
    curl_global_cleanup();
    return 0;
}
