// Bytes from a client connection through the demo server's front door and the library into the
// routes: heads, framing, bodies, forms and queries as any local program may send them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "demo_server.hpp"
#include "guard.hpp"

namespace {

using namespace tvrl::demo;

class MemoryWire final : public Wire {
  public:
    MemoryWire(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}

    ssize_t receive(char* out, std::size_t size, std::chrono::milliseconds) override {
        // Short reads, so that heads and bodies arrive split as they do on a socket.
        const std::size_t n = std::min({size, left_, std::size_t{1500}});
        std::memcpy(out, data_, n);
        data_ += n;
        left_ -= n;
        return static_cast<ssize_t>(n);
    }
    ssize_t send(const char*, std::size_t size) override { return static_cast<ssize_t>(size); }
    void addresses(std::string& local_ip, int& local_port, std::string& remote_ip,
                   int& remote_port) const override {
        local_ip = remote_ip = "127.0.0.1";
        local_port = 8787;
        remote_port = 40000;
    }

  private:
    const std::uint8_t* data_;
    std::size_t left_;
};

GuardedServer& server() {
    static GuardedServer guarded(HeadLimits{}, BodyLimits{}, [](std::string_view authorization) {
        return authorization == "Bearer signed-in";
    });
    static const bool routed = [] {
        install_error_handlers(guarded.routes());
        Router router(guarded.routes(), fuzz::backend());
        router.public_post(R"(/api/v1/forms/(\d+))", fuzz::read_form);
        router.public_get("/api/v1/items", fuzz::read_query);
        return true;
    }();
    (void)routed;
    return guarded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryWire wire(data, size);
    server().serve(wire);
    return 0;
}
