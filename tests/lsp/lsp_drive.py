#!/usr/bin/env python3
"""Drives a language server through a script and prints what it answers.

    lsp_drive.py [--check EXPECTED] SCRIPT -- COMMAND [ARG...]

Each script line is one JSON message, sent with a "Content-Length" header.
Lines that begin with "#" are directives:

    #args ARG...        arguments appended to COMMAND (shell-split); {tmp} is
                        replaced by a fresh folder of this run
    #env NAME=VALUE     set in the server's environment ({tmp} replaced)
    #unset NAME         removed from the server's environment
    #raw LITERAL        send the bytes of a Python bytes literal as they are
    #sleep MS           wait MS milliseconds
    #wait N             wait (at most 10 s) until N messages have arrived
    #until RE PATH      wait (at most 10 s) until a line of PATH ({tmp}
                        replaced) matches RE
    #close              close the server's standard input
    #copy SRC DST       copy a file or a folder tree ({tmp} and {dir} replaced)
    #write PATH LITERAL write the bytes of a Python bytes literal to PATH
    #log PATH           after the run, print the lines of PATH ({tmp} replaced)
                        with the leading time shown as hh:mm:ss
    #grep RE PATH       the same for the lines of PATH that RE matches
    #ls PATH            after the run, print the names and sizes of the files
                        in folder PATH
    #service CMD...     before the server, start CMD (shell-split; {tmp} and
                        {dir}, the script's folder, replaced); its first
                        output line is a JSON object of texts, each NAME then
                        replaced by {NAME} in later lines; stopped after the run
    ## ...              a comment

Directives #args, #env, #unset and #service must come before the first
message; #copy and #write run where they stand (before the server starts
when they come first). Messages get the same replacements as directives.
Standard input is closed after the last line when no #close came.

Output: every framed message received, as compact JSON, one a line; then
"exit=N"; then the "#log" lines as "log: LINE" and, for each "#ls",
"ls: PATH" and its files as "ls: NAME SIZE". The run's folder (also without
its leading separator) reads {tmp} in the output, and so does
each service text of 8 characters or more ({NAME}); percent-encoded (every
byte but letters, digits and "-._~"), they read {tmp%}, {dir%} and {NAME%}. With --check the output is
compared with the EXPECTED file and a difference fails the run.
"""

import ast
import difflib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import threading
import time

TIMEOUT_S = 30


class FrameError(Exception):
    pass


def read_frames(stream, received, cond):
    """Reads frames from the server's stdout, checking each length."""
    try:
        while True:
            headers = {}
            while True:
                line = stream.readline()
                if not line:
                    if headers:
                        raise FrameError("end of output inside a header")
                    return
                if not line.endswith(b"\r\n"):
                    raise FrameError("header line without CRLF: %r" % line)
                line = line[:-2]
                if not line:
                    break
                name, sep, value = line.partition(b":")
                if not sep:
                    raise FrameError("header without colon: %r" % line)
                headers[name.strip().lower()] = value.strip()
            if b"content-length" not in headers:
                raise FrameError("frame without Content-Length: %r" % headers)
            length = int(headers[b"content-length"])
            body = stream.read(length)
            if len(body) != length:
                raise FrameError("body shorter than its Content-Length")
            text = body.decode("utf-8")  # raises on invalid UTF-8
            message = json.loads(text)
            with cond:
                received.append(json.dumps(message, separators=(",", ":"), ensure_ascii=False))
                cond.notify_all()
    except (FrameError, ValueError, UnicodeDecodeError) as e:
        with cond:
            received.append("bad-frame: %s" % e)
            cond.notify_all()


def file_directive(stripped, subst):
    """Runs #copy or #write; False for any other line."""
    if stripped.startswith("#copy"):
        src, dst = (subst(a) for a in shlex.split(stripped[len("#copy"):]))
        if os.path.isdir(src):
            shutil.copytree(src, dst, dirs_exist_ok=True)
        else:
            shutil.copyfile(src, dst)
        return True
    if stripped.startswith("#write"):
        path, _, literal = stripped[len("#write"):].strip().partition(" ")
        with open(subst(path), "wb") as f:
            f.write(ast.literal_eval(subst(literal)))
        return True
    return False


def wait_for_line(pattern, path):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                if any(pattern.search(line) for line in f):
                    return
        except OSError:
            pass
        time.sleep(0.02)


def frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def run(script_path, command):
    tmp = tempfile.mkdtemp(prefix="lsp-drive-")
    env = dict(os.environ)
    args = []
    logs = []
    listings = []
    services = []
    names = {"tmp": tmp, "dir": os.path.dirname(os.path.abspath(script_path))}
    with open(script_path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]

    def subst(text):
        for name, value in names.items():
            text = text.replace("{%s}" % name, value)
        return text

    # Set-up directives before the first message.
    body_start = 0
    for i, line in enumerate(lines):
        stripped = line.strip()
        if not stripped or stripped.startswith("##"):
            continue
        if stripped.startswith("#args"):
            args += [subst(a) for a in shlex.split(stripped[len("#args"):])]
        elif stripped.startswith("#env"):
            name, _, value = stripped[len("#env"):].strip().partition("=")
            env[name] = subst(value)
        elif stripped.startswith("#unset"):
            env.pop(stripped[len("#unset"):].strip(), None)
        elif stripped.startswith("#log"):
            logs.append((subst(stripped[len("#log"):].strip()), None))
        elif stripped.startswith("#grep"):
            pattern, path = shlex.split(stripped[len("#grep"):])
            logs.append((subst(path), re.compile(pattern)))
        elif stripped.startswith("#ls"):
            listings.append(subst(stripped[len("#ls"):].strip()))
        elif stripped.startswith("#service"):
            service, texts = start_service([subst(a) for a in shlex.split(stripped[len("#service"):])], tmp)
            services.append(service)
            names.update(texts)
        elif file_directive(stripped, subst):
            pass
        else:
            body_start = i
            break
    else:
        body_start = len(lines)

    if os.sep in command[0]:
        command = [os.path.abspath(command[0])] + command[1:]  # the server runs in {tmp}
    proc = subprocess.Popen(command + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, cwd=tmp)
    received = []
    cond = threading.Condition()
    reader = threading.Thread(target=read_frames, args=(proc.stdout, received, cond), daemon=True)
    reader.start()

    def send(data):
        try:
            proc.stdin.write(data)
            proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    closed = False
    for line in lines[body_start:]:
        stripped = line.strip()
        if not stripped or stripped.startswith("##"):
            continue
        if stripped == "#close":
            if not closed:
                proc.stdin.close()
                closed = True
        elif stripped.startswith("#sleep"):
            time.sleep(int(stripped[len("#sleep"):]) / 1000.0)
        elif stripped.startswith("#wait"):
            want = int(stripped[len("#wait"):])
            with cond:
                cond.wait_for(lambda: len(received) >= want, timeout=10)
        elif stripped.startswith("#until"):
            pattern, path = shlex.split(stripped[len("#until"):])
            wait_for_line(re.compile(pattern), subst(path))
        elif stripped.startswith("#raw"):
            send(ast.literal_eval(stripped[len("#raw"):].strip()))
        elif stripped.startswith("#log"):
            logs.append((subst(stripped[len("#log"):].strip()), None))
        elif file_directive(stripped, subst):
            pass
        elif stripped.startswith("#"):
            raise SystemExit("unknown directive: " + stripped)
        else:
            send(frame(subst(stripped).encode("utf-8")))
    if not closed:
        try:
            proc.stdin.close()
        except BrokenPipeError:
            pass

    try:
        status = proc.wait(timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        status = "timeout"
    reader.join(timeout=5)
    for service in services:
        service.kill()
        service.wait()

    out = list(received)
    out.append("exit=%s" % status)
    for path, pattern in logs:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if pattern and not pattern.search(line):
                        continue
                    out.append("log: " + re.sub(r"^\d\d:\d\d:\d\d ", "hh:mm:ss ", line.rstrip("\n")))
        except OSError as e:
            out.append("log: <%s>" % e.strerror)
    for path in listings:
        out.append("ls: " + path)
        try:
            for entry in sorted(os.listdir(path)):
                out.append("ls: %s %d" % (entry, os.path.getsize(os.path.join(path, entry))))
        except OSError as e:
            out.append("ls: <%s>" % e.strerror)
    masks = sorted(((v, k) for k, v in names.items() if len(v) >= 8), key=lambda p: -len(p[0]))
    encoded = [(urllib.parse.quote(v, safe=""), k + "%") for v, k in masks]
    masks = [(e, k) for (e, k), (v, _) in zip(encoded, masks) if e != v] + masks  # also inside URL arguments
    for i, line in enumerate(out):
        for value, name in masks:
            line = line.replace(value, "{%s}" % name)
        out[i] = line.replace(tmp.lstrip(os.sep), "{tmp}")  # also as a path without its root
    return out


def start_service(command, tmp):
    """Starts a helper service and reads the texts of its first output line."""
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=tmp)
    line = []
    reader = threading.Thread(target=lambda: line.append(proc.stdout.readline()), daemon=True)
    reader.start()
    reader.join(timeout=TIMEOUT_S)
    if not line or not line[0]:
        proc.kill()
        raise SystemExit("service did not start: %s" % command)
    return proc, {k: str(v) for k, v in json.loads(line[0]).items()}


def main(argv):
    check = None
    if len(argv) >= 2 and argv[0] == "--check":
        check, argv = argv[1], argv[2:]
    if len(argv) < 3 or argv[1] != "--":
        raise SystemExit(__doc__)
    out = run(argv[0], argv[2:])
    text = "".join(line + "\n" for line in out)
    sys.stdout.write(text)
    if check is not None:
        with open(check, encoding="utf-8") as f:
            expected = f.read()
        if expected != text:
            sys.stdout.write("--- differs from %s:\n" % check)
            sys.stdout.writelines(difflib.unified_diff(
                expected.splitlines(True), text.splitlines(True), "expected", "actual"))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
