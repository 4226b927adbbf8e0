#pragma once
// Where a port is: a local serial device (a name as the port list gives it,
// or a path), or a serial device server on the network,
// "rfc2217://HOST:PORT" (RFC 2217: the line settings are asked of the
// server) or "tcp://HOST:PORT" (raw bytes: the server's port must be set
// to the display's line already). HOST is a name, an IPv4 address or an
// IPv6 address in brackets, a link-local one with its network interface
// ("[fe80::1%eth0]").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

namespace zelta {

struct NetworkAddress {
    enum class Kind { Rfc2217, Tcp };
    Kind kind = Kind::Tcp;
    std::string host; // without brackets
    int port = 0;
};

// One address to connect to.
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Whether the name is meant as a network address (it has a "scheme://").
bool is_network_address(std::string_view name);

// The address, or nullopt with problem saying why it is none.
std::optional<NetworkAddress> parse_network_address(std::string_view name, std::string* problem = nullptr);

// The host's addresses, looked up by the system's resolver: the host is
// always a name or a numeric address, never a keyword of the network
// library. An IPv4 address written as IPv6 (::ffff:a.b.c.d) comes back as
// the IPv4 address it is. 0, or getaddrinfo's EAI_ code (with EAI_SYSTEM,
// errno says why).
int look_up_host(const NetworkAddress& address, std::vector<Endpoint>& endpoints);

// Why the name cannot be a port (empty when it can): an empty name,
// control characters, or a network address that does not parse.
std::string port_name_problem(std::string_view name);

} // namespace zelta
