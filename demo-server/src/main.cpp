/*
 * Runs the demo server from start to shutdown. The main thread reads the options, binds the port
 * and then only waits for a signal, while a second thread serves. Bad options exit with 2, an
 * exception caught here with 1, help and a normal stop with 0.
 */
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <thread>

#include "options.hpp"
#include "server.hpp"

int main(int argc, char** argv) {
    using namespace tvrl::demo;
    const auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "tvrl-demo-server: %s\n%s", parsed.error.c_str(),
                     usage_text().c_str());
        return 2;
    }
    if (parsed.options->help) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }

    // SIGINT and SIGTERM are taken by sigwait below, never by a handler in some worker thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask, so it must be set before the server can start any; sigwait
    // also needs the signals blocked beforehand.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        DemoServer server(*parsed.options);
        const int port = server.bind();
        std::printf("Демо-сервер TVRL слушает http://%s:%d, папка данных: %s\n",
                    parsed.options->host.c_str(), port, server.data_dir().c_str());
        // Piped output is usually block-buffered, so without the flush a reader would not learn
        // the port, which matters most with port 0.
        std::fflush(stdout);
        std::thread serving([&] { server.run(); });
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
        serving.join();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tvrl-demo-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
