// A wrong password is recognised from the entry's encryption header, before
// any of the entry is unpacked: the traditional cipher's check byte (the
// modification time's high byte with a data descriptor, the CRC-32's high
// byte without), and the WinZip AES password verifier. The verdicts agree
// with Python's zipfile and Info-ZIP unzip.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <sstream>

#include "plugins/ziparchive/pack.h"
#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "plugins/ziparchive/unpack.h"
#include "plugins/ziparchive/zip_reader.h"
#include "shell/base/unique_fd.h"
#include "shell/testing/output_capture.h"

namespace rumo::ziparchive {
namespace {

using test_kit::ListTree;
using test_kit::ReadFile;
using test_kit::RunPython;
using test_kit::RunTool;
using test_kit::TempDir;
using test_kit::WriteFile;

constexpr const char* kZip = "/usr/bin/zip";
constexpr const char* kSevenZip = "/usr/bin/7z";
constexpr const char* kIncorrect = "zip: incorrect password";

const std::string kContent = test_kit::TextContent(40'000, 41);

struct Maker {
  const char* name;
  std::vector<std::string> args;  // before the archive path; empty: our own writer
  uint16_t data_descriptor;       // flag bit 3 as the maker sets it

  friend void PrintTo(const Maker& m, std::ostream* os) { *os << m.name; }
};

const Maker kMakers[] = {
    {"InfoZipDeflate", {kZip, "-q", "-P", "right"}, 0x0008},
    {"InfoZipStored", {kZip, "-q", "-0", "-P", "right"}, 0x0008},
    {"SevenZipDeflate", {kSevenZip, "a", "-tzip", "-pright", "-mem=ZipCrypto"}, 0},
    {"SevenZipStored", {kSevenZip, "a", "-tzip", "-pright", "-mem=ZipCrypto", "-mm=Copy"}, 0},
    {"OurWriter", {}, 0x0008},
};

// One entry, data.txt, enciphered with the password "right".
std::string MakeArchive(const TempDir& tmp, const Maker& maker) {
  test_kit::MakeDir(tmp / "src");
  WriteFile(tmp / "src/data.txt", kContent);
  const std::string archive = tmp / "one.zip";
  if (maker.args.empty()) {
    Status s = PackArchive(tmp / "src/data.txt", archive, "right");
    EXPECT_TRUE(s) << s.error().message();
    return archive;
  }
  std::vector<std::string> argv = maker.args;
  argv.insert(argv.end(), {archive, "data.txt"});
  auto made = RunTool(argv, tmp / "src");
  EXPECT_EQ(made.status, 0) << made.output;
  return archive;
}

class PasswordCheck : public ::testing::TestWithParam<Maker> {};

// 200 wrong passwords: each is refused exactly when zipfile refuses it,
// and that is nearly always (a check byte matches by chance 1 time in 256).
TEST_P(PasswordCheck, RefusesWhatZipfileRefuses) {
  TempDir tmp;
  const std::string archive = MakeArchive(tmp, GetParam());
  auto reader = ZipReader::Open(archive);
  ASSERT_TRUE(reader) << reader.error().message();
  const CentralEntry& entry = (*reader)->entries().at(0);
  EXPECT_EQ(entry.flags & 0x0008, GetParam().data_descriptor);

  std::vector<std::string> passwords = {archive, "right"};
  for (int i = 0; i < 200; ++i) passwords.push_back("guess-" + std::to_string(i));
  auto python = RunPython(test_kit::kPythonCheckPasswords, passwords);
  ASSERT_EQ(python.status, 0) << python.output;

  std::ostringstream ours;
  int refused = 0;
  for (size_t i = 1; i < passwords.size(); ++i) {
    auto stream = (*reader)->OpenEntry(entry, passwords[i]);
    if (stream) {
      ours << "accepted\n";
    } else {
      EXPECT_EQ(stream.error().message(), kIncorrect);
      ours << "rejected\n";
      ++refused;
    }
  }
  EXPECT_EQ(ours.str(), python.output);
  EXPECT_TRUE(python.output.starts_with("accepted\n"));
  EXPECT_GE(refused, 190);

  // Info-ZIP unzip says the same for the first few.
  for (size_t i = 1; i < 12; ++i) {
    auto tested = RunTool({"/usr/bin/unzip", "-t", "-P", passwords[i], archive});
    // unzip refuses an entry with the line "skipping: <name>  incorrect
    // password". A password that passes the check byte by chance gets "bad
    // CRC ... (may instead be incorrect password)" or an inflate error:
    // that entry was tried, not refused.
    bool incorrect = false;
    std::istringstream lines(tested.output);
    for (std::string line; std::getline(lines, line);) {
      const size_t skipping = line.find_first_not_of(' ');
      if (skipping != std::string::npos && line.compare(skipping, 10, "skipping: ") == 0 &&
          line.ends_with("incorrect password")) {
        incorrect = true;
      }
    }
    EXPECT_EQ(incorrect, ours.str().substr(9 * (i - 1), 9) == "rejected\n") << passwords[i] << ": " << tested.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Makers, PasswordCheck, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

// Names created in a directory, watched with inotify.
class CreationWatch {
 public:
  explicit CreationWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_TRUE(fd_.valid());
    EXPECT_GE(::inotify_add_watch(fd_.get(), dir.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  }
  std::vector<std::string> Created() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n <= 0) return names;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        std::string name = event->len > 0 ? event->name : "";
        names.push_back(name.starts_with(".unzip-") ? ".unzip-*" : name);
        p += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  UniqueFd fd_;
};

struct EntryCase {
  const char* name;
  std::vector<std::string> args;  // makes second.txt, enciphered with "right"
  bool traditional;

  friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
};

const EntryCase kEntryCases[] = {
    {"TraditionalDeflate", {kZip, "-q", "-P", "right"}, true},
    {"TraditionalStored", {kZip, "-q", "-0", "-P", "right"}, true},
    {"TraditionalWithoutDescriptor", {kSevenZip, "a", "-tzip", "-pright", "-mem=ZipCrypto"}, true},
    {"Aes256", {kSevenZip, "a", "-tzip", "-pright", "-mem=AES256"}, false},
};

class WrongPassword : public ::testing::TestWithParam<EntryCase> {};

// An archive of a plain entry and then an enciphered one, unpacked with a
// wrong password: the first is written, of the second nothing at all (not
// even a temporary file), and the error says why.
TEST_P(WrongPassword, FailsBeforeAnythingOfTheEntryIsWritten) {
  const EntryCase& c = GetParam();
  TempDir tmp;
  test_kit::MakeDir(tmp / "src");
  WriteFile(tmp / "src/first.txt", "plain entry");
  WriteFile(tmp / "src/second.txt", kContent);
  const std::string archive = tmp / "mixed.zip";
  ASSERT_EQ(RunTool({kZip, "-q", archive, "first.txt"}, tmp / "src").status, 0);
  std::vector<std::string> argv = c.args;
  argv.insert(argv.end(), {archive, "second.txt"});
  auto made = RunTool(argv, tmp / "src");
  ASSERT_EQ(made.status, 0) << made.output;
  std::string password = "wrong";
  if (c.traditional) {
    password = test_kit::RejectedPassword(archive);
  }

  test_kit::MakeDir(tmp / "dest");
  CreationWatch watch(tmp / "dest");
  rumo::test_kit::StdoutCapture stdout_capture;
  Status s = UnpackArchive(archive, tmp / "dest", password);
  const std::string printed = stdout_capture.Take();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), kIncorrect);
  EXPECT_EQ(printed, "WriteFile " + (tmp / "dest/first.txt") + ":\n\n");
  EXPECT_EQ(watch.Created(), (std::vector<std::string>{".unzip-*", "first.txt"}));
  EXPECT_EQ(ListTree(tmp / "dest"), std::vector<std::string>{"first.txt"});
  EXPECT_EQ(ReadFile(tmp / "dest/first.txt"), "plain entry");
}

INSTANTIATE_TEST_SUITE_P(Entries, WrongPassword, ::testing::ValuesIn(kEntryCases),
                         [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rumo::ziparchive
