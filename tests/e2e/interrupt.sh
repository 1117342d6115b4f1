#!/usr/bin/env bash
# Ctrl-C on a terminal: trax ends with status 255 and leaves the terminal
# on a line of its own, at the prompt (nothing made yet) as anywhere else.
source "$(dirname "$0")/copy_lib.bash"

"$TRAXIMG" create disk.img 720 >/dev/null
TRAX_DRIVE_A=$scratch/disk.img python3 - "$TRAX" "$scratch" <<'PY' || fail "Ctrl-C at the prompt"
import os, pty, select, sys, time

trax, scratch = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.chdir(scratch)
    os.execv(trax, [trax, "A:", "copy.img"])
out = b""
deadline = time.time() + 20
while b"<ENTER>:" not in out and time.time() < deadline:
    if select.select([fd], [], [], 0.2)[0]:
        out += os.read(fd, 4096)
os.write(fd, b"\x03")  # the terminal's interrupt character
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
ok = code == 255 and out.endswith(b"\r\n") and not os.path.exists(os.path.join(scratch, "copy.img"))
if not ok:
    print("status", code, "ending", out[-60:], file=sys.stderr)
sys.exit(0 if ok else 1)
PY

finish
