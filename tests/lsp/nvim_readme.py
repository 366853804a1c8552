#!/usr/bin/env python3
"""The README's Neovim configuration, run as it stands there: headless Neovim
sources the first ```lua block of the README's section on other editors,
opens a unit of a copy of tests/lsp/fixtures/hover, and the snippet starts
`corvane lsp` with its initialize options and loads the project found above
the file; then a hover on the unit's constant must answer its declaration,
a second file of the project must join the same client, and the server's log
must show the snippet's toolchain options and the project applied.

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
# client gets, then leaves.
HARNESS = r"""
local out = assert(os.getenv("CORVANE_E2E_RESULT"))
local lines = {}
local function put(key, value) table.insert(lines, key .. "=" .. tostring(value)) end
vim.lsp.set_log_level("warn")
vim.notify = function(message, level)
  put("notify", message .. " [" .. tostring(level or vim.log.levels.INFO) .. "]")
end
-- The options the snippet starts its client with, as JSON.
local start_client = vim.lsp.start_client
vim.lsp.start_client = function(config)
  put("init_options", vim.fn.json_encode(config.init_options or vim.NIL))
  return start_client(config)
end
vim.cmd("filetype on")
dofile(assert(os.getenv("CORVANE_E2E_SNIPPET")))

local function clients_of(buf)
  local ids = {}
  for id, _ in pairs(vim.lsp.buf_get_clients(buf)) do table.insert(ids, id) end
  return ids
end

local function run()
  local first = vim.api.nvim_get_current_buf()
  put("attached", vim.wait(20000, function() return #clients_of(first) == 1 end, 20))
  put("loaded", vim.wait(20000, function()
    for _, line in ipairs(lines) do if line:find("^notify=") then return true end end
    return false
  end, 20))
  local params = { textDocument = { uri = vim.uri_from_bufnr(first) }, position = { line = 25, character = 3 } }
  local answers = vim.lsp.buf_request_sync(first, "textDocument/hover", params, 20000) or {}
  for _, answer in pairs(answers) do
    if answer.err then put("hover_error", answer.err.message) end
    if answer.result then put("hover", vim.inspect(answer.result.contents.value)) end
  end
  vim.cmd("edit " .. vim.fn.fnameescape(assert(os.getenv("CORVANE_E2E_SECOND"))))
  local second = vim.api.nvim_get_current_buf()
  vim.wait(20000, function() return #clients_of(second) == 1 end, 20)
  put("same_client", clients_of(second)[1] == clients_of(first)[1])
  put("clients", #vim.lsp.get_active_clients())
  put("client_log", vim.lsp.get_log_path())
  for _, client in ipairs(vim.lsp.get_active_clients()) do client.stop() end
  vim.wait(20000, function() return #vim.lsp.get_active_clients() == 0 end, 20)
  local f = assert(io.open(out, "w"))
  f:write(table.concat(lines, "\n") .. "\n")
  f:close()
  vim.cmd("qall!")
end

-- nested: the second file's :edit must run its FileType autocommands (the snippet's among them).
vim.api.nvim_create_autocmd("VimEnter", { callback = run, nested = true })
"""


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
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "hover")
    with tempfile.TemporaryDirectory() as tmp:
        project = os.path.join(tmp, "work", "App")
        shutil.copytree(fixture, project)
        # The server is found as the snippet names it: "corvane" on PATH.
        bin_dir = os.path.join(tmp, "bin")
        os.makedirs(bin_dir)
        os.symlink(exe, os.path.join(bin_dir, "corvane"))
        for name, text in (("snippet.lua", snippet), ("init.lua", HARNESS)):
            with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
                f.write(text)
        result, server_log = os.path.join(tmp, "result.txt"), os.path.join(tmp, "server.log")
        env = isolated_env(tmp, {
            "PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""),
            "CORVANE_E2E_RESULT": result,
            "CORVANE_E2E_SNIPPET": os.path.join(tmp, "snippet.lua"),
            "CORVANE_E2E_SECOND": os.path.join(project, "App.dpr"),
            "CORVANE_LOG_FILE": server_log,
            "CORVANE_LOG_LEVEL": "debug",
        })
        run = subprocess.run([nvim, "--headless", "--clean", "-n", "-u", os.path.join(tmp, "init.lua"),
                              os.path.join(project, "Docs.pas")],
                             env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=90, cwd=tmp)
        if not os.path.exists(result):
            return report_no_result(run)
        with open(result, encoding="utf-8") as f:
            fields = {}
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                fields.setdefault(key, []).append(value)
        got = {k: v[0] if len(v) == 1 else v for k, v in fields.items()}
        expected = {
            "attached": "true",
            "loaded": "true",
            "notify": "corvane: loaded App [%d]" % 2,  # vim.log.levels.INFO
            "hover": '"\\n```pascal\\nconst Limit = 42\\n```\\n"',
            "same_client": "true",
            "clients": "1",
        }
        failures = ["%s: got %r, expected %r" % (k, got.get(k), v) for k, v in expected.items() if got.get(k) != v]
        if "hover_error" in got:
            failures.append("hover answered an error: %r" % got["hover_error"])
        server_lines = open(server_log, encoding="utf-8", errors="replace").read().splitlines() \
            if os.path.exists(server_log) else []
        wanted = [("the loaded project applied", "apply_project_group: ")]
        if isinstance(got.get("init_options"), str):
            wanted.append(("the snippet's initialize options", options_rendering(json.loads(got["init_options"]))))
        else:
            failures.append("the snippet started no client, or more than one: %r" % got.get("init_options"))
        failures += ["server log lacks %s (%r)" % (what, text) for what, text in wanted
                     if not any(text in line for line in server_lines)]
        failures += ["server log: " + line for line in server_lines
                     if "Fallback to" in line or "Invalid params" in line]
        client_log = got.get("client_log", "")
        if isinstance(client_log, str) and os.path.exists(client_log):
            with open(client_log, errors="replace") as f:
                failures += ["error in the client's log: " + line for line in f if line.startswith("[ERROR]")]
        if failures:
            print("\n".join(failures))
            print("--- result ---\n" + open(result, encoding="utf-8").read())
            print("--- server log ---\n" + "\n".join(server_lines[-30:]))
            return 1
        print("nvim: the README's snippet started the server, loaded App and answered a hover")
        return 0


if __name__ == "__main__":
    sys.exit(main())
