// plugin-sim [--server PATH] [--check EXPECTED] SCENARIO.json
//
// Plays the IDE around the plug-in: builds a FakeIde from the scenario,
// starts the language support on the real server, runs the scenario's
// "actions" in order and prints what the IDE recorded and every message
// exchanged with the server. With --check the output is compared with the
// file instead (exit 1 on a difference).
//
// Actions, each an object with "do":
//   "start"                          activate the language support
//   "settle"                         wait for the start-up work to be sent
//   "edit" file text                 type: the buffer's text becomes text
//   "open" file                      open a file as the user would
//   "advance" ms                     move the clock on and pump the loop
//   "pump"                           run the main loop's pending work
//   "definition" file line character ask for the definition (1-based line)
//   "stop"                           free the language support
// Messages print as "-> " and the compact JSON the plug-in sent (the
// environment block elided), answers as "<- id" and the shape of the
// result; the server's own notifications are left out.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "features/delphi_extension.h"
#include "host/application.h"
#include "ide/fake_ide.h"
#include "kit/editor.h"
#include "lsp/launcher.h"
#include "relay.h"

namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

std::string shape_of(const json& result) {
  if (result.is_null()) return "null";
  if (result.is_array()) return "[" + std::to_string(result.size()) + " items]";
  if (result.is_object()) return "{object}";
  return result.dump();
}

std::string message_line(const plugin_sim::Frame& frame) {
  json message = json::parse(frame.body, nullptr, false);
  if (message.is_discarded()) return (frame.to_server ? "-> " : "<- ") + frame.body;
  if (frame.to_server) {
    if (auto p = message.find("params"); p != message.end() && p->is_object())
      if (auto o = p->find("initializationOptions"); o != p->end() && o->contains("envVars"))
        (*o)["envVars"] = "<environment>";
    return "-> " + message.dump();
  }
  std::string id = message.contains("id") ? message["id"].dump() : "?";
  if (auto e = message.find("error"); e != message.end()) return "<- " + id + " error " + e->value("code", json()).dump();
  return "<- " + id + " " + shape_of(message.value("result", json()));
}

struct Sim {
  host::ManualClock clock;
  host::Application app{clock};
  std::unique_ptr<ide::FakeIde> ide;
  plugin_sim::RelayFactory relay;
  halvik::lsp::TLanguageServerLauncher launcher{&relay};
  corvane::TLanguages languages;
  std::unique_ptr<corvane::TDelphiExtension> extension;
  std::string server;
  int64_t base_unix = 0;  // the scenario's clock at time 0

  void run(const json& action) {
    std::string what = action.at("do").get<std::string>();
    if (what == "start") {
      extension = std::make_unique<corvane::TDelphiExtension>(languages, launcher, std::vector<std::string>{server, "lsp"});
      extension->Activate();
    } else if (what == "settle") {
      halvik::CancelAndJoinWorkers();
      app.main_loop().process_idle();
    } else if (what == "edit") {
      std::string file = action.at("file");
      if (!ide->EditFile(file, action.at("text").get<std::string>())) ide->record("sim no-such-buffer " + file);
    } else if (what == "open") {
      ide->UserOpenFile(action.at("file").get<std::string>());
    } else if (what == "advance") {
      host::Millis by(action.at("ms").get<int64_t>());
      clock.advance(by);
      ide->set_unix_time(base_unix + clock.now().count() / 1000);
      app.main_loop().process_idle();
      ambrel::TWorkspaceSync* sync = extension ? extension->WorkspaceSync() : nullptr;
      ide->record("sim t=" + std::to_string(clock.now().count()) + "ms changes " +
                  (sync && sync->timer_running() ? "pending" : "none pending"));
    } else if (what == "pump") {
      app.main_loop().process_idle();
    } else if (what == "definition") {
      definition(action.at("file"), action.at("line"), action.at("character"));
    } else if (what == "stop") {
      extension.reset();
      app.main_loop().process_idle();
    } else {
      throw std::runtime_error("unknown action \"" + what + "\"");
    }
  }

  void definition(const std::string& file, int32_t line, int32_t character) {
    auto view = ide->View(file);
    if (!view) return ide->record("sim no-such-buffer " + file);
    auto document = ambrel::CreateTextDocument(view->GetBuffer());
    std::shared_ptr<corvane::IDefinitionProvider> provider;
    if (!languages.Definitions()->TryGetProvider(document, provider))
      return ide->record("sim no definition provider for " + file);
    auto task = provider->GetDefinitionsAsync(document, halvik::lsp::TPosition::Create(line, character), {});
    if (!task->WaitForCompletion(10s)) return ide->record("sim definition timed out");
    std::string text = "sim definition status " + std::to_string(static_cast<int>(task->GetStatus()));
    if (task->GetStatus() == halvik::TTaskStatus::RanToCompletion)
      text += ", " + std::to_string(task->GetResult().size()) + " links";
    ide->record(text);
  }
};

int run(const std::string& scenario_path, const std::string& server, std::ostream& out) {
  std::ifstream in(scenario_path);
  if (!in) {
    std::cerr << "plugin-sim: cannot read " << scenario_path << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  json doc = json::parse(text.str(), nullptr, false);
  if (doc.is_discarded()) {
    std::cerr << "plugin-sim: the scenario is not JSON\n";
    return 2;
  }
  host::ignore_sigpipe();
  std::string error;
  Sim sim;
  sim.server = server;
  sim.ide = ide::FakeIde::FromScenario(text.str(), &error);
  if (!sim.ide) {
    std::cerr << "plugin-sim: " << error << "\n";
    return 2;
  }
  sim.base_unix = sim.ide->unix_time();
  try {
    for (const json& action : doc.value("actions", json::array())) sim.run(action);
  } catch (const std::exception& e) {
    std::cerr << "plugin-sim: " << e.what() << "\n";
    return 2;
  }
  sim.extension.reset();
  halvik::CancelAndJoinWorkers();
  out << "== effects\n";
  for (const std::string& line : sim.ide->effects()) out << line << "\n";
  out << "== dialogs\n";
  for (const auto& shown : sim.app.dialogs().shown()) out << shown.text << "\n";
  out << "== messages\n";
  for (const auto& frame : sim.relay.Finish()) {
    if (!frame.to_server && json::parse(frame.body, nullptr, false).contains("method")) continue;
    out << message_line(frame) << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string server = "corvane", check, scenario;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--server" && i + 1 < argc) server = argv[++i];
    else if (arg == "--check" && i + 1 < argc) check = argv[++i];
    else scenario = arg;
  }
  if (scenario.empty()) {
    std::cerr << "usage: plugin-sim [--server PATH] [--check EXPECTED] SCENARIO.json\n";
    return 2;
  }
  if (check.empty()) return run(scenario, server, std::cout);
  std::ostringstream out;
  int code = run(scenario, server, out);
  if (code != 0) return code;
  std::ifstream expected_in(check);
  std::stringstream expected;
  expected << expected_in.rdbuf();
  if (expected.str() == out.str()) return 0;
  std::cout << "plugin-sim: the output differs from " << check << "\n--- got\n" << out.str();
  return 1;
}
