/*
 * Runs a program in a forked child whose standard output and error go to pipes, and gathers what
 * it writes until it ends or a deadline passes. RunProcess builds the argument and environment
 * arrays before fork, wires descriptors 0, 1 and 2 in the child, then uses a separate
 * close-on-exec pipe to learn whether exec worked: a zero-byte read means exec closed it, four
 * bytes mean the child wrote its errno. The parent then polls both output pipes until both close,
 * the line limit closes standard output early, or the time limit kills the child. Last, it reaps
 * the child to fill exitCode.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace quor::test {
namespace {

// Exit status of the child when exec fails, told apart from the program's own by `started`.
constexpr int kExecFailed = 127;

// Resets fd to -1 after closing, so a second call on the same descriptor does nothing; the cleanup
// loops rely on this when they close every pipe end, open or never opened.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    // An empty argv returns a result with started false and exitCode -1.
    if (argv.empty()) return result;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int execPipe[2] = {-1, -1};  // closed by a successful exec; carries errno otherwise
    int inPipe[2] = {-1, -1};
    // Every pipe is close-on-exec so none leaks into the program; dup2 clears that flag on its
    // target, so only descriptors 0, 1 and 2 survive exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
        ::pipe2(execPipe, O_CLOEXEC) != 0 || (options.input && ::pipe2(inPipe, O_CLOEXEC) != 0)) {
        for (int* p : {outPipe, errPipe, execPipe, inPipe}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
        return result;
    }
    if (options.input) {
        // Small inputs only: the whole text waits in the pipe before the program starts.
        const std::string& in = *options.input;
        // The text is written before fork while nothing reads the pipe yet, so a long input could
        // block here; texts of 65536 bytes or more are refused instead.
        const bool written = in.size() < 65536 && ::write(inPipe[1], in.data(), in.size()) ==
                                                      static_cast<ssize_t>(in.size());
        // Closing the write end now lets the child read end of file right after the text.
        CloseFd(inPipe[1]);
        if (!written) {
            for (int* p : {outPipe, errPipe, execPipe, inPipe}) {
                CloseFd(p[0]);
                CloseFd(p[1]);
            }
            return result;
        }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child's environment is made here: between fork and exec only plain system calls are
    // safe when the test has other threads.
    std::vector<std::string> environment;
    // Keeps each inherited variable not named in options.environment; named ones are dropped here
    // and re-added below only when they have a value, so {"HOME", nullopt} removes HOME.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto& change : options.environment) changed = changed || change.first == name;
        if (!changed) environment.push_back(entry);
    }
    for (const auto& [name, value] : options.environment) {
        if (value) environment.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (inPipe[0] >= 0) {
            ::dup2(inPipe[0], 0);
        } else {
            // Without input, reads from standard input see end of file at once.
            int devNull = ::open("/dev/null", O_RDONLY);
            if (devNull >= 0) ::dup2(devNull, 0);
        }
        ::dup2(outPipe[1], 1);
        // With closedErr the program starts with no descriptor 2 at all.
        if (options.closedErr) {
            ::close(2);
        } else {
            ::dup2(errPipe[1], 2);
        }
        // A failed chdir is reported through the exec pipe like a failed exec, so the parent sets
        // started to false.
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
            int e = errno;
            (void)!::write(execPipe[1], &e, sizeof e);
            ::_exit(kExecFailed);
        }
        ::execvpe(args[0], args.data(), envp.data());
        // Reached only when execvpe failed; its errno goes to the parent.
        int e = errno;
        (void)!::write(execPipe[1], &e, sizeof e);
        ::_exit(kExecFailed);
    }
    // The parent must drop its copies of the write ends, or the output reads would never see end
    // of file and the exec-pipe read would block forever.
    CloseFd(outPipe[1]);
    CloseFd(errPipe[1]);
    CloseFd(execPipe[1]);
    CloseFd(inPipe[0]);
    // A failed fork returns with started false.
    if (pid < 0) {
        CloseFd(outPipe[0]);
        CloseFd(errPipe[0]);
        CloseFd(execPipe[0]);
        return result;
    }
    int execErrno = 0;
    // Blocks until exec closes the pipe (read returns 0) or the child writes its errno (read
    // returns sizeof errno).
    result.started = ::read(execPipe[0], &execErrno, sizeof execErrno) == 0;
    CloseFd(execPipe[0]);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    int fds[2] = {outPipe[0], errPipe[0]};
    std::string* sinks[2] = {&result.out, &result.err};
    while (fds[0] >= 0 || fds[1] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // At the deadline the child is killed and reading stops; what was gathered so far stays in
        // the result.
        if (left <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd polls[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        int n = ::poll(polls, 2, static_cast<int>(left));
        // EINTR just loops again; any other poll error ends the reading.
        if (n < 0 && errno != EINTR) break;
        for (int k = 0; k < 2; ++k) {
            // POLLHUP and POLLERR count as readable so a closed pipe is read down to its zero-byte
            // end and then closed.
            if (fds[k] < 0 || !(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t got = ::read(fds[k], buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(got));
                if (options.onOutput) options.onOutput(result.out, result.err, pid);
                // With outLines 2 and out "a\nb\nc", end stops at 4, out becomes "a\nb\n", and the
                // pipe is closed so the program's later writes fail.
                if (k == 0 && options.outLines > 0) {
                    // As `head`: keep the first lines, and end the reading there.
                    size_t end = 0;
                    int lines = 0;
                    while (lines < options.outLines &&
                           (end = result.out.find('\n', end)) != std::string::npos) {
                        ++end;
                        ++lines;
                    }
                    if (lines == options.outLines) {
                        result.out.resize(end);
                        CloseFd(fds[0]);
                    }
                }
            } else if (got == 0 || errno != EINTR) {
                // End of file, or a read error other than EINTR, closes that stream.
                CloseFd(fds[k]);
            }
        }
    }
    CloseFd(fds[0]);
    CloseFd(fds[1]);
    int status = 0;
    // Retries on EINTR so the child is always reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    // A kill at the time limit by SIGKILL gives 128 + 9 = 137.
    if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

}  // namespace quor::test
