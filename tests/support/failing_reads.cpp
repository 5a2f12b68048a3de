// Runs a program whose reads of one file fail with EIO from some point on, as on a disk with a
// bad sector: the kernel stops each read(2) of the program (a seccomp filter that hands them to
// this process) and this process lets it run, or answers EIO to a read of the file that reaches
// the byte at OFFSET during its PASS-th pass over it (a pass begins with a read at position 0).
// Linux only.
//
//   failing_reads PATH PASS OFFSET PROGRAM [ARG...]
//
// Ends with the program's exit code (128 + the signal when a signal ended it); the program is
// killed when this process dies.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned architecture = AUDIT_ARCH_AARCH64;
#else
#error "failing_reads knows the system-call numbers of x86-64 and AArch64 only"
#endif

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::exit(125);
}

// Every read(2) goes to the listener; everything else runs.
int install_filter() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        die("PR_SET_NO_NEW_PRIVS");
    }
    const long listener =
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
    if (listener < 0) {
        die("seccomp");
    }
    return static_cast<int>(listener);
}

void send_descriptor(int socket, int fd) {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* const header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    if (sendmsg(socket, &message, 0) != 1) {
        die("sendmsg");
    }
}

int receive_descriptor(int socket) {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(socket, &message, 0) != 1) {
        die("recvmsg");
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof fd);
    return fd;
}

// The file a descriptor of the stopped thread names, and its position.
bool describe(pid_t thread, unsigned long long fd, std::string& path, long long& position) {
    const std::string base = "/proc/" + std::to_string(thread);
    char target[PATH_MAX];
    const ssize_t length =
        readlink((base + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (length < 0) {
        return false;
    }
    path.assign(target, static_cast<std::size_t>(length));
    std::ifstream info(base + "/fdinfo/" + std::to_string(fd));
    std::string word;
    while (info >> word) {
        if (word == "pos:") {
            return static_cast<bool>(info >> position);
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: failing_reads PATH PASS OFFSET PROGRAM [ARG...]\n");
        return 125;
    }
    char resolved[PATH_MAX];
    if (realpath(argv[1], resolved) == nullptr) {
        die(argv[1]);
    }
    const std::string path = resolved;
    const long failing_pass = std::atol(argv[2]);
    const long long offset = std::atoll(argv[3]);

    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        die("socketpair");
    }
    const pid_t child = fork();
    if (child < 0) {
        die("fork");
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int listener = install_filter();
        send_descriptor(sockets[1], listener);
        close(listener);
        execvp(argv[4], argv + 4);
        die(argv[4]);
    }
    close(sockets[1]);
    const int listener = receive_descriptor(sockets[0]);
    close(sockets[0]);

    seccomp_notif_sizes sizes{};
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
        die("SECCOMP_GET_NOTIF_SIZES");
    }
    std::vector<char> request_bytes(
        std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<char> answer_bytes(
        std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    long pass = 0;
    for (;;) {
        pollfd ready{listener, POLLIN, 0};
        if (poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            die("poll");
        }
        if ((ready.revents & POLLIN) == 0) {
            break;  // the program and everything it started have gone
        }
        auto* const request = reinterpret_cast<seccomp_notif*>(request_bytes.data());
        std::memset(request, 0, request_bytes.size());
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
            if (errno == EINTR || errno == ENOENT) {
                continue;
            }
            break;
        }
        auto* const answer = reinterpret_cast<seccomp_notif_resp*>(answer_bytes.data());
        std::memset(answer, 0, answer_bytes.size());
        answer->id = request->id;
        answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        std::string file;
        long long position = 0;
        if (describe(static_cast<pid_t>(request->pid), request->data.args[0], file, position) &&
            file == path) {
            if (position == 0) {
                ++pass;
            }
            // A read that reaches the bad place fails whole, wherever it starts.
            const auto length = static_cast<long long>(request->data.args[2]);
            if (pass == failing_pass && position + length > offset) {
                answer->flags = 0;
                answer->error = -EIO;
            }
        }
        // ENOENT: the read was given up meanwhile (the thread died or was signalled).
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
