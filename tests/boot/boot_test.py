#!/usr/bin/env python3
"""Boots the boot sector of a new image on SeaBIOS in QEMU and checks what
its boot program does: with no bootable hard disk it shows both messages,
waits for a key and starts the bootstrap loader again; with a bootable hard
disk it hands over to that disk's boot record at 0000:7C00 with DL = 80h.

SeaBIOS, told graphics=off, copies every teletype character to the serial
port (code page 437 turned into UTF-8); the VGA text memory is read through
QMP. Every QEMU run has a host-side time limit, and every wait polls.
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

QEMU = "qemu-system-i386"
NASM = "nasm"
RUN_LIMIT_S = 60  # a QEMU run is killed after this, whatever happens
WAIT_S = 20  # for one expected event; a boot takes well under a second

CREDIT = "TRAX 2.0d"
NO_SYSTEM = "*** Keine Systemdiskette.  Boote von Festplatte."
CANNOT_BOOT_1 = "Kann nicht von Festplatte laden."
CANNOT_BOOT_2 = "Systemdiskette einlegen und eine Taste drücken."
REPORT = "HDBOOT"  # hd_marker.asm reports "HDBOOT CS=.. IP=.. DL=.. SS=.. SP=.. END"
MARKER = "HDBOOT CS=0000 IP=7C00 DL=80 SS=0000 SP=7C00 END"


class Failure(Exception):
    pass


class Qmp:
    """A minimal QMP client over the machine's Unix socket."""

    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.settimeout(max(0.1, deadline - time.monotonic()))
                self.sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                self.sock.close()
                if time.monotonic() > deadline:
                    raise Failure("QMP socket did not appear")
                time.sleep(0.02)
        self.file = self.sock.makefile("rwb")
        self._read()  # greeting
        self.execute("qmp_capabilities")

    def _read(self):
        line = self.file.readline()
        if not line:
            raise Failure("QMP connection closed")
        return json.loads(line)

    def execute(self, command, **arguments):
        message = {"execute": command}
        if arguments:
            message["arguments"] = arguments
        self.file.write(json.dumps(message).encode() + b"\n")
        self.file.flush()
        while True:
            reply = self._read()
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise Failure(f"QMP {command}: {reply['error']}")

    def close(self):
        try:
            self.file.close()
            self.sock.close()
        except OSError:
            pass


class Machine:
    """One QEMU PC booting from the floppy, with an optional hard disk."""

    def __init__(self, work, name, floppy, hard_disk, extra_drives=()):
        self.work = work
        self.name = name
        self.serial_path = os.path.join(work, name + ".serial")
        self.screen_path = os.path.join(work, name + ".screen")
        qmp_path = os.path.join(work, name + ".qmp")
        args = [
            QEMU, "-machine", "pc,graphics=off", "-accel", "tcg", "-m", "16",
            "-nic", "none", "-display", "none", "-no-reboot",
            "-parallel", "none", "-monitor", "none",
            "-serial", "file:" + self.serial_path,
            "-qmp", f"unix:{qmp_path},server=on,wait=off",
            "-drive", f"file={floppy},if=floppy,format=raw,readonly=on",
        ]
        if hard_disk:
            args += ["-drive", f"file={hard_disk},if=ide,index=0,media=disk,"
                     "format=raw,snapshot=on"]
        for drive in extra_drives:
            args += ["-drive", drive]
        args += ["-boot", "order=a,strict=on"]
        self.log = open(os.path.join(work, name + ".log"), "wb")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.killer = threading.Timer(RUN_LIMIT_S, self.proc.kill)
        self.killer.start()
        self.deadline = time.monotonic() + RUN_LIMIT_S
        try:
            self.qmp = Qmp(qmp_path, min(self.deadline, time.monotonic() + WAIT_S))
        except Exception:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if hasattr(self, "qmp"):
            try:
                self.qmp.execute("quit")
            except (Failure, OSError):
                pass
            self.qmp.close()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.killer.cancel()
        self.log.close()

    def serial(self):
        try:
            with open(self.serial_path, "rb") as f:
                return f.read().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    def screen(self):
        """The 25 rows of the VGA text screen, trailing blanks cut."""
        if os.path.exists(self.screen_path):
            os.remove(self.screen_path)
        self.qmp.execute("pmemsave", val=0xB8000, size=4000,
                         filename=self.screen_path)
        with open(self.screen_path, "rb") as f:
            cells = f.read()
        text = cells[0::2].decode("cp437")
        return [text[row * 80:(row + 1) * 80].rstrip() for row in range(25)]

    def fail(self, what):
        raise Failure(f"{self.name}: {what}\n--- serial output ---\n"
                      f"{self.serial()}\n--- end of serial output ---")

    def wait_for(self, predicate, what, unexpected=None, between=None, every_s=1.0):
        """Polls the serial output until predicate holds. Fails at once when
        unexpected(text) names something that must not happen; calls
        between() at the start and then every every_s seconds."""
        limit = min(self.deadline, time.monotonic() + WAIT_S)
        next_call = time.monotonic()
        while True:
            text = self.serial()
            if predicate(text):
                return text
            problem = unexpected(text) if unexpected else None
            if problem:
                self.fail(f"{problem} (waiting for {what})")
            if self.proc.poll() is not None:
                self.fail(f"QEMU ended (status {self.proc.returncode}) "
                          f"before {what}")
            now = time.monotonic()
            if now > limit:
                self.fail(f"no {what} within {WAIT_S} s")
            if between and now >= next_call:
                between()
                next_call = now + every_s
            time.sleep(0.02)

    def press_enter(self):
        self.qmp.execute("send-key", keys=[{"type": "qcode", "data": "ret"}])


def expect(condition, what, machine):
    if not condition:
        machine.fail(what)


def expect_in_order(text, parts, machine):
    position = -1
    for part in parts:
        found = text.find(part, position + 1)
        expect(found > position, f"{part!r} missing or out of order", machine)
        position = found


def expect_on_screen(rows, lines, machine):
    for line in lines:
        expect(any(line in row for row in rows),
               f"{line!r} not on the screen:\n" + "\n".join(rows), machine)


def record_ran(text):
    return "the hard disk's record ran" if REPORT in text else None


def expect_waiting_for_key(m):
    """Nothing more happens for half a second: the program waits for a key."""
    until = time.monotonic() + 0.5
    while time.monotonic() < until:
        expect(m.serial().count(NO_SYSTEM) == 1, "started again without a key", m)
        time.sleep(0.05)


def check_without_bootable_disk(work, floppy, hard_disk, name):
    """Both messages, a wait for a key, then the bootstrap loader again."""
    with Machine(work, name, floppy, hard_disk) as m:
        text = m.wait_for(lambda s: CANNOT_BOOT_2 in s, "second message", unexpected=record_ran)
        expect_in_order(text, [CREDIT, NO_SYSTEM, CANNOT_BOOT_1, CANNOT_BOOT_2], m)
        expect(text.count(NO_SYSTEM) == 1, "started twice without a key", m)
        expect_on_screen(m.screen(), [CREDIT, NO_SYSTEM, CANNOT_BOOT_1, CANNOT_BOOT_2], m)
        expect_waiting_for_key(m)

        # A key press reaches the bootstrap loader, which loads the floppy's
        # boot sector again. The key is pressed again each second in case it
        # came while the keyboard buffer was still being emptied.
        m.wait_for(lambda s: s.count(NO_SYSTEM) >= 2, "second start after a key",
                   between=m.press_enter)
        m.wait_for(lambda s: s.count(CANNOT_BOOT_2) >= 2, "second message of the second start")


def check_key_before_request(work, floppy):
    """A key pressed before the second message is taken out of the keyboard
    buffer, so the program still waits. The hard disk reads as zeros (no
    signature) and each read takes 0.6 s, which leaves time to press the
    key while the boot program waits for its read."""
    slow_disk = ("driver=null-co,read-zeroes=on,latency-ns=600000000,"
                 "size=1048576,if=ide,index=0,media=disk")
    with Machine(work, "key_before_request", floppy, None, [slow_disk]) as m:
        m.wait_for(lambda s: NO_SYSTEM in s, "first message")
        m.press_enter()
        text = m.wait_for(lambda s: CANNOT_BOOT_2 in s, "second message")
        expect(text.count(NO_SYSTEM) == 1, "started twice", m)
        expect_waiting_for_key(m)
        m.wait_for(lambda s: s.count(NO_SYSTEM) >= 2, "second start after a key",
                   between=m.press_enter)


def check_with_bootable_disk(work, floppy, hard_disk):
    """The first message, then the hard disk's own record at 0000:7C00."""
    with Machine(work, "bootable_disk", floppy, hard_disk) as m:
        text = m.wait_for(
            lambda s: REPORT in s and "END" in s[s.find(REPORT):], "hard disk record's report",
            unexpected=lambda s: "second message shown" if CANNOT_BOOT_1 in s else None)
        report = text[text.find(REPORT):].splitlines()[0]
        expect(report == MARKER, f"the hard disk's record reported {report!r}, "
               f"expected {MARKER!r}", m)
        expect_in_order(text, [CREDIT, NO_SYSTEM, MARKER], m)
        expect_on_screen(m.screen(), [NO_SYSTEM, MARKER], m)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--traximg", required=True)
    parser.add_argument("--hd-source", required=True)
    args = parser.parse_args()

    for tool in (QEMU, NASM):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} not found (install the packages in "
                  ".ci/packages.d/boot)", file=sys.stderr)
            return 1

    with tempfile.TemporaryDirectory(prefix="trax-boot-") as work:
        floppy = os.path.join(work, "floppy.img")
        # A whole new image, as users make it.
        subprocess.run([args.traximg, "create", floppy, "1440"], check=True,
                       stdout=subprocess.DEVNULL, timeout=30)

        record = os.path.join(work, "hd_marker.bin")
        subprocess.run([NASM, "-f", "bin", "-o", record, args.hd_source],
                       check=True, timeout=30)
        with open(record, "rb") as f:
            sector = f.read()
        assert len(sector) == 512 and sector[510:] == b"\x55\xaa"

        bootable = os.path.join(work, "bootable.img")
        unbootable = os.path.join(work, "unbootable.img")
        # The same record without its signature: it must not be started.
        for path, first in ((bootable, sector), (unbootable, sector[:510] + b"\0\0")):
            with open(path, "wb") as f:
                f.write(first)
                f.truncate(1024 * 1024)

        checks = [
            ("hard disk without boot signature",
             lambda: check_without_bootable_disk(work, floppy, unbootable, "unbootable_disk")),
            ("no hard disk (the read fails)",
             lambda: check_without_bootable_disk(work, floppy, None, "no_disk")),
            ("key pressed before the request", lambda: check_key_before_request(work, floppy)),
            ("bootable hard disk", lambda: check_with_bootable_disk(work, floppy, bootable)),
        ]
        failed = 0
        for title, check in checks:
            started = time.monotonic()
            try:
                check()
                print(f"ok - {title} ({time.monotonic() - started:.1f} s)")
            except Failure as e:
                failed += 1
                print(f"FAIL - {title}\n{e}")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
