// Starting the host end to end: its command line, every exit status qfmacro
// reports with its exact text, and the temporary file gone on every path.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include "qfmacro_sandbox.h"

namespace fs = std::filesystem;

namespace {

const char kDefaultDescription[] =
    R"({"ExecuteType":"CONVERT","OutputType":"SOURCE","ProcessIfUpdated":false,"RetainTimeStamp":false,"SkipIfExists":true,"Type":"BATCH"})";

// Checks the temporary file the host was handed: a fresh /tmp/qfmacro file
// that no longer exists.
void ExpectTempFileGone(const QfmacroSandbox& sandbox) {
  // The file is checked after qfmacro has returned: e.g. "/tmp/qfmacro" has 12 bytes, so a name
  // such as "/tmp/qfmacroAb12Cd" has 18, and that path must be gone.
  const std::string tempFile = sandbox.HostMacroFile();
  const std::string prefix = "/tmp/qfmacro";
  EXPECT_EQ(tempFile.rfind(prefix, 0), 0u) << tempFile;
  EXPECT_EQ(tempFile.size(), prefix.size() + 6) << tempFile;
  EXPECT_FALSE(fs::exists(tempFile)) << tempFile;
}

// The host receives its arguments in a fixed order: "-Console", "-Macro", the temporary macro
// file, the thread count ("-ThreadCount:0" when none is given) and, last, the base path.
TEST(HostCommandLine, PlainRun) {
  QfmacroSandbox sandbox;
  sandbox.WriteWorkFile("m.qfmacro", "{}");
  ASSERT_EQ(sandbox.Run({"m.qfmacro"}).exitStatus, 0);
  // The list starts with the host's own path because the fake host records every argument from
  // argv[0] on.
  const std::vector<std::string> expected{sandbox.HostPath(), "-Console",
                                          "-Macro",           "-MacroFile:" + sandbox.HostMacroFile(),
                                          "-ThreadCount:0",   "-ExecutionBasePath:" + sandbox.workFolder()};
  EXPECT_EQ(sandbox.HostArguments(), expected);
  ExpectTempFileGone(sandbox);
}

// Launch flags may come before or after the macro file, yet "-Silent" always precedes
// "-ExecuteSingleton", and both sit between "-Macro" and "-MacroFile:".
TEST(HostCommandLine, SilentEnqueueAndThreadsInTheirPlaces) {
  QfmacroSandbox sandbox;
  sandbox.WriteWorkFile("m.qfmacro", "{}");
  ASSERT_EQ(sandbox.Run({"-t", "4", "m.qfmacro", "-w", "-k", "-z"}).exitStatus, 0);
  const std::vector<std::string> expected{sandbox.HostPath(),
                                          "-Console",
                                          "-Macro",
                                          "-Silent",
                                          "-ExecuteSingleton",
                                          "-MacroFile:" + sandbox.HostMacroFile(),
                                          "-ThreadCount:4",
                                          "-ExecutionBasePath:" + sandbox.workFolder()};
  EXPECT_EQ(sandbox.HostArguments(), expected);
  ExpectTempFileGone(sandbox);
}

// Each launch option is tried alone: "--threads=8x" shows that the digits before the first other
// character are used, and "-t -3" shows that a negative count is passed on as given. An empty
// `third` means no flag between "-Macro" and "-MacroFile:".
TEST(HostCommandLine, EachLaunchOptionAlone) {
  struct {
    std::vector<std::string> args;
    std::string third;  // after "-Macro"
    std::string threads;
  } const cases[] = {
      {{"--enqueue"}, "-ExecuteSingleton", "-ThreadCount:0"},
      {{"--silent"}, "-Silent", "-ThreadCount:0"},
      {{"--threads=8x"}, "", "-ThreadCount:8"},
      {{"-t", "-3"}, "", "-ThreadCount:-3"},
  };
  for (const auto& c : cases) {
    QfmacroSandbox sandbox;
    sandbox.WriteWorkFile("m.qfmacro", "{}");
    std::vector<std::string> args = c.args;
    args.push_back("m.qfmacro");
    ASSERT_EQ(sandbox.Run(args).exitStatus, 0);
    std::vector<std::string> expected{sandbox.HostPath(), "-Console", "-Macro"};
    if (!c.third.empty()) expected.push_back(c.third);
    expected.push_back("-MacroFile:" + sandbox.HostMacroFile());
    expected.push_back(c.threads);
    expected.push_back("-ExecutionBasePath:" + sandbox.workFolder());
    EXPECT_EQ(sandbox.HostArguments(), expected) << ::testing::PrintToString(c.args);
  }
}

TEST(HostCommandLine, BasePathIsTheCurrentDirectory) {
  QfmacroSandbox sandbox;
  sandbox.WriteWorkFile("m.qfmacro", "{}");
  sandbox.WriteWorkFile("sub/x", "");
  // Run from "sub" with the macro file one level up: the base path is the directory qfmacro was
  // started in, not the folder of the macro file.
  ASSERT_EQ(sandbox.Run({"../m.qfmacro"}, sandbox.workFolder() + "/sub").exitStatus, 0);
  EXPECT_EQ(sandbox.HostArguments().back(), "-ExecutionBasePath:" + sandbox.workFolder() + "/sub");
}

// A folder below `base` whose path is exactly `length` bytes long.
std::string MakeFolderOfLength(const std::string& base, size_t length) {
  std::string path = base;
  while (path.size() < length) {
    const size_t remaining = length - path.size();
    // Each step adds "/" and a name; never leave a single byte for the last step.
    size_t name = std::min<size_t>(200, remaining - 1);
    // Example: with 202 bytes left, name is min(200, 201) = 200, which would leave 1 byte, so name
    // drops to 199; that step adds 200 bytes, and the last step adds "/" and one "d".
    if (remaining - (name + 1) == 1) --name;
    path += "/" + std::string(name, 'd');
  }
  fs::create_directories(path);
  return path;
}

TEST(HostCommandLine, BasePathLeftOutWhenLongerThanTheLimit) {
  QfmacroSandbox sandbox;
  sandbox.WriteWorkFile("m.qfmacro", "{}");
  const std::string macro = sandbox.workFolder() + "/m.qfmacro";

  // 1023 bytes and the terminating NUL fill the 1024-byte buffer exactly.
  const std::string fits = MakeFolderOfLength(sandbox.workFolder() + "/a", 1023);
  ASSERT_EQ(sandbox.Run({macro}, fits).exitStatus, 0);
  EXPECT_EQ(sandbox.HostArguments().back(), "-ExecutionBasePath:" + fits);

  // 1024 bytes and the NUL need 1025, one more than the buffer, so the base path argument is left
  // out.
  const std::string tooLong = MakeFolderOfLength(sandbox.workFolder() + "/b", 1024);
  ASSERT_EQ(sandbox.Run({macro}, tooLong).exitStatus, 0);
  const std::vector<std::string> args = sandbox.HostArguments();
  // Five arguments remain: host path, "-Console", "-Macro", "-MacroFile:..." and "-ThreadCount:0",
  // which is therefore last.
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args.back(), "-ThreadCount:0");
}

TEST(HostCommandLine, QfmacroLinkedFromElsewhereFindsTheHostBesideItsTarget) {
  QfmacroSandbox sandbox;
  sandbox.WriteWorkFile("m.qfmacro", "{}");
  fs::create_directory(sandbox.root() + "/elsewhere");
  const std::string link = sandbox.root() + "/elsewhere/qfmacro";
  // The link target is relative to "elsewhere", so it resolves to the real qfmacro in "bin"; the
  // host must be looked up beside that target and not beside the link.
  fs::create_symlink("../bin/qfmacro", link);
  const TRunResult run = sandbox.Run({"m.qfmacro"}, "", link);
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(sandbox.HostArguments().front(), sandbox.HostPath());
}

// One host behaviour and what qfmacro must report for it: `status` is qfmacro's exit status and
// `out` its whole standard output.
struct THostOutcomeCase {
  const char* name;
  std::string behaviour;  // of the fake host
  int status;
  std::string out;
};

class HostOutcome : public ::testing::TestWithParam<THostOutcomeCase> {};

// Whatever the host does, standard error stays empty, the host is handed the merged default
// description and the temporary file is gone.
TEST_P(HostOutcome, BecomesExitStatusAndText) {
  const THostOutcomeCase& c = GetParam();
  QfmacroSandbox sandbox;
  sandbox.WriteWorkFile("m.qfmacro", "{}");
  sandbox.SetHostBehaviour(c.behaviour);

  const TRunResult run = sandbox.Run({"m.qfmacro"});

  EXPECT_EQ(run.exitStatus, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(sandbox.HostMacro(), std::optional<std::string>(kDefaultDescription));
  ExpectTempFileGone(sandbox);
}

// A nonzero host status is passed through with "Error code: N", except 241, which prints
// "Cancelled." instead. Statuses equal to qfmacro's own codes, such as 232 or 255, are still
// passed through with the plain text. A host ended by a signal gives 232 and names the signal
// first.
const THostOutcomeCase kHostOutcomes[] = {
    {"Success", "exit 0", 0, ""},
    {"HostStatusPassedThrough", "exit 3", 3, "Error code: 3\n"},
    {"StatusOne", "exit 1", 1, "Error code: 1\n"},
    {"Cancelled", "exit 241", 241, "Cancelled.\n"},
    {"HostUsingAFrontEndStatus", "exit 232", 232, "Error code: 232\n"},
    {"HostUsingTheUsageStatus", "exit 255", 255, "Error code: 255\n"},
    {"KilledBySignal9", "signal 9", 232, "QuillFrame process has been terminated by signal : 9\nError code: 232\n"},
    {"EndedBySignal15", "signal 15", 232, "QuillFrame process has been terminated by signal : 15\nError code: 232\n"},
    {"EndedBySignal1", "signal 1", 232, "QuillFrame process has been terminated by signal : 1\nError code: 232\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostOutcome, ::testing::ValuesIn(kHostOutcomes),
                         [](const ::testing::TestParamInfo<THostOutcomeCase>& test) { return test.param.name; });

// The JSON library's own text for a description that is not an object.
std::string JsonTypeErrorText() {
  try {
    // An array is not an object, so picojson throws; "(no error)" is returned only if it did not,
    // and then no expected text would match.
    picojson::value(picojson::array()).get<picojson::object>();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

enum class TSetup {
  kEmptyFile,
  kFolder,
  kArray,
  kString,
  kDeepObjects,
  kDeepArrays,
  kTooLarge,
  kNoHost,
  kHostNotExecutable,
  kHostIsFolder
};

// `levels` nested values around 1, each opened with `open` and closed with
// `close`.
std::string Nested(const std::string& open, const std::string& close, int levels) {
  std::string text;
  // Example: Nested("[", "]", 2) gives "[[1]]".
  for (int i = 0; i < levels; ++i) text += open;
  text += "1";
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

struct TEarlyEndCase {
  const char* name;
  TSetup setup;
  int status;
  std::string out;  // "@JSON@" is the JSON library's type-error text
};

class EarlyEnd : public ::testing::TestWithParam<TEarlyEndCase> {};

TEST_P(EarlyEnd, ReportsTheStatusAndLeavesNoTemporaryFile) {
  const TEarlyEndCase& c = GetParam();
  // The flag is false exactly for the three setups that arrange the host path themselves: nothing
  // there, a file without execute bits, or a folder.
  QfmacroSandbox sandbox(c.setup != TSetup::kNoHost && c.setup != TSetup::kHostIsFolder &&
                         c.setup != TSetup::kHostNotExecutable);
  switch (c.setup) {
    case TSetup::kEmptyFile: sandbox.WriteWorkFile("x.qfmacro", ""); break;
    case TSetup::kFolder: fs::create_directory(sandbox.workFolder() + "/x.qfmacro"); break;
    case TSetup::kArray: sandbox.WriteWorkFile("x.qfmacro", "[{\"Type\":\"BATCH\"}]"); break;
    case TSetup::kString: sandbox.WriteWorkFile("x.qfmacro", "\"BATCH\""); break;
    // 100000 nested objects lie far beyond the 100-level limit named in the expected message.
    case TSetup::kDeepObjects: sandbox.WriteWorkFile("x.qfmacro", Nested("{\"a\":", "}", 100000)); break;
    // The outer object plus 100 arrays makes 101 levels, one past the limit.
    case TSetup::kDeepArrays: sandbox.WriteWorkFile("x.qfmacro", "{\"a\":" + Nested("[", "]", 100) + "}"); break;
    case TSetup::kTooLarge:
      // A valid description padded with blanks to one byte beyond 64 MiB.
      sandbox.WriteWorkFile("x.qfmacro", "{}" + std::string((std::size_t{64} << 20) - 1, ' '));
      break;
    case TSetup::kNoHost: sandbox.WriteWorkFile("x.qfmacro", "{}"); break;
    case TSetup::kHostNotExecutable:
      sandbox.WriteWorkFile("x.qfmacro", "{}");
      fs::copy_file(FAKE_HOST_EXE, sandbox.HostPath());
      // Only owner read and write are set, so no execute bit is left.
      fs::permissions(sandbox.HostPath(), fs::perms::owner_read | fs::perms::owner_write);
      break;
    case TSetup::kHostIsFolder:
      sandbox.WriteWorkFile("x.qfmacro", "{}");
      fs::create_directory(sandbox.HostPath());
      break;
  }
  // The listing taken before the run lets NoNewTempFiles tell files left by this run from ones
  // already there.
  const auto before = ListQfmacroTempFiles();

  const TRunResult run = sandbox.Run({"x.qfmacro"});

  std::string out = c.out;
  // Only a leading "@JSON@" is replaced; the rest of the expected text stays as written.
  if (out.rfind("@JSON@", 0) == 0) out.replace(0, 6, JsonTypeErrorText());
  EXPECT_EQ(run.exitStatus, c.status);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, "");
  // In each case qfmacro ends before the host is started, or the start fails, so the fake host
  // never records anything.
  EXPECT_FALSE(sandbox.HostStarted());
  EXPECT_TRUE(NoNewTempFiles(before));
}

// Status 236 means an empty macro file, 237 a folder in its place, 234 a description that cannot
// be used, and 230 a host that cannot be started.
const TEarlyEndCase kEarlyEnds[] = {
    {"EmptyMacroFile", TSetup::kEmptyFile, 236, "Error code: 236\n"},
    {"MacroFileIsAFolder", TSetup::kFolder, 237, "Error code: 237\n"},
    {"DescriptionIsAnArray", TSetup::kArray, 234, "@JSON@\nError code: 234\n"},
    {"DescriptionIsAString", TSetup::kString, 234, "@JSON@\nError code: 234\n"},
    {"DescriptionNestedTooDeep", TSetup::kDeepObjects, 234,
     "Cannot read x.qfmacro: arrays and objects are nested more than 100 levels deep\nError code: 234\n"},
    {"ArraysNestedTooDeep", TSetup::kDeepArrays, 234,
     "Cannot read x.qfmacro: arrays and objects are nested more than 100 levels deep\nError code: 234\n"},
    {"DescriptionTooLarge", TSetup::kTooLarge, 234,
     "Cannot read x.qfmacro: the file is larger than 64 MiB\nError code: 234\n"},
    {"HostMissing", TSetup::kNoHost, 230, "Error code: 230\n"},
    {"HostNotExecutable", TSetup::kHostNotExecutable, 230, "Error code: 230\n"},
    {"HostIsAFolder", TSetup::kHostIsFolder, 230, "Error code: 230\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EarlyEnd, ::testing::ValuesIn(kEarlyEnds),
                         [](const ::testing::TestParamInfo<TEarlyEndCase>& test) { return test.param.name; });

// Option files named by "-q" and "-v" go through the same depth limit, and the message names the
// options file rather than the macro file.
TEST(EarlyEnd, OptionsFilesNestedTooDeepEndWith234) {
  for (const char* option : {"-q", "-v"}) {
    SCOPED_TRACE(option);
    QfmacroSandbox sandbox;
    sandbox.WriteWorkFile("x.qfmacro", R"({"LoadOptions":[],"SaveOptions":[]})");
    sandbox.WriteWorkFile("deep.json", Nested("{\"a\":", "}", 100000));
    const auto before = ListQfmacroTempFiles();
    const TRunResult run = sandbox.Run({"x.qfmacro", option, "deep.json"});
    EXPECT_EQ(run.exitStatus, 234);
    EXPECT_EQ(run.out,
              "Cannot read deep.json: arrays and objects are nested more than 100 levels deep\n"
              "Error code: 234\n");
    EXPECT_FALSE(sandbox.HostStarted());
    EXPECT_TRUE(NoNewTempFiles(before));
  }
}

TEST(Output, MessagesBeforeTheHostComeFirst) {
  // qfmacro's own lines reach a pipe or file before anything the host writes.
  QfmacroSandbox sandbox;
  sandbox.WriteWorkFile("m.qfmacro", "{}");
  sandbox.SetHostBehaviour("exit 3\nthe host's own line\n");
  const TRunResult run = sandbox.Run({"missing.txt", "m.qfmacro"});
  // "missing.txt" is reported before the host runs; the host's own line follows, and the host's
  // exit status 3 is reported last.
  EXPECT_EQ(run.out, "File not found : missing.txt\nthe host's own line\nError code: 3\n");
}

}  // namespace

// A signal sent to qfmacro while the host runs goes on to the host; qfmacro
// reports the host's end and still removes its temporary file.
struct TForwardedSignalCase {
  const char* name;
  int signal;
};

// Each signal sent to qfmacro while the fake host is waiting must reach the host and end it.
class ForwardedSignal : public ::testing::TestWithParam<TForwardedSignalCase> {};

TEST_P(ForwardedSignal, ReachesTheHostAndTheTemporaryFileIsRemoved) {
  const TForwardedSignalCase& c = GetParam();
  QfmacroSandbox sandbox;
  sandbox.WriteWorkFile("m.qfmacro", "{}");
  sandbox.SetHostBehaviour("wait");

  bool hostWaited = false;
  // The callback gets qfmacro's process id; the signal is sent only once the host has created its
  // "waiting" file, so it arrives while the host is running.
  const TRunResult run = sandbox.RunWith({"m.qfmacro"}, [&](pid_t qfmacro) {
    hostWaited = sandbox.WaitForHostWaiting();
    ::kill(qfmacro, c.signal);
  });

  ASSERT_TRUE(hostWaited);
  // The fake host waits with the default action for the signal, so it ends by that signal and
  // qfmacro reports 232 with the signal's number.
  EXPECT_EQ(run.exitStatus, 232);
  EXPECT_EQ(run.out,
            "QuillFrame process has been terminated by signal : " + std::to_string(c.signal) + "\nError code: 232\n");
  ExpectTempFileGone(sandbox);
}

const TForwardedSignalCase kForwardedSignals[] = {
    {"Terminate", SIGTERM},
    {"Interrupt", SIGINT},
    {"HangUp", SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Cases, ForwardedSignal, ::testing::ValuesIn(kForwardedSignals),
                         [](const ::testing::TestParamInfo<TForwardedSignalCase>& test) { return test.param.name; });
