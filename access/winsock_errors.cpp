/*
 * Maps errno values onto Windows Sockets numbers through one stateless switch. Several errno
 * values share a result, so the mapping cannot be reversed.
 */
#include "access/winsock_errors.h"

#include <cerrno>

namespace ctrlaccess {

int WinsockError(int systemError) {
    switch (systemError) {
        case EINTR: return WSAEINTR;
        case EBADF: return WSAEBADF;
        case EACCES: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
        // EWOULDBLOCK has the same value as EAGAIN on Linux, so a case of its own would be a
        // duplicate label there.
        case EAGAIN:
        case ETIMEDOUT: return WSAETIMEDOUT;
        case EINPROGRESS: return WSAEINPROGRESS;
        case ENOTSOCK: return WSAENOTSOCK;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET:
        case EPIPE: return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM: return WSAENOBUFS;
        case ENOTCONN: return WSAENOTCONN;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        // Zero lands here too, so call this after a failure, never to test for one.
        default: return WSAEINVAL;
    }
}

}  // namespace ctrlaccess
