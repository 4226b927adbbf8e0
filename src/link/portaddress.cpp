/*
 * Decides whether a port's name is usable and turns a network one into socket addresses to connect
 * to. Parsing is plain text work: scheme, host and port are split and checked without asking the
 * network, and a refusal comes back as a translatable reason. The lookup is a separate step that
 * takes a parsed address and may block in the resolver. Nothing is kept between calls, and the
 * name check runs the same parser, so both refuse the same network addresses.
 */
#include "link/portaddress.h"

#include "model/errors.h"

#include <algorithm>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace zelta {
namespace {

// Only s is folded to lower case, so prefix must be given in lower case. The folding covers ASCII
// alone and does not depend on the locale.
bool starts_with_nocase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_';
}

// The dot is for an IPv4 tail, as in ::ffff:192.0.2.1.
bool is_ipv6_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// The context here must equal the one in the callers' QT_TRANSLATE_NOOP marks, or the translations
// are not found.
std::string problem_text(const char* source, std::initializer_list<std::string_view> args = {})
{
    return message_text("zelta::PortAddress", source, args);
}

} // namespace

bool is_network_address(std::string_view name)
{
    return name.find("://") != std::string_view::npos;
}

std::optional<NetworkAddress> parse_network_address(std::string_view name, std::string* problem)
{
    auto fail = [problem](std::string text) -> std::optional<NetworkAddress> {
        if (problem)
            *problem = std::move(text);
        return std::nullopt;
    };
    NetworkAddress a;
    std::string_view rest;
    if (starts_with_nocase(name, "rfc2217://")) {
        a.kind = NetworkAddress::Kind::Rfc2217;
        rest = name.substr(10);
    } else if (starts_with_nocase(name, "tcp://")) {
        a.kind = NetworkAddress::Kind::Tcp;
        rest = name.substr(6);
    } else {
        return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "a network address starts with rfc2217:// or tcp://")));
    }
    // One closing slash is forgiven; a second one stays in the port and fails the digit check.
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    // Only the characters of names and addresses pass: the host is shown,
    // stored in files and handed to the resolver.
    std::string_view host, port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        // The size test comes first so that the character after the bracket exists when it is
        // read. For "[::1]:4001" close is 4, the host is "::1" and the port starts at 6.
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "write it as %1HOST:PORT"), {name.substr(0, name.size() - rest.size())}));
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        // An IPv6 address, and after a % the network interface it is on.
        const std::size_t percent = host.find('%');
        const std::string_view numeric = host.substr(0, percent);
        const std::string_view zone = percent == std::string_view::npos ? std::string_view() : host.substr(percent + 1);
        in6_addr parsed{};
        // The character test also stops an embedded null, at which c_str() would end early and let
        // inet_pton approve only the front part.
        if (numeric.size() >= INET6_ADDRSTRLEN || !std::all_of(numeric.begin(), numeric.end(), is_ipv6_char)
            || inet_pton(AF_INET6, std::string(numeric).c_str(), &parsed) != 1)
            return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "the host is no valid name or address")));
        // A zone has 1 to 15 characters. A bare % with nothing after it is refused here, whatever
        // the address.
        if (percent != std::string_view::npos
            && (zone.empty() || zone.size() >= 16 || !std::all_of(zone.begin(), zone.end(), is_name_char)))
            return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "after the % comes the name of a network interface, as in [fe80::1%eth0]")));
        // The system cannot tell which network such an address is on.
        if (zone.empty() && (IN6_IS_ADDR_LINKLOCAL(&parsed) || IN6_IS_ADDR_MC_LINKLOCAL(&parsed)))
            return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "a link-local address needs its network interface after a %, as in [%1%eth0]"), {numeric}));
    } else {
        // With the last colon as the divider, an IPv6 address without brackets leaves colons in
        // the host and is refused below.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "write it as %1HOST:PORT"), {name.substr(0, name.size() - rest.size())}));
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        for (char c : host)
            if (!is_name_char(c))
                return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "the host is no valid name or address")));
    }
    if (host.empty() || host.size() > 253)
        return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "the host is no valid name or address")));
    int number = 0;
    for (char c : port) {
        // Testing number before it grows keeps it at 655359 at most, so a long run of digits
        // cannot overflow the int. Leading zeros pass: "04001" gives 4001.
        if (c < '0' || c > '9' || number > 65535)
            return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "the port must be a number from 1 to 65535")));
        number = number * 10 + (c - '0');
    }
    if (port.empty() || number < 1 || number > 65535)
        return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "the port must be a number from 1 to 65535")));
    // The host is copied because the views point into the caller's name. An IPv6 zone stays in it,
    // for the resolver to read.
    a.host = std::string(host);
    a.port = number;
    return a;
}

int look_up_host(const NetworkAddress& address, std::vector<Endpoint>& endpoints)
{
    endpoints.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: it would refuse a link-local or loopback address
    // on a machine without another address of its kind.
    addrinfo* found = nullptr;
    // On failure there is no list to free, and endpoints stays empty.
    if (const int err = getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found))
        return err;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        // The length test keeps the memcpy below inside Endpoint's storage.
        if (a->ai_addrlen > sizeof(sockaddr_storage) || (a->ai_family != AF_INET && a->ai_family != AF_INET6))
            continue;
        Endpoint e;
        const auto* six = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
        // six is read only once the family is known to be AF_INET6, so the order of the two tests
        // matters.
        if (a->ai_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) {
            // An IPv6 socket cannot reach it where IPv6 sockets are IPv6 only.
            auto& four = reinterpret_cast<sockaddr_in&>(e.address);
            four.sin_family = AF_INET;
            four.sin_port = six->sin6_port;
            // The last 4 of the 16 bytes hold the IPv4 address. Address and port are already in
            // network byte order and are copied unconverted.
            std::memcpy(&four.sin_addr, &six->sin6_addr.s6_addr[12], sizeof four.sin_addr);
            e.length = sizeof four;
        } else {
            std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
            e.length = a->ai_addrlen;
        }
        endpoints.push_back(e);
    }
    freeaddrinfo(found);
    // A lookup that succeeds but yields no IPv4 or IPv6 address counts as an unknown name, so 0
    // means at least one endpoint.
    return endpoints.empty() ? EAI_NONAME : 0;
}

std::string port_name_problem(std::string_view name)
{
    if (name.empty())
        return problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "no port given"));
    // As unsigned char, the bytes of UTF-8 letters are 0x80 and up; as signed ones they would be
    // negative and be refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "a port's name cannot hold control characters"));
    if (!is_network_address(name))
        return {};
    std::string problem;
    if (!parse_network_address(name, &problem))
        return problem;
    return {};
}

} // namespace zelta
