#!/usr/bin/env python3
"""Power cuts, kills and second programs against traximg and trax.

Each trial gets a loop-mounted ext4 of its own. A power cut is ext4's
shutdown ioctl without log flush: what is not in the journal is lost. A
neighbour forces journal commits (fsync every 0.2 s, syncfs every 0.25 s),
so the orderings a real machine shows in hours show in seconds, and an
LD_PRELOAD shim slows the program so that the cut lands inside its work.
After the cut the program is killed, the file system mounted again, and the
invariants checked:

- rescue: every sector the map marks read (as ddrescuelog lists them) equals
  the disk, and the same command resumes to an image equal to the disk;
- convert in place (current folder on the same ext4, and on tmpfs, which a
  power cut empties): the image is the original or the complete raw image,
  directly or after the next conversion has finished it;
- two rescues of one image, a rescue and a reader, two copies onto one
  drive, a mounted block device: no status 0 with a wrong result.

Root only. TRAX_CRASH_SECONDS bounds the time the trials may start in
(default 120), TRAX_CRASH_JOBS the trials at once (default 6).
"""

import concurrent.futures
import ctypes
import fcntl
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.environ["TRAX_BIN"]
TRAX = os.path.join(BIN, "trax")
TRAXIMG = os.path.join(BIN, "traximg")
SLOW_IO = os.environ["TRAX_SLOW_IO"]
MAKE_COMPRESSED = os.environ["MAKE_COMPRESSED"]
SECONDS = float(os.environ.get("TRAX_CRASH_SECONDS", "120"))
JOBS = int(os.environ.get("TRAX_CRASH_JOBS", "6"))
SEED = int(os.environ.get("TRAX_CRASH_SEED", str(int(time.time()))))

EXT4_IOC_SHUTDOWN = 0x8004587D  # _IOR('X', 125, __u32)
EXT4_GOING_FLAGS_NOLOGFLUSH = 2
SECTOR = 512
DISK_BYTES = 1474560

libc = ctypes.CDLL(None, use_errno=True)
lock = threading.Lock()
results = {}  # kind -> [trials, violations]
failures = []


def run(*args, check=True, **kwargs):
    return subprocess.run(args, check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, **kwargs)


def note(kind, violation=None):
    with lock:
        entry = results.setdefault(kind, [0, 0])
        entry[0] += 1
        if violation:
            entry[1] += 1
            failures.append(f"{kind}: {violation}")


class Ext4:
    """A loop-mounted ext4 of its own, unmounted and detached whatever happens."""

    def __init__(self, root):
        self.backing = os.path.join(root, "fs.ext4")
        self.dir = os.path.join(root, "mnt")
        os.mkdir(self.dir)
        with open(self.backing, "wb") as f:
            f.truncate(48 << 20)
        self.device = run("losetup", "-f", "--show", self.backing).stdout.strip()
        run("mkfs.ext4", "-q", "-F", self.device)
        self.mount()

    def mount(self):
        run("mount", "-t", "ext4", self.device, self.dir)
        self.mounted = True

    def unmount(self):
        for _ in range(100):
            done = run("umount", self.dir, check=False)
            if done.returncode == 0:
                self.mounted = False
                return
            time.sleep(0.05)
        raise RuntimeError(f"cannot unmount {self.dir}: {done.stderr.strip()}")

    def cut(self):
        """The power cut: nothing more reaches storage, the journal is not flushed."""
        fd = os.open(self.dir, os.O_RDONLY)
        try:
            fcntl.ioctl(fd, EXT4_IOC_SHUTDOWN, struct.pack("I", EXT4_GOING_FLAGS_NOLOGFLUSH))
        finally:
            os.close(fd)

    def remount(self):
        self.unmount()
        self.mount()

    def close(self):
        try:
            if self.mounted:
                self.unmount()
        finally:
            if self.mounted:  # still held: detached once the last holder goes
                run("umount", "-l", self.dir, check=False)
            run("losetup", "-d", self.device, check=False)


class Neighbour:
    """Another program forcing journal commits and write-back while the trial runs."""

    def __init__(self, folder):
        self.folder = folder
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.work, daemon=True)
        self.thread.start()

    def work(self):
        path = os.path.join(self.folder, "neighbour")
        next_syncfs = 0.0
        while not self.stop.is_set():
            try:
                fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
            except OSError:
                return  # the file system was cut
            try:
                os.write(fd, b"x" * 64)
                os.fsync(fd)
                if time.monotonic() >= next_syncfs:
                    libc.syncfs(fd)
                    next_syncfs = time.monotonic() + 0.25
            except OSError:
                return
            finally:
                os.close(fd)
            self.stop.wait(0.2)

    def end(self):
        self.stop.set()
        self.thread.join()


def kill(process):
    if process.poll() is None:
        process.kill()
    process.wait()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_disk(path, rng):
    """A formatted 1.44 MB disk whose data area is random, so every sector differs."""
    run(TRAXIMG, "create", path, "1440")
    with open(path, "r+b") as f:
        f.seek(33 * SECTOR)
        f.write(rng.randbytes(DISK_BYTES - 33 * SECTOR))


def finished_sectors(map_path):
    listed = run("ddrescuelog", "-b512", "-l+", map_path, check=False)
    if listed.returncode != 0:
        return None
    return [int(line) for line in listed.stdout.split()]


def claims_broken(image, map_path, disk):
    """What the map claims that the image does not hold, or None."""
    if not os.path.exists(map_path):
        return None
    sectors = finished_sectors(map_path)
    if sectors is None:
        return "the map is no map: " + read(map_path)[:200].decode(errors="replace")
    data = read(image) if os.path.exists(image) else b""
    wrong = [s for s in sectors
             if data[s * SECTOR:(s + 1) * SECTOR] != disk[s * SECTOR:(s + 1) * SECTOR]]
    if wrong:
        return f"{len(wrong)} sectors marked read differ from the disk (first {wrong[0]})"
    return None


def rescue_env(disk_path, bad, read_us):
    env = dict(os.environ, TRAX_DRIVE_A=disk_path, LD_PRELOAD=SLOW_IO,
               TRAX_CRASH_READ_PATH=disk_path, TRAX_CRASH_READ_US=str(read_us))
    if bad:
        env["TRAX_DRIVE_A_BAD"] = bad
    return env


def resume_to_end(image, map_path, disk, env, cwd):
    """The same command until it ends; the image must then equal the disk."""
    env = dict(env)
    env.pop("LD_PRELOAD", None)
    for _ in range(3):
        done = run(TRAXIMG, "rescue", "A:", image, "--retries", "4", env=env, cwd=cwd,
                   check=False)
        if done.returncode == 0:
            break
        if done.returncode != 100:
            return f"the resume ended with {done.returncode}: {done.stderr.strip()}"
    else:
        return "the resumes never ended with 0"
    if read(image) != disk:
        return "the resumed image differs from the disk"
    if run("ddrescuelog", "-D", map_path, check=False).returncode != 0:
        return "the resumed map is not finished"
    return None


# --- the trials ---

def rescue_cut(root, rng, shared):
    disk = shared["disk"]
    fs = Ext4(root)
    neighbour = None
    try:
        image = os.path.join(fs.dir, "r.img")
        map_path = image + ".map"
        # Some sectors fail their first reads, so the sector pass has work.
        bad = ",".join(f"{s}:{rng.randint(1, 3)}" for s in rng.sample(range(40, 2880), 12))
        env = rescue_env(shared["disk_path"], bad, 1500)
        neighbour = Neighbour(fs.dir)
        process = subprocess.Popen([TRAXIMG, "rescue", "A:", image, "--retries", "4"], env=env,
                                   cwd=fs.dir, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.0, 0.5))
        fs.cut()
        kill(process)
        neighbour.end()
        neighbour = None
        fs.remount()
        broken = claims_broken(image, map_path, disk)
        if broken is None:
            broken = resume_to_end(image, map_path, disk, env, fs.dir)
        note("rescue, power cut", broken)
    finally:
        if neighbour:
            neighbour.end()
        fs.close()


def rescue_kill(root, rng, shared):
    """A kill at any instant (no power cut): the same command resumes."""
    disk = shared["disk"]
    folder = os.path.join(root, "k")
    os.mkdir(folder)
    image = os.path.join(folder, "r.img")
    env = rescue_env(shared["disk_path"], "500:2,501-509:1", 800)
    process = subprocess.Popen([TRAXIMG, "rescue", "A:", image], env=env, cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(rng.uniform(0.0, 0.3))
    kill(process)
    note("rescue, kill", claims_broken(image, image + ".map", disk) or
         resume_to_end(image, image + ".map", disk, env, folder))


def rescue_signal(root, rng, shared):
    """SIGINT, SIGTERM or SIGHUP: the transfer finishes, a checkpoint, status 255."""
    disk = shared["disk"]
    folder = os.path.join(root, "s")
    os.mkdir(folder)
    image = os.path.join(folder, "r.img")
    env = rescue_env(shared["disk_path"], "", 2000)
    kind = rng.choice([signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
    process = subprocess.Popen([TRAXIMG, "rescue", "A:", image], env=env, cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    # A second signal ends the rescue at once, still with 255.
    twice = rng.random() < 0.3
    time.sleep(rng.uniform(0.05, 0.25))
    process.send_signal(kind)
    if twice:
        process.send_signal(kind)
    out, _ = process.communicate()
    broken = None
    if process.returncode == 0:
        pass  # done before the signal came
    elif process.returncode != 255:
        broken = f"{kind.name} gave status {process.returncode}"
    elif not twice:
        summary = b" Sektoren: " in out
        if summary != (kind != signal.SIGHUP):
            broken = f"{kind.name}: summary printed is {summary}"
    note("rescue, signal", broken or claims_broken(image, image + ".map", disk) or
         resume_to_end(image, image + ".map", disk, env, folder))


def convert_cut(root, rng, shared, on_tmpfs):
    fs = Ext4(root)
    neighbour = None
    tmpfs = None
    try:
        image = os.path.join(fs.dir, "x.img")
        shutil.copyfile(shared["compressed_path"], image)
        os.sync()
        if on_tmpfs:
            tmpfs = os.path.join(root, "tmpfs")
            os.mkdir(tmpfs)
            run("mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", tmpfs)
            cwd = tmpfs
        else:
            cwd = fs.dir
        env = dict(os.environ, LD_PRELOAD=SLOW_IO, TRAX_CRASH_WRITE_US="250")
        neighbour = Neighbour(fs.dir)
        process = subprocess.Popen([TRAXIMG, "convert", image], env=env, cwd=cwd,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.0, 0.6))
        fs.cut()
        kill(process)
        neighbour.end()
        neighbour = None
        fs.remount()
        if tmpfs:
            # A power cut leaves nothing on tmpfs.
            run("umount", tmpfs)
            run("mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", tmpfs)
        after = read(image)
        broken = None
        if after not in (shared["compressed"], shared["raw"]):
            finished = run(TRAXIMG, "convert", image, cwd=cwd, check=False)
            after = read(image)
            if after != shared["raw"]:
                broken = ("neither the original nor the raw image, also after the next "
                          f"conversion ({finished.returncode}: {finished.stderr.strip()})")
        note("convert, power cut, current folder on " + ("tmpfs" if on_tmpfs else "the same ext4"),
             broken)
    finally:
        if neighbour:
            neighbour.end()
        if tmpfs:
            run("umount", tmpfs, check=False)
        fs.close()


def convert_cut_same_folder(root, rng, shared):
    convert_cut(root, rng, shared, False)


def convert_cut_tmpfs(root, rng, shared):
    convert_cut(root, rng, shared, True)


def two_rescues(root, rng, shared):
    """Two resumes of one image at once, from two drives holding the disk."""
    disk = shared["disk"]
    folder = os.path.join(root, "two")
    os.mkdir(folder)
    image = os.path.join(folder, "r.img")
    second = os.path.join(root, "second.img")
    shutil.copyfile(shared["disk_path"], second)
    env = rescue_env(shared["disk_path"], "", 1000)
    env["TRAX_DRIVE_B"] = second
    first = subprocess.Popen([TRAXIMG, "rescue", "A:", image], env=env, cwd=folder,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.1)
    first.send_signal(signal.SIGINT)
    first.wait()
    both = [subprocess.Popen([TRAXIMG, "rescue", drive, image], env=env, cwd=folder,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            for drive in ("A:", "B:")]
    time.sleep(rng.uniform(0.0, 0.02))
    codes = []
    errors = []
    for process in both:
        _, err = process.communicate()
        codes.append(process.returncode)
        errors.append(err.decode(errors="replace"))
    broken = None
    if 0 in codes and (read(image) != disk or
                       run("ddrescuelog", "-D", image + ".map", check=False).returncode != 0):
        broken = f"status 0 with an image unlike the disk ({codes})"
    for code, err in zip(codes, errors):
        if code not in (0, 5):
            broken = broken or f"status {code}: {err.strip()}"
        if code == 5 and "in Gebrauch" not in err:
            broken = broken or f"refused without saying the image is in use: {err.strip()}"
    note("two rescues of one image", broken)


def rescue_and_reader(root, rng, shared):
    disk = shared["disk"]
    folder = os.path.join(root, "reader")
    os.mkdir(folder)
    image = os.path.join(folder, "r.img")
    env = rescue_env(shared["disk_path"], "", 1500)
    rescue = subprocess.Popen([TRAXIMG, "rescue", "A:", image], env=env, cwd=folder,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(rng.uniform(0.05, 0.3))
    started = time.monotonic()
    reader = run(TRAXIMG, "convert", image, os.path.join(folder, "out.raw"), cwd=folder,
                 check=False)
    took = time.monotonic() - started
    rescue.wait()
    broken = None
    if reader.returncode == 0:
        if read(os.path.join(folder, "out.raw")) != disk:
            broken = "the reader ended with 0 and a copy unlike the disk"
    elif reader.returncode != 5 and not (reader.returncode == 255 and not os.path.exists(image)):
        broken = f"the reader ended with {reader.returncode}: {reader.stderr.strip()}"
    elif reader.returncode == 5 and took > 2:
        broken = f"the reader waited {took:.1f} s before it was refused"
    note("rescue and a reader", broken)


def two_copies(root, rng, shared):
    """trax IMG A: twice at once onto one emulated disk."""
    drive = os.path.join(root, "drive.img")
    with open(drive, "wb") as f:
        f.truncate(DISK_BYTES)
    images = [shared["disk_path"], shared["other_path"]]
    env = dict(os.environ, TRAX_DRIVE_A=drive, LD_PRELOAD=SLOW_IO, TRAX_CRASH_WRITE_US="800")
    both = [subprocess.Popen([TRAX, image, "A:"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            for image in images]
    codes = []
    for process in both:
        process.communicate()
        codes.append(process.returncode)
    after = read(drive)
    broken = None
    if codes == [0, 0]:
        if after not in (shared["disk"], shared["other"]):
            broken = "both ended with 0 and the disk is a mix"
    elif 0 in codes:
        winner = codes.index(0)
        if codes[1 - winner] != 152:
            broken = f"the other copy ended with {codes[1 - winner]}"
        elif after != (shared["disk"], shared["other"])[winner]:
            broken = "status 0 and the disk differs from its image"
    else:
        broken = f"no copy succeeded: {codes}"
    note("two copies onto one drive", broken)


def mounted_device(root, rng, shared):
    """A block device held by a mount is refused for writing, still read."""
    backing = os.path.join(root, "floppy.ext4")
    with open(backing, "wb") as f:
        f.truncate(DISK_BYTES)
    device = run("losetup", "-f", "--show", backing).stdout.strip()
    mounted = os.path.join(root, "floppy")
    os.mkdir(mounted)
    try:
        run("mkfs.ext4", "-q", "-F", device)
        run("mount", device, mounted)
        env = dict(os.environ, TRAX_DRIVE_A=device)
        # The file system keeps its first 1024 bytes free; a disk's boot
        # sector written there would show.
        before = read(backing)[:1024]
        write = run(TRAX, shared["disk_path"], "A:", env=env, stdin=subprocess.DEVNULL,
                    check=False)
        broken = None
        if write.returncode != 152 or "Laufwerk A: nicht bereit" not in write.stdout:
            broken = f"writing a mounted device gave {write.returncode}"
        read_back = run(TRAXIMG, "verify", shared["disk_path"], "A:", env=env, check=False)
        if read_back.returncode == 152:
            broken = broken or "reading a mounted device was refused"
        run("umount", mounted)
        if read(backing)[:1024] != before:
            broken = broken or "the mounted device was written"
        note("a mounted block device", broken)
    finally:
        run("umount", mounted, check=False)
        run("losetup", "-d", device, check=False)


def main():
    if os.geteuid() != 0:
        print("crash_suite: needs root (losetup, mount, the shutdown ioctl)", file=sys.stderr)
        return 1
    for tool in ("losetup", "mkfs.ext4", "ddrescuelog"):
        if shutil.which(tool) is None:
            print(f"crash_suite: missing {tool} (.ci/packages.d/crash)", file=sys.stderr)
            return 1
    rng = random.Random(SEED)
    print(f"crash_suite: seed {SEED}, {JOBS} trials at once, {SECONDS:.0f} s")
    work = tempfile.mkdtemp(prefix="trax-crash-")
    stop = threading.Event()

    def on_signal(number, frame):
        stop.set()
        raise SystemExit(1)

    signal.signal(signal.SIGTERM, on_signal)
    try:
        shared = {"disk_path": os.path.join(work, "disk.img"),
                  "other_path": os.path.join(work, "other.img")}
        make_disk(shared["disk_path"], rng)
        make_disk(shared["other_path"], rng)
        shared["disk"] = read(shared["disk_path"])
        shared["other"] = read(shared["other_path"])
        compressed = os.path.join(work, "x.cmp")
        raw = os.path.join(work, "x.raw")
        run(MAKE_COMPRESSED, shared["disk_path"], "18", "23", compressed, raw, "7", "100")
        shared["compressed_path"] = compressed
        shared["compressed"] = read(compressed)
        shared["raw"] = read(raw)

        kinds = [rescue_cut, convert_cut_same_folder, rescue_cut, convert_cut_tmpfs, rescue_cut,
                 rescue_kill, rescue_signal]
        once = [two_rescues, rescue_and_reader, two_copies] * 4 + [mounted_device]
        deadline = time.monotonic() + SECONDS
        counter = [0]

        def trial(kind, seed):
            root = os.path.join(work, f"t{seed}")
            os.mkdir(root)
            try:
                # A disk of its own: the drive is held by one program at a time.
                own = dict(shared, disk_path=os.path.join(root, "disk.img"))
                shutil.copyfile(shared["disk_path"], own["disk_path"])
                kind(root, random.Random(seed), own)
            except Exception as error:  # a broken harness is a failure too
                note(getattr(kind, "__name__", "trial"), f"harness: {error!r}")
            finally:
                shutil.rmtree(root, ignore_errors=True)

        with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
            pending = set()
            plan = list(once)
            while not stop.is_set():
                while len(pending) < JOBS and time.monotonic() < deadline:
                    kind = plan.pop(0) if plan else kinds[counter[0] % len(kinds)]
                    counter[0] += 1
                    pending.add(pool.submit(trial, kind, SEED * 1000 + counter[0]))
                if not pending:
                    break
                done, pending = concurrent.futures.wait(
                    pending, return_when=concurrent.futures.FIRST_COMPLETED)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for kind, (trials, violations) in sorted(results.items()):
        print(f"{kind}: {trials} trials, {violations} broken")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
