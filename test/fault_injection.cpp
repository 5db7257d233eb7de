// A preload library that makes chosen calls of a program fail, come back short, or be followed by
// a signal, so that the tests can reach the paths a healthy machine never takes: a close that
// reports a deferred write error, a short write, a signal in the moment after a file is created.
//
//   LD_PRELOAD=libquodrel_faults.so QUODREL_FAULTS='close pk.txt 1 EIO' quodrel < answers
//
// QUODREL_FAULTS holds rules separated by ';', each "CALL FILE N ACTION":
//   CALL    open (open and openat), read, write, close, fstat, malloc, or any (every call this
//           library intercepts: open, openat, read, write, close, ftruncate, fstat, fstatat,
//           unlink, unlinkat, readlink, readlinkat, sigprocmask)
//   FILE    the last part of the name the file was opened by (pk.txt), stdin for standard input
//           (unless a name was opened on it), or * for any file; for malloc, the file whose
//           opening arms the rule (the first malloc after it is call 1)
//   N       the rule acts on the Nth such call (counting from 1)
//   ACTION  an errno name (EIO, EFBIG, ENOSPC, EINTR, ENOMEM, EACCES, ECONNRESET): the call fails
//           with it (a close is made first, as Linux releases the descriptor of a close that
//           fails); short: a write of half the bytes (at least one); bytes=N: a read of at most N
//           bytes; signal=NUMBER: the call is made, then the signal sent to the process;
//           delay=MILLISECONDS: the call is made, then a pause
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

enum class Call { open, read, write, close, fstat, malloc, any };

struct Rule {
  Call call;
  char file[256];
  long n;
  long count;
  int error;      // fail with this errno, or 0
  bool shorten;   // a write of half
  long most_bytes;  // a read of at most this many bytes, or 0
  int signal;     // sent after the call, or 0
  long delay_ms;  // paused after the call, or 0
  bool armed;     // malloc: the file has been opened
};

constexpr int MOST_RULES = 8;
Rule g_rules[MOST_RULES];
int g_rule_count = -1;  // -1: not read yet

constexpr int MOST_DESCRIPTORS = 4096;
char g_names[MOST_DESCRIPTORS][256];  // the last part of the name each descriptor was opened by

int error_named(const char* name) {
  struct Named {
    const char* name;
    int error;
  };
  static const Named NAMED[] = {{"EIO", EIO},       {"EFBIG", EFBIG},   {"ENOSPC", ENOSPC},
                                {"EINTR", EINTR},   {"ENOMEM", ENOMEM}, {"EACCES", EACCES},
                                {"ECONNRESET", ECONNRESET}};
  for (const Named& named : NAMED) {
    if (std::strcmp(named.name, name) == 0) return named.error;
  }
  return 0;
}

void read_rules() {
  if (g_rule_count >= 0) return;
  g_rule_count = 0;
  const char* text = std::getenv("QUODREL_FAULTS");
  if (text == nullptr) return;
  char copy[1024];
  std::strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  char* rest = copy;
  while (char* rule_text = strsep(&rest, ";")) {
    char call[16], file[256], action[64];
    long n = 0;
    if (std::sscanf(rule_text, "%15s %255s %ld %63s", call, file, &n, action) != 4) continue;
    if (g_rule_count == MOST_RULES) break;
    Rule& rule = g_rules[g_rule_count++];
    rule = Rule{};
    rule.call = std::strcmp(call, "open") == 0    ? Call::open
                : std::strcmp(call, "read") == 0  ? Call::read
                : std::strcmp(call, "write") == 0 ? Call::write
                : std::strcmp(call, "fstat") == 0 ? Call::fstat
                : std::strcmp(call, "close") == 0 ? Call::close
                : std::strcmp(call, "malloc") == 0 ? Call::malloc
                                                   : Call::any;
    std::strcpy(rule.file, file);
    rule.n = n;
    if (std::strcmp(action, "short") == 0) {
      rule.shorten = true;
    } else if (std::strncmp(action, "bytes=", 6) == 0) {
      rule.most_bytes = std::atol(action + 6);
    } else if (std::strncmp(action, "signal=", 7) == 0) {
      rule.signal = std::atoi(action + 7);
    } else if (std::strncmp(action, "delay=", 6) == 0) {
      rule.delay_ms = std::atol(action + 6);
    } else {
      rule.error = error_named(action);
    }
  }
}

const char* last_part(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

const char* name_of(int descriptor) {
  if (descriptor == 0 && g_names[0][0] == '\0') return "stdin";
  return descriptor >= 0 && descriptor < MOST_DESCRIPTORS ? g_names[descriptor] : "";
}

// The rule that acts on this call, if any; counts the call for every rule it matches.
Rule* acting_rule(Call call, const char* file) {
  read_rules();
  Rule* acting = nullptr;
  for (int i = 0; i < g_rule_count; ++i) {
    Rule& rule = g_rules[i];
    if (rule.call == Call::malloc) continue;
    if (rule.call != call && rule.call != Call::any) continue;
    if (std::strcmp(rule.file, "*") != 0 && std::strcmp(rule.file, file) != 0) continue;
    if (++rule.count == rule.n && acting == nullptr) acting = &rule;
  }
  return acting;
}

// What follows a call that was made: the signal or the pause.
void after(const Rule* rule) {
  if (rule == nullptr) return;
  if (rule->delay_ms > 0) {
    const timespec pause = {rule->delay_ms / 1000, (rule->delay_ms % 1000) * 1000000};
    nanosleep(&pause, nullptr);
  }
  if (rule->signal != 0) kill(getpid(), rule->signal);
}

void note_opened(int descriptor, const char* path) {
  if (descriptor < 0 || descriptor >= MOST_DESCRIPTORS) return;
  std::strncpy(g_names[descriptor], last_part(path), sizeof g_names[descriptor] - 1);
  for (int i = 0; i < g_rule_count; ++i) {
    Rule& rule = g_rules[i];
    if (rule.call == Call::malloc && std::strcmp(rule.file, g_names[descriptor]) == 0) {
      rule.armed = true;
    }
  }
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int opened(int descriptor, const char* path, const Rule* rule) {
  if (descriptor >= 0) note_opened(descriptor, path);
  const int saved = errno;
  after(rule);
  errno = saved;
  return descriptor;
}

int failing(const Rule* rule) {
  errno = rule->error;
  return -1;
}

// A call with no file of its own: counted for rules on any call and any file.
template <typename Result, typename Make>
Result counted(Make make) {
  const Rule* rule = acting_rule(Call::any, "");
  if (rule != nullptr && rule->error != 0) return static_cast<Result>(failing(rule));
  const Result result = make();
  const int saved = errno;
  after(rule);
  errno = saved;
  return result;
}

}  // namespace

extern "C" {

// The mode that open and openat take after `flags` where they create a file.
#define TAKE_MODE(flags)                              \
  mode_t mode = 0;                                    \
  if (((flags) & (O_CREAT | O_TMPFILE)) != 0) {       \
    va_list arguments;                                \
    va_start(arguments, flags);                       \
    mode = va_arg(arguments, mode_t);                 \
    va_end(arguments);                                \
  }

int openat(int folder, const char* path, int flags, ...) {
  TAKE_MODE(flags);
  const Rule* rule = acting_rule(Call::open, last_part(path));
  if (rule != nullptr && rule->error != 0) return failing(rule);
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  return opened(real(folder, path, flags, mode), path, rule);
}

int open(const char* path, int flags, ...) {
  TAKE_MODE(flags);
  return openat(AT_FDCWD, path, flags, mode);
}

// The 64-bit names of the same calls (the same functions on 64-bit Linux).
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

ssize_t read(int descriptor, void* data, size_t size) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  const Rule* rule = acting_rule(Call::read, name_of(descriptor));
  if (rule != nullptr && rule->error != 0) return failing(rule);
  if (rule != nullptr && rule->most_bytes > 0 && size > static_cast<size_t>(rule->most_bytes)) {
    size = static_cast<size_t>(rule->most_bytes);
  }
  const ssize_t got = real(descriptor, data, size);
  const int saved = errno;
  after(rule);
  errno = saved;
  return got;
}

ssize_t write(int descriptor, const void* data, size_t size) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  const Rule* rule = acting_rule(Call::write, name_of(descriptor));
  if (rule != nullptr && rule->error != 0) return failing(rule);
  if (rule != nullptr && rule->shorten && size > 1) size /= 2;
  const ssize_t written = real(descriptor, data, size);
  const int saved = errno;
  after(rule);
  errno = saved;
  return written;
}

int close(int descriptor) {
  static const auto real = next<int (*)(int)>("close");
  const Rule* rule = acting_rule(Call::close, name_of(descriptor));
  if (descriptor >= 0 && descriptor < MOST_DESCRIPTORS) g_names[descriptor][0] = '\0';
  const int result = real(descriptor);
  if (rule != nullptr && rule->error != 0) return failing(rule);
  const int saved = errno;
  after(rule);
  errno = saved;
  return result;
}

int ftruncate(int descriptor, off_t length) {
  static const auto real = next<int (*)(int, off_t)>("ftruncate");
  return counted<int>([&] { return real(descriptor, length); });
}

int fstat(int descriptor, struct stat* status) {
  static const auto real = next<int (*)(int, struct stat*)>("fstat");
  const Rule* rule = acting_rule(Call::fstat, name_of(descriptor));
  if (rule != nullptr && rule->error != 0) return failing(rule);
  const int result = real(descriptor, status);
  const int saved = errno;
  after(rule);
  errno = saved;
  return result;
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
  static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return counted<int>([&] { return real(folder, path, status, flags); });
}

int unlink(const char* path) {
  static const auto real = next<int (*)(const char*)>("unlink");
  return counted<int>([&] { return real(path); });
}

int unlinkat(int folder, const char* path, int flags) {
  static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
  return counted<int>([&] { return real(folder, path, flags); });
}

ssize_t readlink(const char* path, char* target, size_t size) {
  static const auto real = next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  return counted<ssize_t>([&] { return real(path, target, size); });
}

ssize_t readlinkat(int folder, const char* path, char* target, size_t size) {
  static const auto real = next<ssize_t (*)(int, const char*, char*, size_t)>("readlinkat");
  return counted<ssize_t>([&] { return real(folder, path, target, size); });
}

int sigprocmask(int how, const sigset_t* set, sigset_t* previous) {
  static const auto real = next<int (*)(int, const sigset_t*, sigset_t*)>("sigprocmask");
  return counted<int>([&] { return real(how, set, previous); });
}

#ifdef QUODREL_FAULTS_MALLOC
// The first malloc after the rule's file was opened fails (once per rule).
void* malloc(std::size_t size) {
  for (int i = 0; i < g_rule_count; ++i) {
    Rule& rule = g_rules[i];
    if (rule.call != Call::malloc || !rule.armed) continue;
    if (++rule.count == rule.n) {
      rule.armed = false;
      errno = ENOMEM;
      return nullptr;
    }
  }
  return __libc_malloc(size);
}
#endif

}  // extern "C"
