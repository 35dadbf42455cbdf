// The one file that includes CLI11 (see command_line.h).
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

#ifndef CORVIX_VERSION
#define CORVIX_VERSION "0.0.0"
#endif

namespace corvix::cli {

bool IsHelpRequest(const std::string& arg) { return arg == "/?"; }

std::string ProgramName(std::string path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) path.erase(0, slash + 1);
  if (path.size() > 4) {
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (ext == ".exe") path.resize(path.size() - 4);
  }
  return path;
}

Option& Option::Required() {
  option_->required();
  return *this;
}

// The check runs while the command line is read, so a value outside the range, or one that is no
// number, ends as a parse error.
Option& Option::Within(double low, double high) {
  option_->check(CLI::Range(low, high));
  return *this;
}

// With kIgnored, ignore_case is applied to both sides of the comparison, so "JSON" matches "json";
// otherwise the spelling must be identical.
Option& Option::OneOf(std::vector<std::string> names, Case letterCase) {
  if (letterCase == Case::kIgnored)
    option_->check(CLI::IsMember(std::move(names), CLI::ignore_case));
  else
    option_->check(CLI::IsMember(std::move(names)));
  return *this;
}

// Looked up only while the command line is read; opening the file later can still fail.
Option& Option::ExistingFile() {
  option_->check(CLI::ExistingFile);
  return *this;
}

// An Option is just a pointer, so the copy in `other` names the same CLI11 option. CLI11 records
// the exclusion on both, so one call is enough.
Option& Option::Excludes(Option other) {
  option_->excludes(other.option_);
  return *this;
}

Option& Option::ValueText(std::string text) {
  option_->option_text(std::move(text));
  return *this;
}

// The pointer is not owned: a subcommand's App belongs to its parent App.
Command::Command(CLI::App* app) : app_(app) {}

Command::~Command() = default;

Option Command::Flag(const std::string& name, bool& value, const std::string& description) {
  return Option(app_->add_flag(name, value, description));
}

Option Command::Value(const std::string& name, std::string& value, const std::string& description) {
  return Option(app_->add_option(name, value, description));
}

// The text is converted by CLI11, which refuses what is no number. An option not given leaves the
// variable alone, so its initial value is the default.
Option Command::Value(const std::string& name, double& value, const std::string& description) {
  return Option(app_->add_option(name, value, description));
}

Option Command::Value(const std::string& name, unsigned long& value, const std::string& description) {
  return Option(app_->add_option(name, value, description));
}

Option Command::Value(const std::string& name, std::vector<std::string>& values, const std::string& description) {
  return Option(app_->add_option(name, values, description));
}

// Held by unique_ptr so that the returned reference stays valid when the vector grows. The
// constructor is protected, which rules out make_unique.
Command& Command::Subcommand(const std::string& name, const std::string& description) {
  subcommands_.push_back(std::unique_ptr<Command>(new Command(app_->add_subcommand(name, description))));
  return *subcommands_.back();
}

bool Command::HasSubcommand(const std::string& name) const {
  return std::any_of(subcommands_.begin(), subcommands_.end(),
                     [&](const std::unique_ptr<Command>& c) { return c->app_->get_name() == name; });
}

bool Command::Parsed() const { return app_->parsed(); }

namespace {

// "/?" as "--help", up to a "--" (what follows it is no option).
void HelpRequestsAsOptions(std::vector<std::string>& args, std::size_t first) {
  for (std::size_t i = first; i < args.size() && args[i] != "--"; ++i)
    if (IsHelpRequest(args[i])) args[i] = "--help";
}

}  // namespace

CommandLine::CommandLine(const std::string& description, const std::string& name)
    : Command(nullptr), root_(std::make_unique<CLI::App>(description, name)) {
  app_ = root_.get();
  // The name is known once the command line is read (the path, when none was given).
  CLI::App* app = app_;
  app_->set_version_flag("--version", [app] { return ProgramName(app->get_name()) + " " + CORVIX_VERSION; });
}

// Defined here because root_'s deleter needs the complete CLI::App, which the header only
// declares.
CommandLine::~CommandLine() = default;

void CommandLine::RequireSubcommand() { app_->require_subcommand(1); }

void CommandLine::Footer(const std::string& text) { app_->footer(text); }

namespace {

// Runs `parse`; a refused command line, the help or the version is written
// as CLI11 writes it and gives its status.
template <typename ParseFn>
std::optional<int> ExitStatusOf(const CLI::App& app, ParseFn parse, std::ostream& out, std::ostream& err) {
  // CLI11 also throws for the help and the version, as kinds of ParseError; exit() picks the
  // stream and the status. Other exceptions pass through to the caller.
  try {
    parse();
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err);
  }
}

}  // namespace

std::optional<int> CommandLine::Parse(int argc, const char* const* argv) {
  std::vector<std::string> args(argv, argv + argc);
  HelpRequestsAsOptions(args, 1);
  // The help's usage line names the program as a user calls it.
  if (root_->get_name().empty() && !args.empty()) root_->name(ProgramName(args[0]));
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  return ExitStatusOf(*root_, [&] { root_->parse(argc, pointers.data()); }, std::cout, std::cerr);
}

std::optional<int> CommandLine::Parse(std::vector<std::string> args) {
  return Parse(std::move(args), std::cout, std::cerr);
}

std::optional<int> CommandLine::Parse(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  HelpRequestsAsOptions(args, 0);
  std::reverse(args.begin(), args.end());  // CLI11 takes a vector last argument first
  return ExitStatusOf(*root_, [&] { root_->parse(args); }, out, err);
}

}  // namespace corvix::cli
