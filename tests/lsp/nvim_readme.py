#!/usr/bin/env python3
"""The README's Neovim configuration, run as it stands there: headless Neovim
sources the first ```lua block of the README's section on other editors and
plays two scenarios, each in a fresh Neovim on a copy of a fixture.

- hover (tests/lsp/fixtures/hover, no variables set): a unit opens, the
  snippet starts `corvane lsp` with its initialize options and loads the
  project found above the file; a hover on the unit's constant must answer
  its declaration, document symbols must be served (the client declares no
  dynamic registration), the buffer gets the key mappings and the omnifunc,
  a second file of the project joins the same client, and after
  `:CorvaneRestart` a new client loads the project again and hovers.
  Then the server stops by itself: the buffers lose their client, and a
  new Pascal buffer starts a new one that every open Pascal buffer joins
  again (a hover on the first answers).
- none (tests/lsp/fixtures/hover without its project file): no project or
  group file lies above the file, so no client starts and one warning
  names the variable to set; a second file adds no second warning.
- group (tests/lsp/fixtures/nvim): `vim.g.corvane_project` names the group
  in packages/Delphi12.3/ and `vim.g.corvane_active_project` its second
  project, App; a unit of source/ opens, the group loads and App becomes
  active, so workspace symbols search App; `gd` on a type jumps into a unit
  of lib/, whose buffer joins the client, and a hover there answers; a
  package source and an include file open as Pascal buffers of that client.
- relative (tests/lsp/fixtures/nvim, Neovim started in the fixture's root):
  `vim.g.corvane_project` names the group relative to Neovim's current
  directory and `vim.g.corvane_active_project` App's project file relative
  to the group file's folder; App becomes active.
- unknown (the same group): `vim.g.corvane_active_project` names no project
  of it; the warning lists the names that would, and the first stays active.

The server's log must show the snippet's toolchain options and the project
applied, and neither log an error.

    nvim_readme.py CORVANE_EXE README

Exits 77 (skipped) when nvim is not installed or has no vim.lsp.start_client.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from nvim_env import SKIPPED, find_nvim, isolated_env, report_no_result

SECTION = "## Using `corvane lsp` from another editor"

# Runs around the snippet: records what the snippet reports and what the
# client gets, plays the scenario named by CORVANE_E2E_SCENARIO, then leaves.
HARNESS = r"""
local out = assert(os.getenv("CORVANE_E2E_RESULT"))
local scenario = assert(os.getenv("CORVANE_E2E_SCENARIO"))
-- Each line is written at once, so that a run that hangs still shows how far it came.
local result = assert(io.open(out, "w"))
local function put(key, value)
  result:write(key .. "=" .. tostring(value) .. "\n")
  result:flush()
end
vim.lsp.set_log_level("warn")
local notified = 0
vim.notify = function(message, level)
  notified = notified + 1
  put("notify", message .. " [" .. tostring(level or vim.log.levels.INFO) .. "]")
end
-- The options the snippet starts its client with, as JSON.
local start_client = vim.lsp.start_client
vim.lsp.start_client = function(config)
  put("init_options", vim.fn.json_encode(config.init_options or vim.NIL))
  return start_client(config)
end
-- What a user sets before the first Pascal file opens.
if os.getenv("CORVANE_E2E_PROJECT") then vim.g.corvane_project = os.getenv("CORVANE_E2E_PROJECT") end
if os.getenv("CORVANE_E2E_ACTIVE") then vim.g.corvane_active_project = os.getenv("CORVANE_E2E_ACTIVE") end
vim.cmd("filetype on")
local sourced, snippet_error = pcall(dofile, assert(os.getenv("CORVANE_E2E_SNIPPET")))
if not sourced then put("snippet_error", snippet_error) end

local function clients_of(buf)
  local ids = {}
  for id, _ in pairs(vim.lsp.buf_get_clients(buf)) do table.insert(ids, id) end
  return ids
end

local function wait_notified(count)
  return vim.wait(20000, function() return notified >= count end, 20)
end

local function hover(buf, line, character, key)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
  local answers = vim.lsp.buf_request_sync(buf, "textDocument/hover", params, 20000) or {}
  for _, answer in pairs(answers) do
    if answer.err then put(key .. "_error", answer.err.message) end
    if answer.result then put(key, vim.inspect(answer.result.contents.value)) end
  end
end

local function buffer_setup(buf)
  local maps = {}
  for _, map in ipairs(vim.api.nvim_buf_get_keymap(buf, "n")) do
    if map.lhs == "K" or map.lhs == "gd" or map.lhs == "gy" or map.lhs == "gi" then table.insert(maps, map.lhs) end
  end
  table.sort(maps)
  put("maps", table.concat(maps, ","))
  put("omnifunc", vim.bo[buf].omnifunc)
end

local scenarios = {}

function scenarios.hover()
  local first = vim.api.nvim_get_current_buf()
  put("attached", vim.wait(20000, function() return #clients_of(first) == 1 end, 20))
  put("loaded", wait_notified(1))
  local client = clients_of(first)[1]
  hover(first, 25, 3, "hover")
  local symbols = vim.lsp.buf_request_sync(first, "textDocument/documentSymbol",
                                           { textDocument = { uri = vim.uri_from_bufnr(first) } }, 20000) or {}
  for _, answer in pairs(symbols) do
    if answer.result then put("symbols", answer.result[1].name) end
  end
  buffer_setup(first)
  vim.cmd("edit " .. vim.fn.fnameescape(assert(os.getenv("CORVANE_E2E_SECOND"))))
  local second = vim.api.nvim_get_current_buf()
  vim.wait(20000, function() return #clients_of(second) == 1 end, 20)
  put("same_client", clients_of(second)[1] == client)
  put("clients", #vim.lsp.get_active_clients())
  vim.cmd("CorvaneRestart")
  put("restarted", vim.wait(20000, function()
    local now = vim.lsp.get_active_clients()
    return #now == 1 and now[1].id ~= client and #clients_of(first) == 1 and #clients_of(second) == 1
  end, 20))
  put("reloaded", wait_notified(2))
  hover(first, 25, 3, "hover_after_restart")
  -- The server stops by itself: its buffers are left without a client until
  -- a new Pascal buffer starts one, which they all join.
  local restarted = vim.lsp.get_active_clients()[1]
  restarted.stop()
  put("stopped", vim.wait(20000, function()
    return #vim.lsp.get_active_clients() == 0 and #clients_of(first) == 0 and #clients_of(second) == 0
  end, 20))
  vim.cmd("edit " .. vim.fn.fnameescape(assert(os.getenv("CORVANE_E2E_ROOT")) .. "/Third.pas"))
  local third = vim.api.nvim_get_current_buf()
  put("rejoined", vim.wait(20000, function()
    local now = vim.lsp.get_active_clients()
    if #now ~= 1 or now[1].id == restarted.id then return false end
    for _, buf in ipairs({ first, second, third }) do
      if clients_of(buf)[1] ~= now[1].id then return false end
    end
    return true
  end, 20))
  put("reloaded_again", wait_notified(3))
  hover(first, 25, 3, "hover_after_stop")
end

function scenarios.none()
  local first = vim.api.nvim_get_current_buf()
  put("warned", wait_notified(1))
  vim.cmd("edit " .. vim.fn.fnameescape(assert(os.getenv("CORVANE_E2E_SECOND"))))
  vim.wait(500, function() return notified > 1 end, 20)
  put("clients", #vim.lsp.get_active_clients())
  put("attached", #clients_of(first) + #clients_of(vim.api.nvim_get_current_buf()))
end

function scenarios.loaded()
  local first = vim.api.nvim_get_current_buf()
  put("attached", vim.wait(20000, function() return #clients_of(first) == 1 end, 20))
  put("loaded", vim.wait(20000, function()
    -- The load's own message comes after a warning about the wanted project.
    return notified > 0 and #vim.lsp.get_active_clients() == 1
  end, 20))
  vim.wait(500, function() return false end, 20)
  put("clients", #vim.lsp.get_active_clients())
end

function scenarios.group()
  local first = vim.api.nvim_get_current_buf()
  put("attached", vim.wait(20000, function() return #clients_of(first) == 1 end, 20))
  put("loaded", wait_notified(1))
  local client = clients_of(first)[1]
  local found = vim.lsp.buf_request_sync(first, "workspace/symbol", { query = "Greet" }, 20000) or {}
  for _, answer in pairs(found) do
    local names = {}
    for _, symbol in ipairs(answer.result or {}) do table.insert(names, symbol.name) end
    table.sort(names)
    put("workspace_symbols", table.concat(names, ","))
  end
  -- `gd` on "TShape" of "  Shape: TShape;" jumps to lib/Shapes.pas.
  vim.api.nvim_win_set_cursor(0, { 14, 10 })
  vim.cmd("normal gd")
  put("jumped", vim.wait(20000, function()
    return vim.api.nvim_buf_get_name(0):sub(-#"/lib/Shapes.pas") == "/lib/Shapes.pas"
  end, 20))
  local target = vim.api.nvim_get_current_buf()
  put("jump_line", vim.api.nvim_win_get_cursor(0)[1])
  vim.wait(20000, function() return #clients_of(target) == 1 end, 20)
  put("same_client", clients_of(target)[1] == client)
  buffer_setup(target)
  hover(target, 11, 3, "hover")
  -- Package sources and include files are Pascal buffers too.
  for _, file in ipairs({ "packages/Delphi12.3/Core.dpk", "source/Defs.inc" }) do
    vim.cmd("edit " .. vim.fn.fnameescape(assert(os.getenv("CORVANE_E2E_ROOT")) .. "/" .. file))
    local buf = vim.api.nvim_get_current_buf()
    vim.wait(20000, function() return #clients_of(buf) == 1 end, 20)
    put("joined", file .. " " .. vim.bo[buf].filetype .. " " .. tostring(clients_of(buf)[1] == client))
  end
  put("clients", #vim.lsp.get_active_clients())
end

local function run()
  local played, failure = pcall(scenarios[scenario])
  if not played then put("harness_error", failure) end
  put("client_log", vim.lsp.get_log_path())
  for _, client in ipairs(vim.lsp.get_active_clients()) do client.stop() end
  vim.wait(20000, function() return #vim.lsp.get_active_clients() == 0 end, 20)
  put("done", true)
  result:close()
  vim.cmd("qall!")
end

-- nested: files opened by :edit and by jumps must run their FileType autocommands (the snippet's among them).
vim.api.nvim_create_autocmd("VimEnter", { callback = run, nested = true })
"""

INFO = 2  # vim.log.levels.INFO
WARN = 3  # vim.log.levels.WARN
BUFFER_SETUP = {"maps": "K,gd,gi,gy", "omnifunc": "v:lua.vim.lsp.omnifunc"}

# Per scenario: the fixture, the file opened (and the second one), the
# variables set, what the result must hold and what the server's log must.
SCENARIOS = [
    {
        "name": "hover",
        "fixture": "hover",
        "open": "Docs.pas",
        "second": "App.dpr",
        "expected": dict(BUFFER_SETUP, **{
            "attached": "true",
            "loaded": "true",
            "notify": ["corvane: loaded App [%d]" % INFO] * 3,
            "hover": '"\\n```pascal\\nconst Limit = 42\\n```\\n"',
            "symbols": "unit Docs",
            "same_client": "true",
            "clients": "1",
            "restarted": "true",
            "reloaded": "true",
            "hover_after_restart": '"\\n```pascal\\nconst Limit = 42\\n```\\n"',
            "stopped": "true",
            "rejoined": "true",
            "reloaded_again": "true",
            "hover_after_stop": '"\\n```pascal\\nconst Limit = 42\\n```\\n"',
        }),
        "log": [],
    },
    {
        "name": "none",
        "fixture": "hover",
        "remove": ["App.dproj"],
        "open": "Docs.pas",
        "second": "App.dpr",
        "expected": {
            "warned": "true",
            "notify": "corvane: no .groupproj or .dproj in the folder of {root}/Docs.pas or above it; "
                      "set vim.g.corvane_project to the project or group file [%d]" % WARN,
            "clients": "0",
            "attached": "0",
        },
        "log": None,
    },
    {
        "name": "group",
        "fixture": "nvim",
        "open": "source/Greeter.pas",
        "project": "packages/Delphi12.3/All.groupproj",
        "active": "App",
        "expected": dict(BUFFER_SETUP, **{
            "attached": "true",
            "loaded": "true",
            "notify": "corvane: loaded All, active project App [%d]" % INFO,
            "workspace_symbols": "Greet,Greeter",
            "jumped": "true",
            "jump_line": "6",
            "same_client": "true",
            "hover": '"\\n```pascal\\nconst Corners = 4\\n```\\n"',
            "joined": ["packages/Delphi12.3/Core.dpk pascal true", "source/Defs.inc pascal true"],
            "clients": "1",
        }),
        "log": [("the group's second project made active", "Active project changed: Some(Project(2))")],
    },
    {
        "name": "relative",
        "scenario": "loaded",
        "fixture": "nvim",
        "cwd": ".",
        "open": "source/Greeter.pas",
        "project": "packages/Delphi12.3/All.groupproj",
        "relative": True,
        "active": "App.dproj",
        "expected": {
            "attached": "true",
            "loaded": "true",
            "notify": "corvane: loaded All, active project App [%d]" % INFO,
            "clients": "1",
        },
        "log": [("App made active by its file", "Active project changed: Some(Project(2))")],
    },
    {
        "name": "unknown",
        "scenario": "loaded",
        "fixture": "nvim",
        "open": "source/Greeter.pas",
        "project": "packages/Delphi12.3/All.groupproj",
        "active": "Nope",
        "expected": {
            "attached": "true",
            "loaded": "true",
            "notify": ["corvane: no project Nope in All; set vim.g.corvane_active_project to one of: Core, App [%d]"
                       % WARN, "corvane: loaded All [%d]" % INFO],
            "clients": "1",
        },
        "log": [],
    },
]


def options_rendering(options):
    """How the server's log shows `options` once it has decoded them."""
    options = options or {}
    toolchain = options.get("toolchain")
    text = "Initialization options: InitializationOptions { toolchain: "
    if toolchain:
        enum = lambda value: value[:1].upper() + value[1:] if value else None
        optional = lambda value, form: "Some(%s)" % form(value) if value is not None else "None"
        text += "Some(ToolchainOptions { kind: %s, version: %s, arch: %s, reg_key: %s })" % (
            enum(toolchain.get("kind")), json.dumps(toolchain.get("version")),
            optional(toolchain.get("arch"), enum), optional(toolchain.get("regKey"), json.dumps))
    else:
        text += "None"
    return text + (", env_vars: Some(" if options.get("envVars") is not None else ", env_vars: None }")


def readme_snippet(readme):
    """The first ```lua block after the section heading."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.find("\n" + SECTION + "\n")
    if start < 0:
        raise SystemExit("README has no section %r" % SECTION)
    block = re.search(r"^```lua\n(.*?)^```$", text[start:], re.S | re.M)
    if not block:
        raise SystemExit("README's section %r has no lua block" % SECTION)
    return block.group(1)


def run_scenario(nvim, exe, snippet, scenario):
    """Plays one scenario; the list of its failures."""
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", scenario["fixture"])
    with tempfile.TemporaryDirectory() as tmp:
        project = os.path.join(tmp, "work", "App")
        shutil.copytree(fixture, project)
        for name in scenario.get("remove", []):
            os.remove(os.path.join(project, name))
        # The server is found as the snippet names it: "corvane" on PATH.
        bin_dir = os.path.join(tmp, "bin")
        os.makedirs(bin_dir)
        os.symlink(exe, os.path.join(bin_dir, "corvane"))
        for name, text in (("snippet.lua", snippet), ("init.lua", HARNESS)):
            with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
                f.write(text)
        result, server_log = os.path.join(tmp, "result.txt"), os.path.join(tmp, "server.log")
        extra = {
            "PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""),
            "CORVANE_E2E_RESULT": result,
            "CORVANE_E2E_SCENARIO": scenario.get("scenario", scenario["name"]),
            "CORVANE_E2E_ROOT": project,
            "CORVANE_E2E_SNIPPET": os.path.join(tmp, "snippet.lua"),
            "CORVANE_LOG_FILE": server_log,
            "CORVANE_LOG_LEVEL": "debug",
        }
        if "second" in scenario:
            extra["CORVANE_E2E_SECOND"] = os.path.join(project, scenario["second"])
        if "project" in scenario:
            extra["CORVANE_E2E_PROJECT"] = scenario["project"] if scenario.get("relative") else \
                os.path.join(project, scenario["project"])
            extra["CORVANE_E2E_ACTIVE"] = scenario["active"]
        try:
            run = subprocess.run([nvim, "--headless", "--clean", "-n", "-u", os.path.join(tmp, "init.lua"),
                                  os.path.join(project, scenario["open"])],
                                 env=isolated_env(tmp, extra), stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=100, cwd=os.path.join(project, scenario["cwd"]) if "cwd" in scenario else tmp)
        except subprocess.TimeoutExpired:
            run = None
        if not os.path.exists(result):
            if run is not None:
                report_no_result(run)
            return ["%s: nvim wrote no result" % scenario["name"]]
        with open(result, encoding="utf-8") as f:
            fields = {}
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                fields.setdefault(key, []).append(value)
        got = {k: v[0] if len(v) == 1 else v for k, v in fields.items()}
        failures = [] if got.get("done") == "true" else ["nvim did not finish in time"]
        rooted = lambda v: [rooted(x) for x in v] if isinstance(v, list) else v.replace("{root}", project)
        expected = {k: rooted(v) for k, v in scenario["expected"].items()}
        failures += ["%s: got %r, expected %r" % (k, got.get(k), v) for k, v in expected.items() if got.get(k) != v]
        failures += ["%s: %r" % (k, v) for k, v in got.items() if k.endswith("_error")]
        server_lines = open(server_log, encoding="utf-8", errors="replace").read().splitlines() \
            if os.path.exists(server_log) else []
        # A scenario that starts no server ("log": None) has no log to read.
        wanted = [] if scenario["log"] is None else [("the loaded project applied", "apply_project_group: ")] + scenario["log"]
        init_options = got.get("init_options")
        if isinstance(init_options, list):
            init_options = init_options[0] if len(set(init_options)) == 1 else None
        if isinstance(init_options, str):
            wanted.append(("the snippet's initialize options", options_rendering(json.loads(init_options))))
        elif scenario["log"] is None:
            if init_options is not None:
                failures.append("a client started: %r" % init_options)
        else:
            failures.append("the snippet's clients started with differing options: %r" % got.get("init_options"))
        failures += ["server log lacks %s (%r)" % (what, text) for what, text in wanted
                     if not any(text in line for line in server_lines)]
        failures += ["server log: " + line for line in server_lines
                     if "Fallback to" in line or "Invalid params" in line or " ERROR " in line]
        client_log = got.get("client_log", "")
        if isinstance(client_log, str) and os.path.exists(client_log):
            with open(client_log, errors="replace") as f:
                failures += ["error in the client's log: " + line for line in f if line.startswith("[ERROR]")]
        if failures:
            failures = ["%s: %s" % (scenario["name"], text) for text in failures]
            print("--- %s result ---\n%s" % (scenario["name"], open(result, encoding="utf-8").read()))
            print("--- %s server log ---\n%s" % (scenario["name"], "\n".join(server_lines[-30:])))
        return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    exe, readme = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    snippet = readme_snippet(readme)
    nvim = find_nvim()
    if nvim is None:
        return SKIPPED
    probe = subprocess.run([nvim, "--headless", "--clean", "-es", "+lua io.write(tostring(vim.lsp.start_client ~= nil))",
                            "+qa!"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if b"true" not in probe.stdout:
        print("skipped: this nvim has no vim.lsp.start_client")
        return SKIPPED
    failures = []
    for scenario in SCENARIOS:
        failures += run_scenario(nvim, exe, snippet, scenario)
    if failures:
        print("\n".join(failures))
        return 1
    print("nvim: the README's snippet loaded the nearest project (hover, symbols, a second file, a restart, the "
          "buffers rejoining after the server stopped), warned once without a project, and loaded a named group's "
          "second project (workspace symbols, a jump into another folder, a hover there, .dpk and .inc buffers; "
          "by relative paths; a name of no project listing those there are)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
