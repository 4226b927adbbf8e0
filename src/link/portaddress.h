#pragma once
// Where a port is: a local serial device (a name as the port list gives it,
// or a path), or a serial device server on the network,
// "rfc2217://HOST:PORT" (RFC 2217: the line settings are asked of the
// server) or "tcp://HOST:PORT" (raw bytes: the server's port must be set
// to the display's line already). HOST is a name, an IPv4 address or an
// IPv6 address in brackets.
#include <optional>
#include <string>
#include <string_view>

namespace zelta {

struct NetworkAddress {
    enum class Kind { Rfc2217, Tcp };
    Kind kind = Kind::Tcp;
    std::string host; // without brackets
    int port = 0;
};

// Whether the name is meant as a network address (it has a "scheme://").
bool is_network_address(std::string_view name);

// The address, or nullopt with problem saying why it is none.
std::optional<NetworkAddress> parse_network_address(std::string_view name, std::string* problem = nullptr);

// Why the name cannot be a port (empty when it can): an empty name,
// control characters, or a network address that does not parse.
std::string port_name_problem(std::string_view name);

} // namespace zelta
