#!/usr/bin/env python3
"""A long chain of used units answers as a short one, whatever the stack.

    deep_chain.py CORVANE [UNITS]

Generates a program that names UNITS units (default 10,000) where unit Uk's
interface uses the three units before it (names of one length, so that
ranges compare) and declares TCk, whose ancestor TC(k-1) is found through
those uses (so analysing Uk's interface analyses the interface of every unit
below it, and the class hierarchy is as deep as the chain), with a method
whose parameter types are TC(k-2) and TC(k-3). Definition on the ancestor
and hover on a parameter type, in the middle unit and in the top one, are
asked of a short chain with the process's stack as it is and of the long
chain with a soft stack limit of 1 MB; with unit numbers counted from the
asked unit and the folder left out, the answers are the same. Fails when
the server stops or answers otherwise.
"""

import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_drive import frame, read_frames  # noqa: E402

SMALL_STACK = 1 << 20


def unit_text(k):
    uses = ", ".join("U%05d" % j for j in range(max(0, k - 3), k))
    heading = "uses %s;\n" % uses if uses else ""
    ancestor = "(TC%05d)" % (k - 1) if k else ""
    a, b = "TC%05d" % max(0, k - 2), "TC%05d" % max(0, k - 3)
    return ("unit U%05d;\ninterface\n%stype\n  TC%05d = class%s\n  public\n    procedure Run(A: %s; B: %s); virtual;\n"
            "  end;\nimplementation\nprocedure TC%05d.Run(A: %s; B: %s);\nbegin\nend;\n"
            "end.\n") % (k, heading, k, ancestor, a, b, k, a, b)


def write_chain(root, count):
    os.makedirs(root)
    for k in range(count):
        with open(os.path.join(root, "U%05d.pas" % k), "w") as f:
            f.write(unit_text(k))
    with open(os.path.join(root, "App.dpr"), "w") as f:
        f.write("program App;\nuses\n  %s;\nbegin\nend.\n" % ",\n  ".join("U%05d in 'U%05d.pas'" % (k, k) for k in range(count)))
    with open(os.path.join(root, "App.dproj"), "w") as f:
        f.write('<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">\n'
                "  <PropertyGroup><MainSource>App.dpr</MainSource>"
                "<Config Condition=\"'$(Config)'==''\">Debug</Config></PropertyGroup>\n"
                '  <ItemGroup><DelphiCompile Include="$(MainSource)"><MainSource>MainSource</MainSource>'
                '</DelphiCompile></ItemGroup>\n</Project>\n')


class Server:
    def __init__(self, exe, stack):
        def limit():
            if stack:
                hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
                resource.setrlimit(resource.RLIMIT_STACK, (stack, hard))
        env = dict(os.environ, WINEPREFIX=os.path.join(tempfile.gettempdir(), "no-wine"))
        env.pop("CORVANE_REGISTRY", None)
        self.proc = subprocess.Popen([exe, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, preexec_fn=limit, env=env)
        self.received, self.cond, self.taken = [], threading.Condition(), 0
        self.reader = threading.Thread(target=read_frames, args=(self.proc.stdout, self.received, self.cond),
                                       daemon=True)
        self.reader.start()
        self.next_id = 1

    def send(self, body):
        self.proc.stdin.write(frame(json.dumps(body).encode()))
        self.proc.stdin.flush()

    def request(self, method, params):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        with self.cond:
            while True:
                while self.taken < len(self.received):
                    text = self.received[self.taken]
                    self.taken += 1
                    if text.startswith("bad-frame"):
                        raise SystemExit(text)
                    reply = json.loads(text)
                    if reply.get("id") == rid:
                        if "error" in reply:
                            raise SystemExit("%s failed: %s" % (method, reply["error"]))
                        return reply.get("result")
                if not self.reader.is_alive():
                    raise SystemExit("the server stopped (exit %s)" % self.proc.wait())
                self.cond.wait(timeout=1)

    def close(self):
        self.request("shutdown", None)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        return self.proc.wait()


def answers(exe, root, count, stack):
    """Definition and hover in the middle unit and the top one, each with
    unit numbers as offsets from the asked unit and the folder as {root}."""
    server = Server(exe, stack)
    server.request("initialize", {"capabilities": {"general": {"positionEncodings": ["utf-8"]}},
                                  "initializationOptions": {"envVars": {}}})
    server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    server.request("halvik/workspace/load", {"uris": ["file://%s/App.dproj" % root]})
    out = []
    for k in (count // 2, count - 1):
        lines = unit_text(k).split("\n")
        uri = "file://%s/U%05d.pas" % (root, k)
        ancestor = {"line": 4, "character": lines[4].index("(TC") + 2}
        parameter = {"line": 6, "character": lines[6].index("A: ") + 4}
        for method, at in (("textDocument/definition", ancestor), ("textDocument/hover", parameter)):
            result = server.request(method, {"textDocument": {"uri": uri}, "position": at})
            text = json.dumps(result, sort_keys=True).replace(root, "{root}")
            out.append(re.sub(r"\b(U|TC)(\d+)\b", lambda m: "%s[%d]" % (m.group(1), k - int(m.group(2))), text))
    status = server.close()
    if status != 0:
        raise SystemExit("the server ended with %d" % status)
    return out


def main():
    exe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    work = tempfile.mkdtemp(prefix="corvane_deep_chain_")
    try:
        write_chain(os.path.join(work, "short"), 12)
        write_chain(os.path.join(work, "long"), count)
        expected = answers(exe, os.path.join(work, "short"), 12, None)
        if any(a in ("null", "[]") for a in expected):
            raise SystemExit("the short chain answers nothing: %s" % expected)
        got = answers(exe, os.path.join(work, "long"), count, SMALL_STACK)
        if got != expected:
            raise SystemExit("the chain of %d units answers\n  %s\nwhere a short one answers\n  %s"
                             % (count, "\n  ".join(got), "\n  ".join(expected)))
        print("%d units under a %d KB stack answer as 12 do" % (count, SMALL_STACK >> 10))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
