/*
 * Starts a program with posix_spawn, collects what it prints through pipes and reaps it. The
 * constructor builds the pipes, arguments and environment and notes the start time; wait() then
 * reads both output pipes until they end, polls for the exit, and last picks up the unread input.
 * The parent keeps both ends of the input pipe open, so the child meets no end of file there.
 * waited_ tells the destructor that the pid has been reaped, so that it kills and reaps only a
 * child nobody waited for.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace melody_test {

double monotonic_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void sleep_seconds(double s)
{
    const auto ns = static_cast<long long>(s * 1e9);
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // nanosleep writes the unslept time back into ts, so a signal interrupts the sleep without
    // shortening it.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

namespace {

void make_pipe(int fds[2])
{
    // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 makes on
    // 0, 1 and 2 lose the flag and survive.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

} // namespace

Child::Child(const std::string& path, const ChildOptions& o)
{
    int in[2];
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    make_pipe(in);
    if (!o.close_output) {
        make_pipe(out);
        make_pipe(err);
    }
    in_read_ = in[0];
    in_write_ = in[1];
    // The bytes go in before any reader runs, so they have to fit in the pipe's capacity.
    if (!o.stdin_bytes.empty() && write(in_write_, o.stdin_bytes.data(), o.stdin_bytes.size()) !=
                                      static_cast<ssize_t>(o.stdin_bytes.size()))
        throw std::runtime_error("cannot fill the input pipe");

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    if (o.close_output) {
        posix_spawn_file_actions_addclose(&fa, 1);
        posix_spawn_file_actions_addclose(&fa, 2);
    } else {
        if (o.stdout_path.empty())
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        else
            posix_spawn_file_actions_addopen(&fa, 1, o.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    }

    // The child gets the default action for every signal and an empty mask,
    // as a console gives a program it starts.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_s{path};
    argv_s.insert(argv_s.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    // These pointers lead into argv_s, which must neither grow nor go away before the spawn; envp
    // depends on env_s in the same way.
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Keyed by name, so an entry of o.env replaces the inherited one instead of appearing beside
    // it.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv(*e);
        const auto eq = kv.find('=');
        if (eq != std::string::npos)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : o.env)
        env[k] = v;
    std::vector<std::string> env_s;
    for (const auto& [k, v] : env)
        env_s.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    started_ = monotonic_seconds();
    const int rc = posix_spawn(&pid_, path.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (!o.close_output) {
        // While the parent held a write end, wait() would never see end of file. With stdout_path
        // set, the child has no copy of out[1], so that pipe ends at once.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    // posix_spawn returns the error number itself and need not set errno.
    if (rc != 0)
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
}

Child::~Child()
{
    if (!waited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_, in_read_, in_write_})
        if (fd >= 0)
            close(fd);
}

double Child::seconds_since_start() const
{
    return monotonic_seconds() - started_;
}

void Child::signal(int sig) const
{
    kill(pid_, sig);
}

// The deadline counts from the start of the child, not from this call. Both pipes are read
// together, so a child that fills one cannot block while the other is being waited on.
ChildResult Child::wait(double deadline_s)
{
    ChildResult r;
    const double until = started_ + deadline_s;
    std::string* sinks[2] = {&r.out, &r.err};
    int fds[2] = {out_, err_};
    for (;;) {
        pollfd p[2];
        int n = 0;
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0)
                p[n++] = {fds[i], POLLIN, 0};
        const double left = until - monotonic_seconds();
        if (left <= 0) {
            r.timed_out = true;
            kill(pid_, SIGKILL);
            break;
        }
        if (n == 0) {
            // Nothing to read: poll the process itself.
            int status = 0;
            const pid_t w = waitpid(pid_, &status, WNOHANG);
            if (w == pid_) {
                r.seconds = monotonic_seconds() - started_;
                r.exited = WIFEXITED(status);
                r.exit_code = r.exited ? WEXITSTATUS(status) : -1;
                r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                waited_ = true;
                break;
            }
            sleep_seconds(0.002);
            continue;
        }
        // Rounding up avoids a zero timeout: with 0.0004 s left this waits 0 + 1 = 1 ms instead of
        // spinning.
        if (poll(p, static_cast<nfds_t>(n), static_cast<int>(left * 1000) + 1) <= 0)
            continue;
        for (int k = 0; k < n; ++k) {
            if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // p holds only the open pipes, so k is no index into fds: once stdout has ended, p[0]
            // is stderr and must map to 1.
            const int i = p[k].fd == fds[0] ? 0 : 1;
            char buf[4096];
            const ssize_t got = read(fds[i], buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else {
                close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    // Pipes closed above are now -1, so the destructor does not close them twice.
    out_ = fds[0];
    err_ = fds[1];
    // Reached after a timeout. SIGKILL has been sent, so this wait can block; exited stays false
    // and exit_code -1.
    if (!waited_) {
        int status = 0;
        waitpid(pid_, &status, 0);
        r.seconds = monotonic_seconds() - started_;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        waited_ = true;
    }
    // What is still in the input pipe was never read.
    fcntl(in_read_, F_SETFL, O_NONBLOCK);
    char buf[256];
    // in_write_ is still open here, so a blocking read of the emptied pipe would hang; O_NONBLOCK
    // makes it return -1 and end the loop.
    for (ssize_t got; (got = read(in_read_, buf, sizeof buf)) > 0;)
        r.stdin_left.append(buf, static_cast<std::size_t>(got));
    return r;
}

} // namespace melody_test
