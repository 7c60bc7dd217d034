// The floors of request cost. Sequential: libcurl on one keep-alive connection fetching the same
// URL as the page does, the way `curl URL URL …` would. Parallel: COUNT requests at once through
// curl's multi interface (one easy handle and connection each, kept between rounds), WARMUP
// rounds first, then ROUNDS timed. Prints the time of the timed requests (or rounds) as JSON.
// Usage: tvrl-bench-curl URL COUNT WARMUP [ROUNDS]   (ROUNDS given: parallel; the bearer token
// comes in TVRL_BENCH_TOKEN)
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Receives a response body from libcurl piece by piece, so it appends. Returning the full byte
// count tells libcurl the piece was taken; any other number would abort the transfer.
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

struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// COUNT requests at once per round; prints the mean time of a timed round.
int parallel(const std::string& url, curl_slist* headers, int count, int warmup, int rounds) {
    // The multi handle keeps the connection pool, so it lives across all rounds; a new one per
    // round would reconnect each time.
    const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
    std::vector<std::unique_ptr<CURL, CurlCleanup>> handles;
    // Sized once before the loop takes element addresses for CURLOPT_WRITEDATA; growing it later
    // would leave the handles writing through dangling pointers.
    std::vector<std::string> bodies(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        handles.emplace_back(curl_easy_init());
        CURL* h = handles.back().get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        // libcurl does not copy the header list, so the caller must keep it alive until the last
        // transfer ends.
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &bodies[static_cast<std::size_t>(i)]);
    }
    std::chrono::steady_clock::time_point start;
    for (int round = 0; round < warmup + rounds; ++round) {
        // With a warmup of 2 and 5 rounds, rounds 0 and 1 run untimed and the clock starts just
        // before round 2.
        if (round == warmup) start = std::chrono::steady_clock::now();
        for (auto& handle : handles) curl_multi_add_handle(multi.get(), handle.get());
        int running = count;
        while (running > 0) {
            curl_multi_perform(multi.get(), &running);
            // Sleeps until a socket is ready, for at most 1000 ms. Skipped once nothing is
            // running, so that waiting does not stretch the round.
            if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        // A running count of zero only means the transfers have ended; how each one ended is read
        // here, before removing its handle discards the message.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            // Both checks are needed: an HTTP 500 still ends as CURLE_OK, since
            // CURLOPT_FAILONERROR is not set.
            if (message->data.result != CURLE_OK || status != 200) {
                std::fprintf(stderr, "a request of round %d failed (HTTP %ld)\n", round, status);
                return 1;
            }
        }
        // A handle must leave the multi handle before the next round can add it again; its
        // connection stays in the pool.
        for (auto& handle : handles) curl_multi_remove_handle(multi.get(), handle.get());
        for (auto& body : bodies) body.clear();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"roundMs\":%.3f,\"count\":%d,\"rounds\":%d}\n", ms / rounds, count, rounds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: tvrl-bench-curl URL COUNT WARMUP [ROUNDS]\n");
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
        // release() gives up the list before append returns its same head; otherwise reset() would
        // free the list it had just been given.
        headers.reset(curl_slist_append(headers.release(),
                                        ("Authorization: Bearer " + std::string(token)).c_str()));
    }
    if (argc == 5) {
        const int result = parallel(url, headers.get(), count, warmup, std::atoi(argv[4]));
        curl_global_cleanup();
        return result;
    }
    std::string body;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);

    std::chrono::steady_clock::time_point start;
    for (int i = 0; i < warmup + count; ++i) {
        // The first request also opens the connection, so a warmup of at least 1 keeps that cost
        // out of the total.
        if (i == warmup) start = std::chrono::steady_clock::now();
        // Cleared before each request, so the printed "bytes" is the size of the last answer, not
        // a sum.
        body.clear();
        long status = 0;
        // The status is read only after a successful transfer; a failed one is reported as HTTP 0.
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
