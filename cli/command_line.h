// The programs' command lines (CorvixSpy, CorvixSim, CorvixSimCtl,
// corvix-text, chat-view, the demo tour), read by CLI11. CLI11 is header-only
// and large: only command_line.cpp includes it, so it is compiled once for
// all of them and this header holds standard headers alone. The help, the
// version, every error message and exit status are CLI11's own. Every
// program takes "/?" for "--help", as Windows programs do, and "--version"
// (the program's name and the project version).
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// CLI11's types, only named here (a pointer to each).
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace corvix::cli {

// Whether `arg` asks for the help the Windows way ("/?"); read as "--help"
// wherever an option may stand (not after "--").
bool IsHelpRequest(const std::string& arg);

// A program's name as a user calls it: the path it was started by without
// its folders and ".exe".
std::string ProgramName(std::string path);

// How a value is compared with the names an option takes.
enum class Case { kExact, kIgnored };

// One option, flag or positional argument of a command line; each call
// returns it, so they chain.
class Option {
 public:
  Option& Required();
  // A number within [low, high], both included.
  Option& Within(double low, double high);
  // One of `names`; with Case::kIgnored in any letter case, the value then
  // set to the name as written here.
  Option& OneOf(std::vector<std::string> names, Case letterCase = Case::kExact);
  // The name of a file that exists.
  Option& ExistingFile();
  // Refused together with `other` (both ways).
  Option& Excludes(Option other);
  // What the help shows for its value instead of the value's type ("FILE").
  Option& ValueText(std::string text);

 private:
  friend class Command;
  explicit Option(CLI::Option* option) : option_(option) {}
  CLI::Option* option_;
};

// A program's command line or one of its subcommands: its options, flags,
// positional arguments (a name without "-") and subcommands. Each option
// sets its variable when the command line is read; the variable must stay
// alive until then.
class Command {
 public:
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  Option Flag(const std::string& name, bool& value, const std::string& description);
  Option Value(const std::string& name, std::string& value, const std::string& description);
  Option Value(const std::string& name, double& value, const std::string& description);
  Option Value(const std::string& name, unsigned long& value, const std::string& description);
  // Takes every value given (a positional one: the rest of the arguments).
  Option Value(const std::string& name, std::vector<std::string>& values, const std::string& description);

  // A subcommand, owned by this one.
  Command& Subcommand(const std::string& name, const std::string& description);
  // Whether `name` is the name of one of the subcommands (letter case counts).
  bool HasSubcommand(const std::string& name) const;
  // Whether the command line read named this subcommand.
  bool Parsed() const;

 protected:
  explicit Command(CLI::App* app);
  CLI::App* app_;

 private:
  std::vector<std::unique_ptr<Command>> subcommands_;
};

// A program's whole command line.
class CommandLine : public Command {
 public:
  // `name` is the program's name in the help; without one, the path it was
  // started by (when read from argc and argv). "--version" prints the name
  // (the file's, without folder and ".exe") and the project version.
  explicit CommandLine(const std::string& description, const std::string& name = "");
  ~CommandLine();

  // Exactly one subcommand must be given.
  void RequireSubcommand();
  // Text at the end of the help.
  void Footer(const std::string& text);

  // Reads the command line. Empty when the program goes on; otherwise the
  // help or the version has been written to `out` (default standard output)
  // or the error, with a pointer to --help, to `err` (standard error), and
  // this is CLI11's exit status: 0 after the help or the version.
  std::optional<int> Parse(int argc, const char* const* argv);
  // `args` without the program's name, in their order.
  std::optional<int> Parse(std::vector<std::string> args);
  std::optional<int> Parse(std::vector<std::string> args, std::ostream& out, std::ostream& err);

 private:
  std::unique_ptr<CLI::App> root_;
};

}  // namespace corvix::cli
