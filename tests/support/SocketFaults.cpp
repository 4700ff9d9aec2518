/*
 * Finds this process's IPv4 UDP sockets by scanning /proc/self/fd and overwrites each chosen
 * descriptor with one open on /dev/null, so code still holding that number fails its next socket
 * call.
 */
#include "SocketFaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quor::test {

int BreakUdpSockets(const std::function<bool(uint16_t localPort)>& which) {
    std::vector<int> targets;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(dir)) {
            const int fd = std::atoi(e->d_name);
            // Descriptors 0 to 2 and the one reading the directory are skipped; a descriptor that
            // is no socket fails getsockopt and is skipped too.
            if (fd <= 2 || fd == ::dirfd(dir)) continue;
            int type = 0;
            socklen_t typeSize = sizeof type;
            sockaddr_in local{};
            socklen_t size = sizeof local;
            if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 ||
                type != SOCK_DGRAM ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
                local.sin_family != AF_INET) {
                continue;
            }
            if (which(ntohs(local.sin_port))) targets.push_back(fd);
        }
        ::closedir(dir);
    }
    // All targets are gathered before any is replaced; dup2 swaps each in place and keeps its
    // number.
    const int notASocket = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (int fd : targets) ::dup2(notASocket, fd);
    ::close(notASocket);
    return static_cast<int>(targets.size());
}

}  // namespace quor::test
