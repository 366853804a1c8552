/*
 * Runs small batch files through run_command_interpreter and checks exit code, standard output and
 * standard error. The fixture gives a test its own folder; write puts a batch file there, and run
 * executes it followed by set, so the variables the batch leaves behind come back as text. The
 * last test points WINEPREFIX at that folder to check how host_path maps Windows paths, then runs
 * a batch by such a path.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/batch.h"
#include "platform/wine_prefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane-batch-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, std::string_view text) {
    // The stream is a temporary, so it is flushed and closed when this statement ends, before the
    // path is used. Binary mode keeps the line breaks as given.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  static ProcessOutput run(const std::string& batch, const std::vector<EnvVar>& env) {
    // The outer quotes wrap the whole command after /C, the inner ones the batch path. && runs set
    // only if the batch ended with exit code 0.
    auto out = run_command_interpreter("/C \"\"" + batch + "\" && set\"", env);
    EXPECT_TRUE(out) << out.error().message;
    return out ? std::move(*out) : ProcessOutput{};
  }

  fs::path dir_;
};

TEST_F(BatchTest, RunsTheBatchThenPrintsTheEnvironmentLikeSet) {
  const std::string batch = write("rsvars.bat",
                                  "@echo off\r\n"
                                  "rem a comment with %UNDEFINED%\r\n"
                                  ":: another comment\r\n"
                                  ":label\r\n"
                                  "@SET BDS=C:\\Studio\\23.0\r\n"
                                  "@SET FrameworkDir=C:\\Windows\\Framework\r\n"
                                  "@SET FrameworkSDKDir=\r\n"
                                  "@SET PATH=%FrameworkDir%;%FrameworkSDKDir%;%BDS%\\bin;%path%\r\n"
                                  "@SET X=a=b\r\n"
                                  "set \"Quoted=with spaces \" ignored\r\n"
                                  "set Trail=t  \r\n"
                                  "set Pct=100%%\r\n"
                                  "set Self=%0\r\n"
                                  "set GONE=\r\n"
                                  "  @ set _under=1");  // last line without a line break
  // FrameworkSDKDir is set to nothing, so it is not listed and expands to nothing, which leaves
  // the ;; in Path. %path% finds the inherited Path despite its case. _under comes last because _
  // sorts after upper-case Z; by lower-case names it would come first.
  const auto out = run(batch, {{"Path", "/usr/bin"}, {"GONE", "x"}, {"zeta", "z"}, {"alpha", "a"}});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.standard_error, "");
  // Sorted by upper-cased name; a name keeps its first spelling.
  EXPECT_EQ(out.standard_output,
            "alpha=a\r\n"
            "BDS=C:\\Studio\\23.0\r\n"
            "FrameworkDir=C:\\Windows\\Framework\r\n"
            "Path=C:\\Windows\\Framework;;C:\\Studio\\23.0\\bin;/usr/bin\r\n"
            "Pct=100%\r\n"
            "Quoted=with spaces \r\n"
            "Self=" + batch + "\r\n"
            "Trail=t  \r\n"
            "X=a=b\r\n"
            "zeta=z\r\n"
            "_under=1\r\n");
}

TEST_F(BatchTest, ExitCodesAndFailures) {
  struct Case {
    std::string_view text;
    int exit_code;
    bool set_ran;
    std::string_view standard_error;
  } cases[] = {
      {"@SET A=1\r\nexit /b 1\r\n@SET B=2\r\n", 1, false, ""},
      {"exit /b 0\r\n@SET B=2\r\n", 0, true, ""},
      {"@exit 3\r\n", 3, false, ""},
      {"frobnicate now\r\n", 9009, false,
       "'frobnicate' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n"},
      {"set =x\r\n", 1, false, "The syntax of the command is incorrect.\r\n"},
      {"echo hello\r\n", 0, true, ""},
  };
  for (const auto& c : cases) {
    // The batch never touches KEEP, so finding it in the output shows that the set after && ran.
    const auto out = run(write("case.bat", c.text), {{"KEEP", "k"}});
    EXPECT_EQ(out.exit_code, c.exit_code) << c.text;
    EXPECT_EQ(out.standard_output.find("KEEP=k") != std::string::npos, c.set_ran) << c.text;
    EXPECT_EQ(out.standard_error, c.standard_error) << c.text;
  }
  // The environment is empty, so set adds nothing here, and the command lines themselves are not
  // echoed.
  const auto echoed = run(write("echo.bat", "echo hello world\r\necho.\r\n"), {});
  EXPECT_EQ(echoed.standard_output, "hello world\r\n\r\n");
}

TEST_F(BatchTest, AMissingBatchFileFailsLikeCmd) {
  const auto out = run((dir_ / "bin" / "rsvars.bat").string(), {{"KEEP", "k"}});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.standard_output, "");
  EXPECT_EQ(out.standard_error, "The system cannot find the path specified.\r\n");
  // Without /C the call returns an error, not an output with an exit code.
  EXPECT_FALSE(run_command_interpreter("/K x", {}));
  EXPECT_FALSE(run_command_interpreter("", {}));
}

TEST_F(BatchTest, WindowsPathsResolveInsideTheWinePrefix) {
  fs::create_directories(dir_ / "drive_c" / "Studio" / "Bin");
  write("drive_c/Studio/Bin/RSVars.bat", "@SET FOUND=yes\r\n");
  const char* old = std::getenv("WINEPREFIX");
  // setenv may invalidate the pointer from getenv, so the value is copied; afterwards old is only
  // tested for null.
  const std::string saved = old ? old : "";
  setenv("WINEPREFIX", dir_.c_str(), 1);
  EXPECT_EQ(host_path("C:\\studio\\bin\\rsvars.bat"), (dir_ / "drive_c/Studio/Bin/RSVars.bat").string());
  // A path that does not exist keeps its letter case.
  EXPECT_EQ(host_path("C:\\studio\\missing\\x"), (dir_ / "drive_c/studio/missing/x").string());
  EXPECT_EQ(host_path("c:"), (dir_ / "drive_c").string());
  EXPECT_EQ(host_path("Q:\\x"), "Q:/x");  // no such drive
  // Other drives are the prefix's dosdevices links.
  fs::create_directories(dir_ / "dosdevices");
  fs::create_directories(dir_ / "elsewhere" / "Lib");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "dosdevices" / "d:");
  // The result keeps the d: link instead of following it to elsewhere; lib takes the spelling on
  // disk.
  EXPECT_EQ(host_path("D:\\lib"), (dir_ / "dosdevices/d:/Lib").string());
  EXPECT_EQ(host_path("rel\\a"), "rel/a");
  // The batch is given no variables, so the prefix comes from this process's own WINEPREFIX.
  const auto out = run("C:\\Studio\\bin\\rsvars.bat", {});
  EXPECT_EQ(out.standard_output, "FOUND=yes\r\n");
  if (old) setenv("WINEPREFIX", saved.c_str(), 1);
  else unsetenv("WINEPREFIX");
}

}  // namespace
}  // namespace platform
