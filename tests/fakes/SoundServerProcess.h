#pragma once

#include <QByteArray>

#include <cstring>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

// The process of the sound server a client of this environment talks to (PULSE_SERVER, else the
// user's own socket), from its socket's peer; 0 if it cannot be found. A test or the bench
// stops and resumes it with SIGSTOP and SIGCONT.
inline pid_t SoundServerProcess()
{
    QByteArray path = qgetenv("PULSE_SERVER");
    if (path.startsWith("unix:"))
        path = path.mid(5);
    else if (path.isEmpty())
        path = qgetenv("XDG_RUNTIME_DIR") + "/pulse/native";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return 0;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = fd >= 0 &&
                       ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (fd >= 0)
        ::close(fd);
    return known ? peer.pid : 0;
}
