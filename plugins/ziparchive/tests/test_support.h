// Helpers for the archive tests: whole-file reads and writes, test content,
// and running the real archivers (Info-ZIP, 7z, Python's zipfile) as child
// processes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/testing/temp_dir.h"

namespace rumo::ziparchive::test_kit {

using rumo::test_kit::TempDir;

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeDir(const std::string& path);

// Every regular file below `dir` by relative path, with its content.
std::map<std::string, std::string> ReadTree(const std::string& dir);
// Every path below `dir` (files and directories), relative and sorted.
std::vector<std::string> ListTree(const std::string& dir);

// Deterministic content: text-like and compressible, or incompressible.
std::string TextContent(size_t size, uint32_t seed);
std::string RandomContent(size_t size, uint32_t seed);

struct RunResult {
  int status = -1;     // exit status, or -1 when the child did not exit normally
  std::string output;  // standard output and standard error together
};
// Runs `argv` (argv[0] an absolute path) with standard input from /dev/null,
// in `cwd` when given.
RunResult RunTool(const std::vector<std::string>& argv, const std::string& cwd = "");

// Runs a Python snippet with Debian's interpreter; the extra arguments are
// in sys.argv[1:].
RunResult RunPython(const std::string& code, const std::vector<std::string>& args);

// A wrong password for the first traditionally encrypted entry of
// `archive` that Python's zipfile refuses by the encryption header's check
// byte alone: "wrong", or, in the 1 of 256 archives whose check byte that
// one happens to pass, "wrong1", "wrong2" and so on.
std::string RejectedPassword(const std::string& archive);

}  // namespace rumo::ziparchive::test_kit
