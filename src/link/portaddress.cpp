/*
 * Tells network addresses from local port names, and splits an address into its kind, host and
 * port number. port_name_problem is the check for a whole name: after the tests that hold for
 * every name it lets local names through and gives the others to parse_network_address, whose
 * problem text it passes on. The functions keep no state, and the texts come from message_text
 * under one translation context.
 */
#include "link/portaddress.h"

#include "model/errors.h"

#include <QCoreApplication>

namespace zelta {
namespace {

// Only s is folded to lower case, so prefix must be given in lower case already.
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

// The dot lets through forms that end in an IPv4 address, such as ::ffff:10.0.0.1. This checks
// characters, not the shape of the address.
bool is_ipv6_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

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
    // Lets each check end with one return; problem may be null, and is written only on failure.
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
    // One closing slash is tolerated; a second one stays in the port and fails there as no digit.
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    // The host goes into a connection description of the network library:
    // only the characters of names and addresses pass, nothing that could
    // add options to it.
    std::string_view host, port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        // The size test comes before the look at rest[close + 1], which must exist. In [::1]:4001
        // the bracket closes at 4, so the host is ::1 and the port starts at 6.
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "write it as %1HOST:PORT"), {name.substr(0, name.size() - rest.size())}));
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        for (char c : host)
            if (!is_ipv6_char(c))
                return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "the host is no valid name or address")));
    } else {
        // Splits at the last colon, so an IPv6 address without brackets keeps colons in its host
        // and is refused below.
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
        // Testing number before the next digit is added keeps it below 655360, so a long row of
        // digits cannot overflow the int.
        if (c < '0' || c > '9' || number > 65535)
            return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "the port must be a number from 1 to 65535")));
        number = number * 10 + (c - '0');
    }
    // The loop has not judged the value after the last digit: 70000 gets through it and is refused
    // here, as is 0.
    if (port.empty() || number < 1 || number > 65535)
        return fail(problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "the port must be a number from 1 to 65535")));
    a.host = std::string(host);
    a.port = number;
    return a;
}

std::string port_name_problem(std::string_view name)
{
    if (name.empty())
        return problem_text(QT_TRANSLATE_NOOP("zelta::PortAddress", "no port given"));
    // Unsigned, so that the bytes of UTF-8 letters do not count as negative and thus as control
    // characters.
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
