/*
 * Runs the program under test as a child process through bash, either with its output sent to
 * files or on a new pseudo-terminal, and records how it ended. ProgramSession's constructor writes
 * the answers into a private scratch folder and builds the child's environment. It then forks, and
 * the child sets up its session and streams before exec. The parent learns of the child's end
 * through reap and collects output from the terminal or from the captured files. run_program wraps
 * one session from start to exit, and peak_memory_kb and under_every_memory_limit build commands
 * on top of it. Every wait is bounded by a deadline, and the destructor kills and reaps a child
 * that was never reaped.
 */
#include "program_run_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace quodrel::test {

namespace fs = std::filesystem;

// A matching status is checked first. Otherwise the message tells apart a run that never ended,
// one ended by a signal (named through strsignal), and a different exit status.
testing::AssertionResult exited_with(const Ending& ending, int status) {
  if (ending.exit_status == status) return testing::AssertionSuccess();
  if (!ending.ended) return testing::AssertionFailure() << "the run did not end";
  if (ending.signal != 0) {
    return testing::AssertionFailure() << "ended by signal " << ending.signal << " ("
                                       << strsignal(ending.signal) << "), not status " << status;
  }
  return testing::AssertionFailure() << "exit status " << ending.exit_status << ", not " << status;
}

ProgramSession::ProgramSession(const Launch& launch) {
  const std::string answers = private_.path("answers");
  write_file(answers, launch.answers);
  std::string program = program_path().string();
  // True only when a user is asked for and this process is root. Otherwise as_user has no effect
  // here and the built program runs in place.
  const bool unprivileged = launch.as_user != 0 && geteuid() == 0;
  if (unprivileged) {  // the build may be where that user cannot reach: run a copy from the folder
    program = launch.folder + "/.quodrel";
    fs::copy_file(program_path(), program, fs::copy_options::overwrite_existing);
    // The run's folder and the private folder are opened to all, so the other user can create
    // tables and read the answers file.
    fs::permissions(launch.folder, fs::perms::all, fs::perm_options::add);
    fs::permissions(private_.root(), fs::perms::all, fs::perm_options::add);
  }
  std::string terminal_name;
  if (launch.terminal == Terminal::pseudo) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // On any failure here the constructor returns before forking, so pid_ stays -1, started() is
    // false, and reap never succeeds.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    // The name is kept so the child can reopen the terminal after setsid and make it its
    // controlling terminal.
    terminal_name = ptsname(master_);
    terminal_ = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
    // Taken before the child starts, as the baseline for settings_restored and restore_settings.
    if (terminal_ < 0 || tcgetattr(terminal_, &settings_before_) != 0) return;
  }
  const std::string output = private_.path("output");
  const std::string errors = private_.path("errors");
  // The child's environment is made here: between fork and exec a child of a process with other
  // threads may not allocate (an allocator lock held by another thread at the fork stays held).
  const std::pair<const char*, std::string> settings[] = {
      {"QUODREL", program},
      {"QUODREL_BATCH", QUODREL_BATCH_PROGRAM},
      {"QUODREL_SWEEP", QUODREL_SWEEP_PROGRAM},
      {"ANSWERS", answers},
      {"FAULTS", QUODREL_FAULTS_LIBRARY},
      {"ASAN_OPTIONS", "verify_asan_link_order=0"},
  };
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const char* equals = std::strchr(*variable, '=');
    // A variable without '=' gets an empty name and is kept as it is.
    const std::string name(*variable, equals != nullptr ? equals - *variable : 0);
    bool replaced = false;
    // A variable whose name matches a setting is dropped, so the settings below replace it rather
    // than appear twice.
    for (const auto& setting : settings) replaced = replaced || name == setting.first;
    if (!replaced) environment.emplace_back(*variable);
  }
  for (const auto& setting : settings) environment.push_back(setting.first + ("=" + setting.second));
  std::vector<char*> envp;
  // envp points into the strings of environment, which is not changed afterwards, so the pointers
  // stay valid up to execve.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>("bash"), const_cast<char*>("-c"),
                        const_cast<char*>(launch.command.c_str()), nullptr};
  pid_ = fork();
  // The parent returns here with the child's pid, or with -1 if fork failed.
  if (pid_ != 0) return;

  // The child: a new session, with the terminal or without one, then bash with the command.
  setsid();
  alarm(30);  // a stuck run ends anyway
  if (launch.terminal == Terminal::pseudo) {
    // Opened without O_NOCTTY, and TIOCSCTTY makes it the controlling terminal of the session that
    // setsid created.
    const int terminal = open(terminal_name.c_str(), O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0 || dup2(terminal, 0) < 0 ||
        dup2(terminal, 1) < 0 || dup2(terminal, 2) < 0) {
      // _exit skips the atexit handlers and the stdio buffers the child inherited from the fork.
      _exit(126);
    }
  } else {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(126);
    }
  }
  if (chdir(launch.folder.c_str()) != 0) _exit(126);
  // The group is set first, because once setuid drops root the process can no longer change its
  // group. The same number serves as both group and user.
  if (unprivileged && (setgid(launch.as_user) != 0 || setuid(launch.as_user) != 0)) _exit(126);
  execve("/bin/bash", argv, envp.data());
  // Reached only when execve fails.
  _exit(127);
}

ProgramSession::~ProgramSession() {
  // The child is killed and waited for only if reap has not collected it yet, so no child outlives
  // the session.
  if (pid_ > 0 && !ending_.ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
  if (master_ >= 0) close(master_);
}

bool ProgramSession::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls every 5 ms. The deadline is checked only after a failed reap, so a child that has
  // already ended is always seen.
  while (!reap(WNOHANG)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  if (master_ >= 0) {
    // Drains what the terminal still holds, one chunk per round, and stops after the first round
    // in which 50 ms pass without data.
    while (read_terminal_until(std::chrono::steady_clock::now() + 50ms)) {
    }
  } else {
    // Without a terminal the files are read only here, so output() and errors() stay empty until
    // wait_for_exit succeeds.
    output_ = read_file(private_.path("output"));
    errors_ = read_file(private_.path("errors"));
  }
  return true;
}

bool ProgramSession::still_running_after(std::chrono::milliseconds time) {
  std::this_thread::sleep_for(time);
  return !reap(WNOHANG);
}

std::string ProgramSession::output_after(const std::string& text) const {
  const std::size_t at = output_.find(text);
  // For example, output "ab:cd" with text ":" gives "cd".
  return at == std::string::npos ? "(not found)" : output_.substr(at + text.size());
}

bool ProgramSession::wait_for_output(const std::string& text, std::chrono::milliseconds limit,
                                     int times) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto count = [&] {
    int found = 0;
    // The search resumes one byte past each match, so overlapping matches count: "aa" occurs 3
    // times in "aaaa".
    for (std::size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  while (count() < times) {
    // Each round reads at most one chunk. The wait fails once the deadline passes or the terminal
    // yields nothing.
    if (!read_terminal_until(deadline)) return false;
  }
  return true;
}

bool ProgramSession::wait_for_raw_mode(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // A cleared ECHO flag is taken as the sign that the program has switched the terminal into its
    // key mode.
    if ((settings().c_lflag & ECHO) == 0) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

void ProgramSession::type(const std::string& keys) {
  ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

termios ProgramSession::settings() const {
  termios now{};
  // If tcgetattr fails, for example with no terminal, the zeroed termios is returned.
  tcgetattr(terminal_, &now);
  return now;
}

bool ProgramSession::settings_restored() const {
  const termios now = settings();
  // Only the four flag words and VMIN/VTIME are compared. Other control characters and the line
  // speeds are ignored.
  return now.c_iflag == settings_before_.c_iflag && now.c_oflag == settings_before_.c_oflag &&
         now.c_lflag == settings_before_.c_lflag && now.c_cflag == settings_before_.c_cflag &&
         now.c_cc[VMIN] == settings_before_.c_cc[VMIN] &&
         now.c_cc[VTIME] == settings_before_.c_cc[VTIME];
}

void ProgramSession::restore_settings() { tcsetattr(terminal_, TCSANOW, &settings_before_); }

std::string ProgramSession::unread_input() const {
  // This leaves the terminal in that changed mode, so a settings_restored check belongs before
  // this call.
  termios raw = settings();  // read without line mode, which would hide a partial line
  raw.c_lflag &= ~ICANON;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(terminal_, TCSANOW, &raw);
  std::string unread;
  char buffer[256];
  // With VMIN and VTIME both 0, read returns 0 once the queue is empty, which ends the loop.
  for (ssize_t got; (got = read(terminal_, buffer, sizeof buffer)) > 0;) unread.append(buffer, got);
  return unread;
}

bool ProgramSession::read_terminal_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (master_ < 0 || left.count() <= 0) return false;
  pollfd ready = {master_, POLLIN, 0};
  // poll also reports 1 on a hangup. In that case the read below returns 0 or an error, and the
  // caller stops.
  if (poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
  char buffer[4096];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool ProgramSession::reap(int options) {
  // The result is cached, so waitpid runs at most once with success and later calls need no child.
  if (ending_.ended) return true;
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, options) != pid_) return false;
  ending_.ended = true;
  // After a signal, exit_status stays -1; after an exit, signal stays 0.
  if (WIFEXITED(status)) ending_.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending_.signal = WTERMSIG(status);
  return true;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

long peak_memory_kb(const std::string& command, const std::string& input,
                    const std::string& folder, int& status) {
  Launch launch;
  launch.folder = folder;
  launch.answers = input;
  // The wrapper runs the command with the answers as standard input and standard output discarded.
  // It prints its children's peak ru_maxrss to standard error and exits with the child's status.
  // The command sits between single quotes.
  launch.command =
      "exec /usr/bin/python3 -c 'import resource, subprocess, sys\n"
      "status = subprocess.call([\"bash\", \"-c\", \"exec \" + sys.argv[1]],"
      " stdin=open(sys.argv[2], \"rb\"), stdout=subprocess.DEVNULL)\n"
      "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, file=sys.stderr)\n"
      "sys.exit(status)' '" + command + "' \"$ANSWERS\"";
  const ProgramRun run = run_program(launch);
  status = run.exit_status;
  // atol gives 0 where the errors are not a number, for example when the run did not end.
  return std::atol(run.errors.c_str());
}

bool make_device(const std::string& path, unsigned major, unsigned minor) {
  // The 0666 mode is reduced by the process umask.
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

ProgramRun run_program(const Launch& launch) {
  ProgramSession session(launch);
  ProgramRun run;
  if (session.wait_for_exit()) {
    // Copies only the Ending part of the run.
    static_cast<Ending&>(run) = session.ending();
    run.output = session.output();
    run.errors = session.errors();
  }
  // Removal is attempted whenever as_user is set. Its result is not checked, so a copy that was
  // never made causes no failure.
  if (launch.as_user != 0) std::remove((launch.folder + "/.quodrel").c_str());
  return run;
}

ProgramRun run_program(const std::string& answers, const std::string& folder) {
  Launch launch;
  launch.folder = folder;
  launch.answers = answers;
  return run_program(launch);
}

LimitedRuns under_every_memory_limit(
    int lowest, int highest, int step, const std::string& command,
    const std::function<void(const ScratchDir&)>& prepare,
    const std::function<void(const ProgramRun&, const ScratchDir&, int limit)>& check) {
  LimitedRuns runs;
  // For example, 3000 to 9000 by 20 gives 301 runs.
  for (int limit = lowest; limit <= highest; limit += step) {
    ScratchDir dir;
    prepare(dir);
    Launch launch;
    launch.folder = dir.root();
    launch.command = "ulimit -v " + std::to_string(limit) + "; " + command;
    const ProgramRun run = run_program(launch);
    EXPECT_TRUE(run.ended) << limit;
    EXPECT_EQ(run.signal, 0) << "ulimit -v " << limit << ": " << run.errors;
    // Skipped runs add to neither counter, so completed plus refused can be fewer than the number
    // of limits.
    if (!run.ended || run.signal != 0 || run.exit_status == 127) continue;  // 127: not loaded
    ++(run.exit_status == 0 ? runs.completed : runs.refused);
    check(run, dir, limit);
  }
  EXPECT_GT(runs.completed, 0) << "no limit was ample: the range needs moving";
  return runs;
}

std::vector<int> ending_signals() {
  // SIGKILL and SIGSTOP are absent because they cannot be caught. SIGSTKFLT and SIGPWR are Linux
  // names.
  std::vector<int> numbers = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
  // Real-time signals also end a process by default. SIGRTMIN and SIGRTMAX are read at run time.
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
  return numbers;
}

}  // namespace quodrel::test
