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
//   "edit" file text [times]         type: the buffer's text becomes text
//                                    (repeated times over, once if left out)
//   "open" file                      open a file as the user would
//   "advance" ms                     move the clock on and pump the loop
//   "pump"                           run the main loop's pending work
//   "definition" file line character ask for the definition (1-based line)
//   "stop"                           free the language support
//   "load"                           load the plug-in through its entry, as
//                                    the IDE does (the scenario's
//                                    "settingsIni" text is its Settings.ini),
//                                    and print what the entry answered
//   "command" id                     run a plug-in command ("GoToDefinition")
//                                    as its menu item does: what it raises
//                                    goes to the IDE's exception handler
//   "editorContextMenu" value        change that option
//   "unload"                         release the plug-in
//   "caret" file line column         make the file current, the caret at
//                                    the 1-based line and column
//   "key" key                        press a shortcut ("Alt+Up")
//   "await"                          pump the main loop until the IDE records
//                                    something (at most 15 s)
//   "servers"                        print each server started so far as
//                                    running or gone
//   "leftovers"                      print what still runs: servers,
//                                    workers, queued main-loop work, timers
//   "awaitUpdate"                    pump the main loop until the update
//                                    window shows or a message appears
//                                    (at most 15 s), then print the window
//   "updateButton" button            press "download", "remindLater" or
//                                    "close" the update window
//   "awaitDownload"                  pump until the download window leaves
//                                    its downloading state (at most 15 s),
//                                    then print it
//   "quickOpen" query                open quick open with the text (the
//                                    search starts after "advance" 100);
//                                    once loaded, the plug-in's own quick
//                                    open, which its commands also show
//   "type" query                     the search box's text becomes query
//   "awaitResults"                   pump until the search ends (at most
//                                    15 s), then print each row as its name
//                                    with the matched parts in brackets and
//                                    its location
//   "closeQuickOpen"                 leave quick open without choosing (Esc)
//   "openRow" row                    choose the results' row (1-based) and
//                                    open it (Enter), then pump the loop
//   "ideBack", "ideForward"          press the IDE's Back or Forward
//   "close" file                     close the file's editor
//   "peek", "peekKey", ...           act inside the peek window (peek.h)
// A scenario's "server" (an argument vector) runs in place of the server.
// A scenario's "registry" (the text of a registry export) is the registry
// the plug-in reads. The plug-in's bitmaps are shipped beside its module
// unless the scenario's "resources" is false.
// With "updateService" (its checks, as tests/lsp/update_service.py takes
// them) the loopback update service runs beside the scenario and the server
// is pointed at it.
// Messages print as "-> " and the compact JSON the plug-in sent (the
// environment block elided), answers as "<- id" and the shape of the
// result; the server's own notifications are left out.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>

#include "features/bootstrapper.h"
#include "features/delphi_extension.h"
#include "host/application.h"
#include "host/registry.h"
#include "ide/fake_ide.h"
#include "kit/editor.h"
#include "kit/key_binding.h"
#include "lsp/launcher.h"
#include "quickopen/quick_open.h"
#include "quickopen/quick_open_command.h"
#include "quickopen/view_model.h"
#include "quickopen/wizard.h"
#include "peek.h"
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

std::string message_text(const plugin_sim::Frame& frame);

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The temporary folder and the update service's address are written as
// {tmp} and {url}.
std::string message_line(const plugin_sim::Frame& frame, const std::string& folder, const std::string& url) {
  std::string line = message_text(frame);
  replace_all(line, folder, "{tmp}");
  replace_all(line, url, "{url}");
  return line;
}

// The loopback update service: started with its checks, it prints one JSON
// line with its address and keys; stopped when the simulation ends.
class UpdateService {
public:
  ~UpdateService() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Starts the script and points the server's environment at it.
  void start(const std::string& script, const std::string& dir, const std::string& checks) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for the update service");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start the update service");
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::execlp("python3", "python3", script.c_str(), "--dir", dir.c_str(), "--checks", checks.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    json facts = json::parse(line, nullptr, false);
    if (!facts.is_object()) throw std::runtime_error("the update service did not start");
    url_ = facts.at("url").get<std::string>();
    for (auto [name, key] : {std::pair{"CORVANE_UPDATE_URL", "url"}, {"CORVANE_UPDATE_CA_FILE", "ca"},
                             {"CORVANE_UPDATE_VERIFYING_KEY", "vkey"}, {"CORVANE_UPDATE_SIGNING_KEY", "skey"}})
      ::setenv(name, facts.at(key).get<std::string>().c_str(), 1);
  }

  const std::string& url() const { return url_; }

private:
  pid_t pid_ = -1;
  std::string url_;
};

std::string message_text(const plugin_sim::Frame& frame) {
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

// Starts the server given to the simulator in place of the one under the
// plug-in's root, and records the argument vector the plug-in asked for with
// the root and the data folder written as R/ and D/.
class SpawnRecorder final : public halvik::TJsonRpcConnectionFactory {
public:
  SpawnRecorder(halvik::TJsonRpcConnectionFactory& next, ide::FakeIde*& ide, std::string& server)
      : next_(next), ide_(ide), server_(server) {}
  std::unique_ptr<halvik::TJsonRpcConnection> CreateConnection(const std::vector<std::string>& commandLine) override {
    std::string line = "sim spawn";
    for (std::string arg : commandLine) {
      for (auto [from, to] : {std::pair{corvane::TLocations::DataDir(), std::string("D/")}, {root, std::string("R/")}})
        if (!from.empty() && arg.starts_with(from)) arg = to + arg.substr(from.size());
      line += " " + arg;
    }
    ide_->record(line);
    std::vector<std::string> actual = commandLine;
    actual.at(0) = server_;
    return next_.CreateConnection(replacement.empty() ? actual : replacement);
  }
  std::string root;
  // The scenario's own server command in place of the real one.
  std::vector<std::string> replacement;

private:
  halvik::TJsonRpcConnectionFactory& next_;
  ide::FakeIde*& ide_;
  std::string& server_;
};

struct Sim {
  host::ManualClock clock;
  host::Application app{clock};
  std::unique_ptr<ide::FakeIde> ide;
  ide::FakeIde* ide_ptr = nullptr;
  plugin_sim::RelayFactory relay;
  halvik::lsp::TLanguageServerLauncher launcher{&relay};
  corvane::TLanguages languages;
  std::unique_ptr<corvane::TDelphiExtension> extension;
  std::string server;
  SpawnRecorder spawns{relay, ide_ptr, server};
  std::string folder;  // the plug-in's root and data folders live here
  std::string settings_ini;
  // The plug-in's files shipped beside its module (its bitmaps).
  bool ship_resources = true;
  std::shared_ptr<ide::IOTAWizard> wizard;
  // The entry answered true: the plug-in's menus and options exist.
  bool loaded = false;
  // The loaded plug-in's quick open, or one of the simulator's own over
  // the started extension's languages.
  std::weak_ptr<corvane::TQuickOpenCommand> plugin_quick_open;
  std::unique_ptr<corvane::TQuickOpenCommand> own_quick_open;

  corvane::TDelphiExtension* language_extension() const {
    if (auto* boot = corvane::TBootstrapper::Instance()) return boot->LanguageExtension();
    return extension.get();
  }
  corvane::TLanguages& active_languages() {
    if (auto* boot = corvane::TBootstrapper::Instance()) return boot->Languages();
    return languages;
  }
  corvane::TQuickOpenCommand* quick_open() {
    if (auto command = plugin_quick_open.lock()) return command.get();
    return own_quick_open.get();
  }
  corvane::TQuickOpenViewModel* quick_open_model() {
    auto* command = quick_open();
    return command ? &command->ViewModel() : nullptr;
  }

  void load() {
    std::filesystem::create_directories(folder + "/data");
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    spawns.root = folder + "/R/";
    std::filesystem::create_directories(folder + "/R/x");
    if (ship_resources)
      for (const auto& file : std::filesystem::directory_iterator(CORVANE_PLUGIN_RESOURCES))
        if (file.path().extension() == ".bmp")
          std::filesystem::copy_file(file.path(), folder + "/R/x/" + file.path().filename().string(),
                                     std::filesystem::copy_options::overwrite_existing);
    corvane::SetPluginModule({folder + "/R/x/libcorvane.so", &spawns});
    if (!settings_ini.empty()) {
      std::filesystem::create_directories(corvane::TLocations::DataDir());
      std::ofstream(corvane::TLocations::SettingsFile()) << settings_ini;
    }
    bool ok = corvane::InitWizard(ide::BorlandIDEServices(), [this](const std::shared_ptr<ide::IOTAWizard>& w) {
      wizard = w;
      return true;
    });
    loaded = ok;
    ide->record(std::string("sim loaded ") + (ok ? "yes" : "no"));
    if (corvane::TBootstrapper::Instance()) plugin_quick_open = corvane::TQuickOpenCommand::Installed();
  }

  // Each server started so far as "#n", numbered in start order, running or
  // gone; the live extension's server is waited for only briefly, the
  // others up to 10 s for their exit.
  void servers() {
    std::vector<pid_t> ids = relay.ServerIds();
    auto* live = language_extension();
    std::string line = "sim servers";
    for (size_t i = 0; i < ids.size(); ++i) {
      bool current = live && i + 1 == ids.size();
      bool gone = relay.WaitExited(ids[i], current ? 50ms : 10s);
      line += " #" + std::to_string(i + 1) + (gone ? " gone" : " running");
      if (i > 0 && ids[i] != ids[i - 1]) line += " (new process)";
    }
    ide->record(line);
  }

  // What outlives the plug-in: servers, workers and main-loop work. Servers
  // and workers get a while to finish what the unload started.
  void leftovers() {
    size_t running = 0;
    for (pid_t id : relay.ServerIds())
      if (!relay.WaitExited(id, 10s)) ++running;
    halvik::WaitForWorkers(10s);
    ide->record("sim left running: servers " + std::to_string(running) + ", workers " +
                std::to_string(halvik::LiveWorkerCount()) + ", queued " +
                std::to_string(app.main_loop().pending_posts()) + ", timers " +
                std::to_string(app.main_loop().timer_count()));
  }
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
      if (!ide->EditFile(file, repeated_text(action))) ide->record("sim no-such-buffer " + file);
    } else if (what == "open") {
      ide->UserOpenFile(action.at("file").get<std::string>());
    } else if (what == "advance") {
      host::Millis by(action.at("ms").get<int64_t>());
      clock.advance(by);
      ide->set_unix_time(base_unix + clock.now().count() / 1000);
      app.main_loop().process_idle();
      corvane::TDelphiExtension* live = language_extension();
      ambrel::TWorkspaceSync* sync = live ? live->WorkspaceSync() : nullptr;
      ide->record("sim t=" + std::to_string(clock.now().count()) + "ms changes " +
                  (sync && sync->timer_running() ? "pending" : "none pending"));
    } else if (what == "caret") {
      std::string file = action.at("file");
      auto view = ide->View(file);
      if (!view || !ide->SetCurrent(file)) return ide->record("sim no-such-buffer " + file);
      view->SetCursorPos({action.at("column").get<int32_t>(), action.at("line").get<int32_t>()});
    } else if (what == "key") {
      std::string key = action.at("key");
      if (!ide->PressKey(ambrel::TextToShortCut(key))) ide->record("sim key " + key + " not handled");
    } else if (what == "await") {
      // Work handed to the main loop from a worker shows as new effects.
      size_t before = ide->effects().size();
      auto limit = std::chrono::steady_clock::now() + 15s;
      while (ide->effects().size() == before && std::chrono::steady_clock::now() < limit) {
        app.main_loop().process_idle();
        std::this_thread::sleep_for(5ms);
      }
      if (ide->effects().size() == before) ide->record("sim nothing happened");
    } else if (what == "servers") {
      servers();
    } else if (what == "leftovers") {
      leftovers();
    } else if (what == "pump") {
      app.main_loop().process_idle();
    } else if (what == "definition") {
      definition(action.at("file"), action.at("line"), action.at("character"));
    } else if (what == "stop") {
      extension.reset();
      app.main_loop().process_idle();
    } else if (what == "load") {
      load();
    } else if (what == "command") {
      auto* boot = corvane::TBootstrapper::Instance();
      if (!boot || !loaded) return ide->record("sim not loaded");
      const std::string id = action.at("id").get<std::string>();
      ide->Dispatch([boot, &id] { boot->CommandService()->ExecuteCommand(id); });
    } else if (what == "editorContextMenu") {
      auto* boot = corvane::TBootstrapper::Instance();
      if (!boot || !loaded) return ide->record("sim not loaded");
      boot->Options()->SetEditorContextMenu(action.at("value").get<bool>());
    } else if (what == "awaitUpdate") {
      await_update();
    } else if (what == "updateButton") {
      press_update_button(action.at("button").get<std::string>());
    } else if (what == "awaitDownload") {
      await_download();
    } else if (quick_open_action(what, action)) {
    } else if (what == "close") {
      ide->CloseEditor(action.at("file").get<std::string>());
    } else if (what == "unload") {
      wizard.reset();
      loaded = false;
      ide->record(std::string("sim unloaded, bootstrapper ") + (corvane::TBootstrapper::Instance() ? "alive" : "gone"));
    } else if (!plugin_sim::RunPeekAction(action, *ide)) {
      throw std::runtime_error("unknown action \"" + what + "\"");
    }
  }

  // An action's "text", "times" times over (once if not given).
  static std::string repeated_text(const json& action) {
    const std::string piece = action.at("text").get<std::string>();
    std::string text;
    for (int64_t n = action.value("times", int64_t{1}); n > 0; --n) text += piece;
    return text;
  }

  // Quick open's window and the IDE's Back and Forward; false for other actions.
  bool quick_open_action(const std::string& what, const json& action) {
    if (what == "quickOpen") {
      if (!quick_open())
        own_quick_open = std::make_unique<corvane::TQuickOpenCommand>(
            languages, ambrel::CreateImageService(ide->Profile()), app.main_loop());
      quick_open()->Show(action.at("query").get<std::string>());
    } else if (what == "type" || what == "closeQuickOpen" || what == "openRow") {
      auto* command = quick_open();
      if (!command || !command->Window().WindowVisible()) {
        ide->record("sim quick open not shown");
      } else if (what == "type") {
        command->Window().Type(action.at("query").get<std::string>());
      } else if (what == "closeQuickOpen") {
        command->Window().PressKey(ambrel::TextToShortCut("Esc"));
      } else {
        open_row(*command, action.at("row").get<size_t>());
      }
    } else if (what == "awaitResults") {
      await_results();
    } else if (what == "ideBack") {
      ide->HistoryBack();
    } else if (what == "ideForward") {
      ide->HistoryForward();
    } else {
      return false;
    }
    return true;
  }

  // Selects the popup's row (1-based) and presses Enter, then runs what the
  // window left to the main loop.
  void open_row(corvane::TQuickOpenCommand& command, size_t row) {
    std::vector<corvane::TTreeNode*> rows = command.Presenter().Popup().VisibleNodes();
    if (!command.Window().PopupShown() || row == 0 || row > rows.size())
      return ide->record("sim no row " + std::to_string(row));
    command.Presenter().Popup().Select(rows[row - 1]);
    ide->record("sim open row " + std::to_string(row) + " '" + rows[row - 1]->Text + "'");
    if (!command.Window().PressKey(ambrel::TextToShortCut("Enter"))) ide->record("sim row not opened");
    app.main_loop().process_idle();
    ide->record(std::string("sim quick open ") + (command.Window().WindowVisible() ? "shown" : "closed"));
  }

  void await_results() {
    auto* model = quick_open_model();
    if (!model) return ide->record("sim quick open not shown");
    auto limit = std::chrono::steady_clock::now() + 15s;
    while (model->IsSearching() && std::chrono::steady_clock::now() < limit) {
      app.main_loop().process_idle();
      std::this_thread::sleep_for(5ms);
    }
    ide->record("sim results '" + model->SearchQuery() + "' status " +
                std::to_string(static_cast<int>(model->SearchStatus())));
    for (const auto& item : model->Results()) {
      std::u16string name = halvik::Utf8ToUtf16(item->GetName());
      std::u16string shown;
      size_t at = 0;
      for (const corvane::TTextSpan& span : item->GetNameMatches()) {
        const size_t start = static_cast<size_t>(span.Start), length = static_cast<size_t>(span.Length);
        if (start < at || start + length > name.size()) continue;
        shown += name.substr(at, start - at) + u"[" + name.substr(start, length) + u"]";
        at = start + length;
      }
      shown += name.substr(at);
      ide->record("sim row " + halvik::Utf16ToUtf8(shown) + " | " + item->GetLocation());
    }
  }

  void await_update() {
    auto* boot = corvane::TBootstrapper::Instance();
    if (!boot || !boot->UpdateManager()) return ide->record("sim no update manager");
    size_t dialogs = app.dialogs().shown().size();
    auto limit = std::chrono::steady_clock::now() + 15s;
    auto showing = [&] {
      auto* form = boot->UpdateManager()->UpdateAvailableForm();
      return form && form->IsShowing();
    };
    while (!showing() && app.dialogs().shown().size() == dialogs && std::chrono::steady_clock::now() < limit) {
      app.main_loop().process_idle();
      std::this_thread::sleep_for(5ms);
    }
    if (!showing()) return ide->record("sim update window not shown");
    const corvane::TUpdateAvailableState& state = boot->UpdateManager()->UpdateAvailableForm()->State();
    ide->record("sim update window '" + state.Caption + "' '" + state.Message + "' [" + state.ButtonCaption + "]");
  }

  void press_update_button(const std::string& button) {
    auto* boot = corvane::TBootstrapper::Instance();
    auto* form = boot && boot->UpdateManager() ? boot->UpdateManager()->UpdateAvailableForm() : nullptr;
    if (!form) return ide->record("sim no update window");
    if (button == "download") form->btnDownloadOrInstallClick();
    else if (button == "remindLater") form->btnRemindMeLaterClick();
    else if (button == "close") form->Close();
    else throw std::runtime_error("unknown button \"" + button + "\"");
    ide->record("sim pressed " + button);
  }

  void await_download() {
    auto* boot = corvane::TBootstrapper::Instance();
    auto* form = boot && boot->UpdateManager() ? boot->UpdateManager()->DownloadForm() : nullptr;
    if (!form) return ide->record("sim no download window");
    auto limit = std::chrono::steady_clock::now() + 15s;
    while (form->State().CancelButtonAction == "Cancel" && std::chrono::steady_clock::now() < limit) {
      app.main_loop().process_idle();
      std::this_thread::sleep_for(5ms);
    }
    const corvane::TDownloadUpdateState& state = form->State();
    std::string path = form->InstallerPath();
    replace_all(path, folder, "{tmp}");
    ide->record("sim download window '" + state.Caption + "' '" + state.Message + "' install " +
                (state.InstallEnabled ? "enabled" : "disabled") + (path.empty() ? "" : " " + path));
  }

  void definition(const std::string& file, int32_t line, int32_t character) {
    auto view = ide->View(file);
    if (!view) return ide->record("sim no-such-buffer " + file);
    auto document = ambrel::CreateTextDocument(view->GetBuffer());
    std::shared_ptr<corvane::IDefinitionProvider> provider;
    if (!active_languages().Definitions()->TryGetProvider(document, provider))
      return ide->record("sim no definition provider for " + file);
    auto task = provider->GetDefinitionsAsync(document, halvik::lsp::TPosition::Create(line, character), {});
    if (!task->WaitForCompletion(10s)) return ide->record("sim definition timed out");
    std::string text = "sim definition status " + std::to_string(static_cast<int>(task->GetStatus()));
    if (task->GetStatus() == halvik::TTaskStatus::RanToCompletion)
      text += ", " + std::to_string(task->GetResult().size()) + " links";
    ide->record(text);
  }
};

// Files named under the temporary folder ("{tmp}/..." in the scenario) are
// also written there, for the server to read from disk.
void write_disk_files(const json& doc, const std::string& folder) {
  for (const json& file : doc.value("files", json::array())) {
    const std::string name = file.at("name").get<std::string>();
    if (!name.starts_with(folder + "/")) continue;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name) << file.value("text", std::string());
  }
}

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
  char folder_template[] = "/tmp/plugin-sim-XXXXXX";
  if (!::mkdtemp(folder_template)) {
    std::cerr << "plugin-sim: cannot make a temporary folder\n";
    return 2;
  }
  sim.folder = folder_template;
  std::string scenario_text = text.str();
  replace_all(scenario_text, "{tmp}", sim.folder);
  sim.ide = ide::FakeIde::FromScenario(scenario_text, &error);
  if (!sim.ide) {
    std::cerr << "plugin-sim: " << error << "\n";
    return 2;
  }
  doc = json::parse(scenario_text);
  write_disk_files(doc, sim.folder);
  sim.ide_ptr = sim.ide.get();
  sim.settings_ini = doc.value("settingsIni", std::string());
  sim.ship_resources = doc.value("resources", true);
  if (auto s = doc.find("server"); s != doc.end()) sim.spawns.replacement = s->get<std::vector<std::string>>();
  sim.base_unix = sim.ide->unix_time();
  if (auto r = doc.find("registry"); r != doc.end())
    if (auto bad = host::load_registry(r->get<std::string>())) {
      std::cerr << "plugin-sim: the registry does not load: " << *bad << "\n";
      return 2;
    }
  UpdateService update_service;
  try {
    if (doc.contains("updateService")) {
      auto script = std::filesystem::path(scenario_path).parent_path() / ".." / "lsp" / "update_service.py";
      update_service.start(script.string(), sim.folder + "/service", doc.at("updateService").get<std::string>());
    }
    for (const json& action : doc.value("actions", json::array())) sim.run(action);
  } catch (const std::exception& e) {
    std::cerr << "plugin-sim: " << e.what() << "\n";
    return 2;
  }
  sim.own_quick_open.reset();
  sim.wizard.reset();
  sim.extension.reset();
  halvik::CancelAndJoinWorkers();
  host::clear_registry();
  std::error_code ec;
  std::filesystem::remove_all(sim.folder, ec);
  out << "== effects\n";
  for (std::string line : sim.ide->effects()) {
    replace_all(line, sim.folder, "{tmp}");
    out << line << "\n";
  }
  out << "== dialogs\n";
  for (const auto& shown : sim.app.dialogs().shown()) out << shown.text << "\n";
  out << "== messages\n";
  for (const auto& frame : sim.relay.Finish()) {
    if (!frame.to_server && json::parse(frame.body, nullptr, false).contains("method")) continue;
    out << message_line(frame, sim.folder, update_service.url()) << "\n";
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
