// Runs a program as the tests need it: chosen arguments and environment,
// standard input a pipe that stays open and empty, standard output and error
// captured (or closed), a deadline, and signals sent while it runs.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace melody_test {

struct ChildOptions {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env; // set on top of ours
    bool close_output = false;                            // stdout and stderr closed instead of captured
    std::string stdin_bytes;                              // put in the pipe, which is never closed
    std::string stdout_path;                              // stdout to this file instead of captured
};

struct ChildResult {
    bool exited = false;
    int exit_code = -1;
    int signal = 0; // the signal that ended it, if any
    bool timed_out = false;
    std::string out;
    std::string err;
    std::string stdin_left; // what it did not read of its input
    double seconds = 0;     // from start to end
};

class Child {
  public:
    Child(const std::string& path, const ChildOptions& options);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    double seconds_since_start() const;
    void signal(int sig) const;
    // Waits for the end, killing it after `deadline_s`.
    ChildResult wait(double deadline_s = 60);

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int in_read_ = -1;
    int in_write_ = -1;
    double started_ = 0;
    bool waited_ = false;
};

double monotonic_seconds();
void sleep_seconds(double s);

} // namespace melody_test
