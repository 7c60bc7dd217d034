#pragma once
// The few socket calls the loopback test servers make, in their POSIX and Winsock forms; nothing
// else in the tests touches a socket API.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <string_view>

namespace tvrl::test::net {

#ifdef _WIN32
using Socket = SOCKET;
inline const Socket kNoSocket = INVALID_SOCKET;

// Winsock needs starting once per process; it is left running until the process ends.
inline void start() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
inline void close(Socket s) {
    ::closesocket(s);
}
inline long send_some(Socket s, std::string_view bytes) {
    return ::send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
}
inline long receive_some(Socket s, char* data, std::size_t size) {
    return ::recv(s, data, static_cast<int>(size), 0);
}
inline int wait_readable(Socket s, int milliseconds) {
    WSAPOLLFD watch{s, POLLRDNORM, 0};
    return ::WSAPoll(&watch, 1, milliseconds);
}
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;

inline void start() {}
inline void close(Socket s) {
    ::close(s);
}
inline long send_some(Socket s, std::string_view bytes) {
    return ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}
inline long receive_some(Socket s, char* data, std::size_t size) {
    return ::recv(s, data, size, 0);
}
inline int wait_readable(Socket s, int milliseconds) {
    pollfd watch{s, POLLIN, 0};
    return ::poll(&watch, 1, milliseconds);
}
#endif

// A listening socket on 127.0.0.1 with a port of the system's choice; kNoSocket on failure.
inline Socket listen_on_loopback(int& port) {
    start();
    const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == kNoSocket) return kNoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 128) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(s);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return s;
}

// Closes with a reset instead of an orderly end, once the socket is closed.
inline void set_reset_on_close(Socket s) {
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

}  // namespace tvrl::test::net
