#!/usr/bin/env python3
"""Document texts and workspace loads through the real `corvane lsp`.

    lsp_bench.py CORVANE [--rounds N] [--units N] [--edits N] [--open-main] [--only-units]

Texts: didOpen, a whole-text didChange and a ranged didChange (one inserted
line) of 2 MB and 8 MB of Pascal text, each followed by a request the server
does not know; the time runs from the first byte written to the pipe to that
request's answer, which the server sends after the text is the database's
input. MB/s is the text's size over that time; peak is the rise of the
server's resident peak (VmHWM, reset before each message) over the text size.

Loads: a generated group of 10 MB (projects of about 10 KB each with a main
source) and a 10 MB group file whose members are all missing, each loaded
with halvik/workspace/load; the time runs from the request to its answer.

Units: a generated project of 1,000 units (--units) of about 1,150 lines
each, every unit using the one before it and calling its class's methods;
after the load a workspace symbol request analyses every unit, and the rise
of the server's resident memory over the load's is given per line. Then
the middle unit is open and, --edits times, a one-character whole-text
didChange (alternately made and undone, in a routine body) is followed by a
definition on a method call in another routine of that unit: the time runs
from the first byte of the didChange to the definition's answer (p50, p99).
With --open-main the client has the program's main source open too.
Never run as a test.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

MB = 1 << 20


def frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def message(obj):
    return frame(json.dumps(obj, separators=(",", ":"), ensure_ascii=False).encode("utf-8"))


class Server:
    def __init__(self, exe, cwd):
        self.proc = subprocess.Popen([exe, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, cwd=cwd)
        self.next_id = 1

    def read(self):
        length = None
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise SystemExit("the server closed its output")
            if line == b"\r\n":
                break
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        return json.loads(self.proc.stdout.read(length))

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def request(self, method, params=None, prefix=b""):
        """Sends `prefix` then the request; answers (seconds, result message)."""
        rid = self.next_id
        self.next_id += 1
        body = {"jsonrpc": "2.0", "id": rid, "method": method}
        if params is not None:
            body["params"] = params
        start = time.perf_counter()
        self.send(prefix + message(body))
        while True:
            reply = self.read()
            if reply.get("id") == rid:
                return time.perf_counter() - start, reply

    def status(self, key):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) * 1024
        return 0

    def reset_peak(self):
        try:
            with open("/proc/%d/clear_refs" % self.proc.pid, "w") as f:
                f.write("5")
            return True
        except OSError:
            return False

    def close(self):
        self.request("shutdown")
        self.send(message({"jsonrpc": "2.0", "method": "exit"}))
        self.proc.wait(timeout=30)


def pascal_text(size):
    """Unit text of about `size` bytes with quotes, tabs and non-ASCII letters to escape."""
    head = "unit Big;\n\ninterface\n\nimplementation\n\n"
    body = []
    n = len(head)
    i = 0
    while n < size - 8:
        line = "procedure P%d;\tbegin WriteLn('Grüße \"%d\"'); end;\n" % (i, i)
        body.append(line)
        n += len(line.encode("utf-8"))
        i += 1
    return head + "".join(body) + "end.\n"


def measure_texts(server, uri, rounds):
    rows = []
    can_reset = server.reset_peak()
    for size in (2 * MB, 8 * MB):
        text = pascal_text(size)
        nbytes = len(text.encode("utf-8"))
        edited = text.replace("implementation\n", "implementation\n\n", 1)
        messages = {
            "didOpen": message({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
                "textDocument": {"uri": uri, "languageId": "pascal", "version": 1, "text": text}}}),
            "didChange whole": message({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"text": edited}]}}),
            "didChange ranged": message({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": 3},
                "contentChanges": [{"range": {"start": {"line": 2, "character": 0},
                                              "end": {"line": 2, "character": 0}}, "text": "{ one line }\n"}]}}),
        }
        for name, data in messages.items():
            times, peaks = [], []
            for _ in range(rounds):
                server.reset_peak()
                before = server.status("VmRSS")
                elapsed, _ = server.request("$/ping", None, data)
                times.append(elapsed)
                peaks.append(server.status("VmHWM") - before)
            times.sort()
            best, median = times[0], times[len(times) // 2]
            peak = max(peaks) if can_reset else float("nan")
            rows.append((name, nbytes, best, median, peak))
    return rows


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def generated_group(root, total):
    """Projects of about 10 KB each until the group holds `total` bytes."""
    filler = "".join(
        "    <PropertyGroup Condition=\"'$(Cfg_%d)'!=''\">\n"
        "        <DCC_Define>D%d;$(DCC_Define)</DCC_Define>\n"
        "        <DCC_UnitSearchPath>..\\Common%d;$(DCC_UnitSearchPath)</DCC_UnitSearchPath>\n"
        "        <DCC_Namespace>System;Xml;Data;Datasnap;Web;Soap;$(DCC_Namespace)</DCC_Namespace>\n"
        "    </PropertyGroup>\n" % (k, k, k) for k in range(28))
    refs, size, i = [], 0, 0
    while size < total:
        name = "P%04d" % i
        dproj = ("<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
                 "    <PropertyGroup>\n        <MainSource>%s.dpr</MainSource>\n"
                 "        <FrameworkType>VCL</FrameworkType>\n        <AppType>Application</AppType>\n"
                 "        <Config Condition=\"'$(Config)'==''\">Debug</Config>\n"
                 "        <Platform Condition=\"'$(Platform)'==''\">Win32</Platform>\n"
                 "        <Cfg_3>true</Cfg_3>\n    </PropertyGroup>\n%s</Project>\n" % (name, filler))
        program = "program %s;\nbegin\nend.\n" % name
        write(os.path.join(root, name, name + ".dproj"), dproj)
        write(os.path.join(root, name, name + ".dpr"), program)
        refs.append("    <Projects Include=\"%s\\%s.dproj\"/>\n" % (name, name))
        size += len(dproj) + len(program)
        i += 1
    group = "<Project>\n  <ItemGroup>\n%s  </ItemGroup>\n</Project>\n" % "".join(refs)
    write(os.path.join(root, "Generated.groupproj"), group)
    return os.path.join(root, "Generated.groupproj"), i, size + len(group)


def missing_group(root, total):
    refs, size, i = [], 0, 0
    while size < total:
        ref = "    <Projects Include=\"Missing\\Folder%06d\\Project%06d.dproj\"/>\n" % (i, i)
        refs.append(ref)
        size += len(ref)
        i += 1
    path = os.path.join(root, "Missing.groupproj")
    write(path, "<Project>\n  <ItemGroup>\n%s  </ItemGroup>\n</Project>\n" % "".join(refs))
    return path, i, os.path.getsize(path)


UNIT_ROUTINES = 94  # about 1,150 lines a unit


def unit_text(i):
    text = "unit U%04d;\n\ninterface\n\n" % i
    if i > 0:
        text += "uses\n  U%04d;\n\n" % (i - 1)
    text += ("type\n  TC{0:04} = class\n    FValue: Integer;\n    procedure Foo;\n"
             "    function Bar(X: Integer): Integer;\n  end;\n\nprocedure Run{0:04};\n\nimplementation\n\n"
             "procedure TC{0:04}.Foo;\nbegin\n  FValue := FValue + 1;\nend;\n\n"
             "function TC{0:04}.Bar(X: Integer): Integer;\nbegin\n  Result := X + FValue;\nend;\n\n").format(i)
    other = "TC%04d" % (i - 1 if i > 0 else i)
    for r in range(UNIT_ROUTINES):
        text += ("procedure R{0}_{1};\nvar\n  A: {2};\n  N: Integer;\nbegin\n  A := {2}.Create;\n  A.Foo;\n"
                 "  N := A.Bar({1});\n  if N > {1} then\n    N := N - 1;\nend;\n\n").format(i, r, other)
    return text + "procedure Run%04d;\nbegin\nend;\n\nend.\n" % i


def generated_units(root, count):
    """A project of `count` units; answers (project path, unit paths, lines)."""
    paths, lines = [], 0
    for i in range(count):
        text = unit_text(i)
        lines += text.count("\n")
        path = os.path.join(root, "U%04d.pas" % i)
        write(path, text)
        paths.append(path)
    uses = ",\n".join("  U%04d in 'U%04d.pas'" % (i, i) for i in range(count))
    write(os.path.join(root, "Big.dpr"), "program Big;\n\nuses\n%s;\n\nbegin\nend.\n" % uses)
    refs = "".join("        <DCCReference Include=\"U%04d.pas\"/>\n" % i for i in range(count))
    write(os.path.join(root, "Big.dproj"),
          "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
          "    <PropertyGroup>\n        <MainSource>Big.dpr</MainSource>\n"
          "        <Config Condition=\"'$(Config)'==''\">Debug</Config>\n"
          "        <AppType>Console</AppType>\n        <FrameworkType>None</FrameworkType>\n"
          "        <Platform Condition=\"'$(Platform)'==''\">Win32</Platform>\n    </PropertyGroup>\n"
          "    <ItemGroup>\n        <DelphiCompile Include=\"$(MainSource)\">\n"
          "            <MainSource>MainSource</MainSource>\n        </DelphiCompile>\n%s"
          "        <BuildConfiguration Include=\"Debug\">\n            <Key>Cfg_1</Key>\n"
          "        </BuildConfiguration>\n    </ItemGroup>\n</Project>\n" % refs)
    return os.path.join(root, "Big.dproj"), paths, lines


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * len(values)))]


def measure_units(exe, root, count, edits, open_main=False):
    project, paths, lines = generated_units(root, count)
    server = Server(exe, root)
    server.request("initialize", {"capabilities": {"general": {"positionEncodings": ["utf-8"]}},
                                  "initializationOptions": {"envVars": {}}})
    server.send(message({"jsonrpc": "2.0", "method": "initialized", "params": {}}))
    load, _ = server.request("halvik/workspace/load", {"uris": ["file://" + project]})
    loaded = server.status("VmRSS")
    analysis, reply = server.request("workspace/symbol", {"query": "Run"})
    symbols = len(reply.get("result") or [])
    resident = server.status("VmRSS") - loaded
    path = paths[len(paths) // 2]
    uri = "file://" + path
    with open(path, encoding="utf-8") as f:
        original = f.read()
    call = original[:original.index("  A.Foo;") + 7]
    position = {"line": call.count("\n"), "character": len(call) - call.rfind("\n") - 1}
    at = original.rindex("    N := N - 1;") + 4
    texts = (original[:at] + " " + original[at:], original)
    opened = [(uri, original)]
    if open_main:
        main = os.path.join(root, "Big.dpr")
        with open(main, encoding="utf-8") as f:
            opened.append(("file://" + main, f.read()))
    for opened_uri, text in opened:
        server.send(message({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
            "textDocument": {"uri": opened_uri, "languageId": "pascal", "version": 1, "text": text}}}))
    definition = {"textDocument": {"uri": uri}, "position": position}
    _, reply = server.request("textDocument/definition", definition)
    found = len(reply.get("result") or [])
    times = []
    for k in range(edits):
        change = message({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": k + 2}, "contentChanges": [{"text": texts[k % 2]}]}})
        elapsed, reply = server.request("textDocument/definition", definition, change)
        found = min(found, len(reply.get("result") or []))
        times.append(elapsed)
    server.close()
    print("units: %d units, %d lines, loaded in %.0f ms, analysed in %.0f ms (%d symbols), %.1f B/line" % (
        count, lines, load * 1e3, analysis * 1e3, symbols, resident / lines))
    print("edit then definition%s: %d rounds, p50 %.2f ms, p99 %.2f ms, %d targets each" % (
        " (main source open)" if open_main else "", edits, percentile(times, 0.5) * 1e3, percentile(times, 0.99) * 1e3, found))


def main(argv):
    if not argv:
        raise SystemExit(__doc__)
    exe = os.path.abspath(argv[0])
    option = lambda name, default: int(argv[argv.index(name) + 1]) if name in argv else default
    rounds = option("--rounds", 5)
    tmp = tempfile.mkdtemp(prefix="corvane-lsp-bench-")
    try:
        measure_units(exe, os.path.join(tmp, "units"), option("--units", 1000), option("--edits", 200),
                      "--open-main" in argv)
        if "--only-units" in argv:
            return 0
        fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/lsp/fixtures/group")
        shutil.copytree(fixture, os.path.join(tmp, "g"))
        server = Server(exe, tmp)
        server.request("initialize", {"capabilities": {"general": {"positionEncodings": ["utf-8"]}},
                                      "initializationOptions": {"envVars": {}}})
        server.send(message({"jsonrpc": "2.0", "method": "initialized", "params": {}}))
        server.request("halvik/workspace/load", {"uris": ["file://%s/g/All.groupproj" % tmp]})
        print("%-18s %9s %10s %10s %9s %8s" % ("message", "text MB", "best ms", "median ms", "MB/s", "peak/x"))
        for name, nbytes, best, median, peak in measure_texts(server, "file://%s/g/App/Big.pas" % tmp, rounds):
            print("%-18s %9.2f %10.1f %10.1f %9.0f %8.2f" % (name, nbytes / MB, best * 1e3, median * 1e3,
                                                            nbytes / MB / best, peak / nbytes))
        for label, make in (("generated group", generated_group), ("missing members", missing_group)):
            path, members, size = make(os.path.join(tmp, label.split()[0]), 10 * MB)
            elapsed, reply = server.request("halvik/workspace/load", {"uris": ["file://" + path]})
            result = reply.get("result") or {}
            loaded = sum(len(item.get("projects", [])) for item in result.get("workspace", {}).get("projects", []))
            failures = len(result.get("failures") or [])
            print("%s: %d members, %.1f MB, loaded in %.0f ms: %d projects, %d failures%s" % (
                label, members, size / MB, elapsed * 1e3, loaded, failures,
                "" if "result" in reply else ", error " + json.dumps(reply.get("error"))))
        server.close()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
