#!/usr/bin/env python3
"""Progress line through a pseudo-terminal.

Runs the tool with standard error (and in one case standard output too) on a pty and
checks: standard output is byte-identical to a run without a terminal; the status line
is drawn on the terminal only, erased before report text reaches the same terminal,
and a summary of the named files is left at the end; --no-progress and --progress force
it off and on. The runs that must show the line lower the wait before it
(PLENVIK_TEST_PROGRESS_MS=0) instead of running for over a second.

Usage: progress_pty.py PLENVIK
"""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile

BIN = os.path.realpath(sys.argv[1])
LEVEL = "#####\n#@$.#\n#####\n\n"
OTHER = "######\n#@$ .#\n# $. #\n######\n\n"
SUMMARY = re.compile(rb"plenvik: named files: (\d+) levels, (\d+) duplicate, (\d+) unique, (\d+) invalid\n")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


# The environment of the runs that show the line at once.
NO_WAIT = dict(os.environ, PLENVIK_TEST_PROGRESS_MS="0")


def run_on_pty(args, cwd, stdout_on_pty, env=None):
    """Runs the tool with standard error on a pty; returns (stdout bytes, pty bytes, code)."""
    master, slave = pty.openpty()
    out_file = tempfile.TemporaryFile()
    proc = subprocess.Popen([BIN] + args, cwd=cwd, stdin=subprocess.DEVNULL, env=env,
                            stdout=slave if stdout_on_pty else out_file, stderr=slave)
    os.close(slave)
    chunks = []
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the pty closes once the tool has exited
            break
        if not chunk:
            break
        chunks.append(chunk)
    seen = b"".join(chunks)
    code = proc.wait()
    os.close(master)
    out_file.seek(0)
    return out_file.read(), seen, code


def plain_run(args, cwd):
    p = subprocess.run([BIN] + args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    return p.stdout, p.stderr, p.returncode


with tempfile.TemporaryDirectory() as work:
    os.mkdir(os.path.join(work, "Collections"))
    with open(os.path.join(work, "Collections", "ref.txt"), "w") as f:
        f.write(LEVEL)
    # Under -= only the unique levels (rooms of 60 widths) print a line; with no wait the
    # line is drawn after the first one, and the next one must erase it first. The
    # reference folder of these runs is empty, so that the line is first drawn (and its
    # rate limit starts) in the check phase.
    os.mkdir(os.path.join(work, "empty"))
    with open(os.path.join(work, "big.txt"), "w") as f:
        for i in range(60):
            f.write("#" * (7 + i) + "\n#@$." + " " * i + " #\n#  " + " " * i + "  #\n"
                    + "#" * (7 + i) + "\n\n")
            f.write(LEVEL * 10)
    with open(os.path.join(work, "small.txt"), "w") as f:
        f.write(LEVEL + OTHER + "#####\n# $.#\n#####\n")

    # Small run, standard output to a file: identical report, no status drawing, one
    # summary line with the named files' verdicts.
    want_out, want_err, _ = plain_run(["small.txt"], work)
    out, seen, code = run_on_pty(["small.txt"], work, stdout_on_pty=False)
    check(code == 0, "small run exits 0")
    check(out == want_out, "standard output unchanged with a terminal on standard error")
    check(want_err == b"", "no progress without a terminal")
    m = SUMMARY.search(seen.replace(b"\r\n", b"\n"))
    check(m is not None and m.groups() == (b"3", b"1", b"1", b"1"),
          "summary line of the named files: %r" % seen)
    check(b"levels/s" not in seen, "no status line for a phase shorter than a second")

    # --no-progress on a terminal: nothing at all on standard error.
    _, seen, _ = run_on_pty(["--no-progress", "small.txt"], work, stdout_on_pty=False)
    check(seen == b"", "--no-progress leaves standard error empty: %r" % seen)

    # --progress on a pipe: the summary line is there, standard output unchanged.
    out, err, _ = plain_run(["--progress", "small.txt"], work)
    check(out == want_out, "--progress leaves standard output alone")
    check(SUMMARY.search(err) is not None, "--progress gives the summary on a pipe: %r" % err)

    # -c or -C alone names no file: the summary is the reference folder's (one level,
    # unique).
    for option in ["-c", "-C"]:
        _, err, _ = plain_run(["--progress", option], work)
        check(err == b"plenvik: reference folder: 1 levels, 0 duplicate, 1 unique, 0 invalid\n",
              "%s alone sums up the reference folder: %r" % (option, err))

    # No wait, standard output to a file: the status line is drawn and erased.
    want_out, _, _ = plain_run(["-cempty", "-=", "big.txt"], work)
    out, seen, _ = run_on_pty(["-cempty", "-=", "big.txt"], work, stdout_on_pty=False, env=NO_WAIT)
    check(out == want_out, "long run: standard output unchanged")
    check(re.search(rb"\rplenvik: checking the named files: 1 files, \d+ levels, \d+ levels/s\x1b\[K",
                    seen) is not None, "long run draws the status line: %r" % seen[:200])
    m = SUMMARY.search(seen.replace(b"\r\n", b"\n"))
    check(m is not None and m.group(1) == b"660", "long run summary")

    # No wait, both streams on one terminal: every report line starts on a clean
    # line (the status line was erased before it), and the report is all there.
    out, seen, _ = run_on_pty(["-cempty", "-=", "big.txt"], work, stdout_on_pty=True, env=NO_WAIT)
    text = seen.replace(b"\r\n", b"\n")
    check(b"levels/s" in text, "status line drawn on the shared terminal")
    # Every drawing ends with erase-to-end; any report text after it follows an erase.
    for m in re.finditer(rb"levels/s\x1b\[K", text):
        rest = text[m.end():m.end() + 4]
        check(rest.startswith(b"\r\x1b[K") or rest.startswith(b"\r") or rest == b"",
              "report text written over the status line: %r" % text[m.start():m.end() + 40])
        if failures:
            break
    report = re.sub(rb"\r\x1b\[K|\r[^\r\n]*\x1b\[K", b"", text)
    report = SUMMARY.sub(b"", report)
    check(report == want_out, "shared terminal: the report is complete and unmixed")

if failures:
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)
print("progress_pty: all checks passed")
