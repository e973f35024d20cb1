/*
 * Gives the archive tests a private home directory, whole-file and whole-tree access, repeatable
 * content and child processes whose output they can compare. The home is set up by a
 * namespace-scope constant during static initialization, so the tests need not ask for it.
 * RejectedPassword calls RunPython, which calls RunTool, so one fork-and-read routine serves them
 * all. Unreadable or unwritable files throw std::runtime_error, while a failing child comes back
 * in RunResult and its caller must check the status.
 */
#include "plugins/ziparchive/tests/test_support.h"

#include "plugins/ziparchive/tests/python_scripts.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rumo::ziparchive::test_kit {

namespace {

// Tests never touch the real home directory: HOME and the XDG directories
// point into a temporary directory for the whole test binary, which is
// removed at exit.
const std::string& TestHome() {
  // Built before the home string because that path lies inside it. Being static, it keeps the
  // directory alive until the program exits.
  static const TempDir area("ziparchive-test");
  static const std::string home = [] {
    const std::string path = area / "home";
    fs::create_directories(path);
    ::setenv("HOME", path.c_str(), 1);
    // Each variable gets a path named after itself, such as home/XDG_CACHE_HOME; only home itself
    // is created here.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      ::setenv(var, (path + "/" + var).c_str(), 1);
    }
    return path;
  }();
  return home;
}

// Initializing this constant is what runs the setenv calls before main; nothing reads its value.
[[maybe_unused]] const bool kHomeReady = !TestHome().empty();

}  // namespace

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed and write does not clear that, so this check also
  // catches a missing parent directory.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // For an empty file this inserts nothing and sets failbit on s, but str() still returns the
  // empty string, so empty files read correctly.
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, so a dangling symbolic link counts as existing.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

void MakeDir(const std::string& path) { fs::create_directories(path); }

std::map<std::string, std::string> ReadTree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // The type check follows links, so a link to a regular file is read too; the iterator does not
    // descend into linked directories.
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
  }
  return files;
}

std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(dir)) paths.push_back(fs::relative(e.path(), dir).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string TextContent(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"archive", "entry", "deflate", "window", "channel", "password",
                                       "the",     "of",    "and",     "zip",    "stream",  "header",
                                       "central", "data",  "byte",    "file",   "lorem",   "ipsum"};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(size + 16);
  // Whole words are added until the size is reached or passed, then the excess is cut off, so the
  // result has exactly the requested length.
  while (out.size() < size) {
    out += kWords[rng() % std::size(kWords)];
    out += (rng() % 12 == 0) ? '\n' : ' ';
    if (rng() % 50 == 0) out += std::to_string(rng());
  }
  out.resize(size);
  return out;
}

std::string RandomContent(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

RunResult RunTool(const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2];
  // O_CLOEXEC closes both original descriptors at exec; the dup2 copies at 1 and 2 do not inherit
  // the flag and stay open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    // A failed chdir gives status 126 and a failed exec 127, so both reach the caller as ordinary
    // non-zero exits.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  RunResult result;
  char buffer[4096];
  // Reads to end of file before waiting: a child that fills the pipe would otherwise block while
  // the parent waits for it. End of file can come only because the parent has closed its own write
  // end.
  for (;;) {
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunResult RunPython(const std::string& code, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", code};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

std::string RejectedPassword(const std::string& archive) {
  std::vector<std::string> args = {archive, "wrong"};
  for (int i = 1; i < 16; ++i) args.push_back("wrong" + std::to_string(i));
  const RunResult verdicts = RunPython(kPythonCheckPasswords, args);
  if (verdicts.status != 0) throw std::runtime_error("zipfile cannot check passwords: " + verdicts.output);
  std::istringstream lines(verdicts.output);
  std::string verdict;
  // args[0] is the archive, so the first verdict belongs to args[1]. If the second line is the
  // first to say "rejected", i is 2 and the result is "wrong1".
  for (size_t i = 1; i < args.size() && std::getline(lines, verdict); ++i) {
    if (verdict == "rejected") return args[i];
  }
  throw std::runtime_error("zipfile accepted 16 wrong passwords: " + verdicts.output);
}

}  // namespace rumo::ziparchive::test_kit
