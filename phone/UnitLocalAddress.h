// The IPv4 addresses the soft-phone puts into its messages: a host's address for sending,
// and the local address that the kernel's routing would use toward the registrar. The
// latter is asked of the routing table at each registration, since the host name's
// first address is a loopback one on many installations and the route may change.
#pragma once

#include <QString>

#include <cstdint>

// The dotted text of the host's first IPv4 address (a dotted address stays as it is);
// empty when it does not resolve.
QString ResolveHostIPv4(const QString &host);

// The dotted local address of the route to the host (a UDP connect() sends nothing);
// empty when the host does not resolve or there is no route.
QString GetLocalIP(const QString &remoteHost, std::uint16_t remotePort);
