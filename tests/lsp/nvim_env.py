"""What the headless Neovim tests share: finding nvim, and an environment
that keeps it and the server away from the user's configuration, caches
and toolchain installations."""

import os
import shutil

SKIPPED = 77


def find_nvim():
    """The path of nvim, or None once it has said that the test is skipped."""
    nvim = shutil.which("nvim")
    if nvim is None:
        print("skipped: nvim is not installed (scripts/setup.sh installs Debian's neovim)")
    return nvim


def isolated_env(tmp, extra):
    """The process environment with `extra`, Neovim's folders under `tmp`
    and no toolchain registry."""
    env = dict(os.environ)
    env.update(extra)
    env.update({
        "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
        "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
        "XDG_DATA_HOME": os.path.join(tmp, "data"),
        "XDG_STATE_HOME": os.path.join(tmp, "state"),
        "WINEPREFIX": os.path.join(tmp, "no-wine"),
    })
    env.pop("CORVANE_REGISTRY", None)
    return env


def report_no_result(run):
    """Says that nvim ended without writing its result; the test fails."""
    print("nvim wrote no result (status %d)\n%s\n%s" % (run.returncode, run.stdout.decode(errors="replace"),
                                                         run.stderr.decode(errors="replace")))
    return 1
