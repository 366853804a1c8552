#!/usr/bin/env python3
"""A real client: headless Neovim starts `corvane lsp` for a Pascal file,
completes the handshake, shuts the server down and must log no error.

    nvim_e2e.py CORVANE_EXE

Exits 77 (skipped) when nvim is not installed."""

import os
import subprocess
import sys
import tempfile

from nvim_env import SKIPPED, find_nvim, isolated_env, report_no_result

INIT_LUA = r"""
local exe = os.getenv("CORVANE_E2E_EXE")
local out = os.getenv("CORVANE_E2E_RESULT")
local dir = os.getenv("CORVANE_E2E_DIR")
vim.lsp.set_log_level("debug")

local state = { initialized = false, exited = false, code = -1, caps = nil }
local function report()
  local f = io.open(out, "w")
  f:write("filetype=" .. vim.bo.filetype .. "\n")
  f:write("initialized=" .. tostring(state.initialized) .. "\n")
  f:write("exited=" .. tostring(state.exited) .. "\n")
  f:write("exit_code=" .. tostring(state.code) .. "\n")
  if state.caps then
    f:write("hover=" .. tostring(state.caps.hoverProvider) .. "\n")
    f:write("sync=" .. tostring(state.caps.textDocumentSync and
      (type(state.caps.textDocumentSync) == "table" and state.caps.textDocumentSync.change or state.caps.textDocumentSync)) .. "\n")
  end
  f:write("log=" .. vim.lsp.get_log_path() .. "\n")
  f:close()
end

local function run()
local id = vim.lsp.start_client({
  name = "corvane",
  cmd = { exe, "lsp" },
  root_dir = dir,
  on_init = function(client, result)
    state.initialized = true
    state.caps = result.capabilities
  end,
  on_exit = function(code, signal)
    state.exited = true
    state.code = code
  end,
})
if id then
  vim.lsp.buf_attach_client(0, id)
  vim.wait(20000, function() return state.initialized end, 20)
  local client = vim.lsp.get_client_by_id(id)
  if client then client.stop() end
  vim.wait(20000, function() return state.exited end, 20)
end
report()
vim.cmd("qall!")
end

vim.cmd("filetype on")
vim.api.nvim_create_autocmd("VimEnter", { callback = run })
"""


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    nvim = find_nvim()
    if nvim is None:
        return SKIPPED
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        init = os.path.join(tmp, "init.lua")
        with open(init, "w") as f:
            f.write(INIT_LUA)
        source = os.path.join(tmp, "Hello.pas")
        with open(source, "w") as f:
            f.write("unit Hello;\n\ninterface\n\nimplementation\n\nend.\n")
        result = os.path.join(tmp, "result.txt")
        env = isolated_env(tmp, {"CORVANE_E2E_EXE": exe, "CORVANE_E2E_RESULT": result, "CORVANE_E2E_DIR": tmp})
        run = subprocess.run([nvim, "--headless", "--clean", "-n", "-u", init, source], env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=90)
        if not os.path.exists(result):
            return report_no_result(run)
        with open(result) as f:
            fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        log_lines = []
        if os.path.exists(fields.get("log", "")):
            with open(fields["log"], errors="replace") as f:
                log_lines = f.read().splitlines()
        errors = [line for line in log_lines if line.startswith("[ERROR]")]
        expected = {"filetype": "pascal", "initialized": "true", "exited": "true", "exit_code": "0",
                    "hover": "true", "sync": "1"}
        failures = ["%s: got %r, expected %r" % (k, fields.get(k), v) for k, v in expected.items() if fields.get(k) != v]
        failures += ["error in the client's log: " + line for line in errors]
        if failures:
            print("\n".join(failures))
            print("--- client log ---\n" + "\n".join(log_lines[-40:]))
            return 1
        print("nvim: handshake and shutdown without errors (%d log lines)" % len(log_lines))
        return 0


if __name__ == "__main__":
    sys.exit(main())
