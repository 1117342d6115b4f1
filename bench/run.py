#!/usr/bin/env python3
"""Runs every benchmark of TRAX and writes bench/RESULTS.md.

Started by bench/run.sh after the build. Each measurement runs a TRAX
command and its baselines in turn, one hyperfine run each per round (the
order rotated every round; a baseline of several commands runs them in
their order), and the median of the per-round ratios is each figure. Peak
resident memory comes from /usr/bin/time.
"""
import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

MIB = 1024 * 1024
DISK_BYTES = 1474560


def info_fs(path):
    return subprocess.run(f"df --output=fstype {path} | tail -1", shell=True, text=True,
                          capture_output=True).stdout.strip()
LOAD_AT_START = ""


def run(command, cwd, check=True, **kwargs):
    return subprocess.run(command, cwd=cwd, shell=True, check=check, text=True,
                          capture_output=True, **kwargs)


class Bench:
    def __init__(self, build, work, rounds):
        self.build = build
        self.work = work
        self.rounds = rounds
        self.trax = os.path.join(build, "trax")
        self.traximg = os.path.join(build, "traximg")
        self.floor = os.path.join(build, "bench", "trax_floor")
        self.rows = []      # comparisons
        self.memory = []    # peak resident memory
        self.calls = []     # system calls per command

    # --- fixtures -------------------------------------------------------
    def make_fixtures(self, source_dir):
        w = self.work
        run("head -c 300000 /dev/urandom > random.bin", w)
        lines = "".join(f"Zeile {i}: ein Diskettenabzug, Spur um Spur.\n" for i in range(4000))
        with open(os.path.join(w, "text.txt"), "w") as f:
            f.write(lines)
        for kb in (1440, 2880):
            run(f"mkfs.fat -C src{kb}.img {kb} >/dev/null", w)
            run(f"MTOOLS_SKIP_CHECK=1 mcopy -i src{kb}.img random.bin text.txt ::/", w)
            run(f"truncate -s {kb}K blank{kb}.img", w)
        run(f"python3 {source_dir}/bench/make_compressed.py src1440.img compressed1440.img", w)
        for header in (1000, 10000):
            run(f"head -c {header} /dev/zero | cat - src1440.img > header{header}.img", w)
        run("cp src1440.img raw1440.img", w)

    def traximg_help(self):
        if not os.path.exists(self.traximg):
            return ""
        out = run(f"{self.traximg} --help", self.work, check=False)
        return out.stdout + out.stderr

    def has_command(self, word):
        """Whether traximg's usage text names the command or option."""
        return word in self.traximg_help()

    # --- one command checked before it is timed -------------------------
    def check(self, side, env):
        if side.get("prepare"):
            run(side["prepare"], self.work)
        result = subprocess.run(side["cmd"].split(), cwd=self.work, env=env, text=True,
                                capture_output=True, stdin=subprocess.DEVNULL)
        if result.returncode != side.get("status", 0):
            sys.exit(f"bench: '{side['cmd']}' ended with {result.returncode}, expected "
                     f"{side.get('status', 0)}\n{result.stdout[-2000:]}{result.stderr[-2000:]}")
        if side.get("verify"):
            run(side["verify"], self.work)

    # --- alternating comparison ---------------------------------------
    def measure(self, a, comparisons, drive=None):
        """a: the TRAX command; comparisons: the rows, each a dict with
        figure, compared, target, limit (None: reported only) and baseline,
        the commands whose times add up to the baseline, run in their order.
        A command is a dict with cmd (no shell: plain words), prepare,
        status and verify. `drive` sets TRAX_DRIVE_A for all. Every command
        runs once per round, so the rows of one TRAX command share rounds."""
        env = dict(os.environ)
        if drive:
            env["TRAX_DRIVE_A"] = drive
        groups = [[a]]
        for comparison in comparisons:
            group = [side for side in comparison["baseline"]
                     if all(side["cmd"] != s["cmd"] for g in groups for s in g)]
            if group:
                groups.append(group)
        for group in groups:
            for side in group:
                self.check(side, env)
        times = {side["cmd"]: [] for group in groups for side in group}
        ratios = [[] for _ in comparisons]
        for r in range(self.rounds):
            order = [side for group in groups[r % len(groups):] + groups[:r % len(groups)]
                     for side in group]
            out = os.path.join(self.work, "round.json")
            command = ["hyperfine", "--shell=none", "--runs", "1", "--warmup", "1",
                       "--style", "none", "--export-json", out]
            for side in order:
                command += ["--prepare", side.get("prepare") or "true"]
            if any(side.get("status", 0) != 0 for side in order):
                command.append("--ignore-failure")
            command += [side["cmd"] for side in order]
            subprocess.run(command, cwd=self.work, env=env, check=True,
                           stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            with open(out) as f:
                took = [res["times"][0] for res in json.load(f)["results"]]
            by_command = dict(zip((side["cmd"] for side in order), took))
            for cmd, t in by_command.items():
                times[cmd].append(t)
            for k, comparison in enumerate(comparisons):
                tb = sum(by_command[side["cmd"]] for side in comparison["baseline"])
                ratios[k].append(by_command[a["cmd"]] / tb)
        for group in groups:
            for side in group:
                if side.get("verify"):
                    run(side["verify"], self.work)
        for k, comparison in enumerate(comparisons):
            ratio = statistics.median(ratios[k])
            limit = comparison.get("limit")
            verdict = "report" if limit is None else ("met" if ratio <= limit else "MISSED")
            baseline_times = [sum(times[side["cmd"]][i] for side in comparison["baseline"])
                              for i in range(self.rounds)]
            self.rows.append({
                "figure": comparison["figure"], "compared": comparison["compared"],
                "target": comparison["target"],
                "a": statistics.median(times[a["cmd"]]), "b": statistics.median(baseline_times),
                "ratio": ratio, "low": min(ratios[k]), "high": max(ratios[k]),
                "runs": len(ratios[k]), "verdict": verdict,
            })
            print(f"bench: {comparison['figure']} against {comparison['compared']}: "
                  f"{ratio:.2f}x ({verdict})", file=sys.stderr)

    # --- rescue of a disk with bad sectors ------------------------------
    def bad_sectors(self, traximg):
        """Rescues of a practice disk with 18, 180 and 1440 sectors bad for
        good (one, ten and eighty track sides), alternating with the good disk:
        the map bytes written (strace, every write to a map file), and the time
        per bad sector, (t(N) - t(good)) / N, at 1440 against 180."""
        counts = (0, 18, 180, 1440)
        def listing(n):
            return "" if n == 0 else f"1000-{1000 + n - 1}"
        def command(n):
            return {"cmd": f"{traximg} rescue A: bad{n}.img", "prepare": f"rm -f bad{n}.img bad{n}.img.map",
                    "status": 0 if n == 0 else 100}
        times = {n: [] for n in counts}
        for r in range(self.rounds):
            order = counts[r % len(counts):] + counts[:r % len(counts)]
            for n in order:
                env = dict(os.environ, TRAX_DRIVE_A="src1440.img", TRAX_DRIVE_A_BAD=listing(n))
                if n == 0:
                    env.pop("TRAX_DRIVE_A_BAD")
                side = command(n)
                out = os.path.join(self.work, "round.json")
                subprocess.run(["hyperfine", "--shell=none", "--runs", "1", "--warmup", "1",
                                "--style", "none", "--ignore-failure", "--export-json", out,
                                "--prepare", side["prepare"], side["cmd"]],
                               cwd=self.work, env=env, check=True, stdout=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL)
                with open(out) as f:
                    times[n].append(json.load(f)["results"][0]["times"][0])
        per = {n: [(times[n][i] - times[0][i]) / n for i in range(self.rounds)]
               for n in counts if n}
        ratios = [per[1440][i] / per[180][i] for i in range(self.rounds) if per[180][i] > 0]
        ratio = statistics.median(ratios)
        self.rows.append({
            "figure": "`traximg rescue`, time per bad sector at 1440 bad sectors",
            "compared": "the same at 180 bad sectors",
            "target": "<= 1.5x", "a_text": f"{statistics.median(per[1440]) * 1e6:.1f} µs",
            "b_text": f"{statistics.median(per[180]) * 1e6:.1f} µs", "ratio": ratio, "low": min(ratios),
            "high": max(ratios), "runs": len(ratios),
            "verdict": "met" if ratio <= 1.5 else "MISSED"})
        for n in counts[1:]:
            env = (f"TRAX_DRIVE_A=src1440.img TRAX_DRIVE_A_BAD={listing(n)}")
            trace = os.path.join(self.work, "writes.txt")
            run(f"rm -f bad{n}.img bad{n}.img.map; {env} strace -f -y -e trace=write,pwrite64 "
                f"-o {trace} {traximg} rescue A: bad{n}.img >/dev/null 2>&1", self.work,
                check=False)
            written = 0
            with open(trace) as f:
                for line in f:
                    if ".map" in line.split(",", 1)[0] and "= " in line:
                        value = line.rsplit("= ", 1)[1].split()[0]
                        if value.isdigit():
                            written += int(value)
            ratio = written / DISK_BYTES
            self.rows.append({
                "figure": f"`traximg rescue` with {n} bad sectors: map bytes written",
                "compared": "the image's size (1474560 bytes)", "target": "<= 4x",
                "a_text": f"{written} bytes", "b_text": f"{DISK_BYTES} bytes",
                "ratio": ratio, "low": ratio, "high": ratio, "runs": 1,
                "verdict": "met" if ratio <= 4 else "MISSED"})
            print(f"bench: map bytes with {n} bad sectors: {written} ({ratio:.2f}x)",
                  file=sys.stderr)

    def absent(self, figure, compared, target, why):
        self.rows.append({"figure": figure, "compared": compared, "target": target,
                          "absent": why, "verdict": "not measured"})
        print(f"bench: {figure}: not measured ({why})", file=sys.stderr)

    # --- peak resident memory -------------------------------------------
    def peak_memory(self, name, command, prepare=None, env="", runs=5, scale=False):
        peaks = []
        for _ in range(runs):
            if prepare:
                run(prepare, self.work)
            result = run(f"{env} /usr/bin/time -f 'PEAK %M' {command} 2>&1 >/dev/null", self.work,
                         check=False, stdin=subprocess.DEVNULL)
            lines = [l for l in result.stdout.splitlines() if l.startswith("PEAK ")]
            if not lines:
                sys.exit(f"bench: no peak memory for '{command}': {result.stdout}")
            peaks.append(int(lines[-1].split()[1]))
        peak = max(peaks)
        self.memory.append({"command": name, "kib": peak, "scale": scale,
                            "verdict": "met" if peak * 1024 <= 4 * MIB else "MISSED"})

    def memory_absent(self, name, why):
        self.memory.append({"command": name, "kib": None, "absent": why})

    # --- system calls -----------------------------------------------------
    def syscalls(self, name, command, prepare=None, env=""):
        """Counts the system calls of one run (strace -c), for the causes."""
        if shutil.which("strace") is None:
            return
        if prepare:
            run(prepare, self.work)
        summary = os.path.join(self.work, "strace.txt")
        run(f"{env} strace -f -c -o {summary} {command} >/dev/null 2>&1", self.work,
            check=False, stdin=subprocess.DEVNULL)
        counts = {}
        with open(summary) as f:
            for line in f:
                fields = line.split()
                if len(fields) >= 5 and fields[-1] != "syscall" and fields[3].isdigit():
                    counts[fields[-1]] = int(fields[3])
        total = counts.pop("total", sum(counts.values()))
        top = sorted(counts.items(), key=lambda item: -item[1])[:8]
        self.calls.append({"command": name, "total": total,
                           "top": ", ".join(f"{call} {count}" for call, count in top)})


def machine(work):
    def out(command):
        return subprocess.run(command, shell=True, text=True, capture_output=True).stdout.strip()
    model = out("lscpu | sed -n 's/^Model name: *//p' | head -1")
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "cores": os.cpu_count(),
        "cpu": model or platform.processor(),
        "kernel": platform.release(),
        "system": out(". /etc/os-release && echo $PRETTY_NAME"),
        "filesystem": out(f"df --output=fstype {work} | tail -1"),
        "compiler": out("c++ --version | head -1"),
        "hyperfine": out("hyperfine --version"),
        "load": out("cut -d' ' -f1-3 /proc/loadavg"),
        "load_start": LOAD_AT_START,
    }


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def write_results(bench, info, path, rounds):
    lines = ["# Benchmark results", "",
             "Written by `bash bench/run.sh`; every figure below comes from one run of it.", "",
             f"- Date: {info['date']}",
             f"- Machine: {info['cores']} cores ({info['cpu']}), kernel {info['kernel']}, "
             f"{info['system']}",
             f"- Files on: {info['filesystem']} (the emulated disks and images are regular files "
             "there)",
             f"- Build: RelWithDebInfo (-O2), {info['compiler']}; {info['hyperfine']}",
             f"- Load average at the start: {info['load_start']}; at the end: {info['load']}", "",
             "## Commands against their baselines", "",
             f"Each TRAX command and its baselines ran in turn, one hyperfine run each per round "
             f"(no shell, one warm-up run each, the order rotated every round), {rounds} rounds; "
             "the rows of one TRAX command come from the same rounds. Where the baseline is "
             "several commands, they ran in their order and their times add up. The ratio is "
             "the median of the per-round ratios (lowest and highest in brackets); the times "
             "are medians. The floor is bench/floor.cpp: one process making only the transfers "
             "of the copy (a read and a write per track side, then the image's fdatasync and its "
             "folder's fsync; for a write onto the disk, the read of the image, the write and the "
             "read back, then the disk's fdatasync) and, for a conversion, its writes and syncs "
             "(temporary file, record, folder, image). Time per bad sector: (rescue with N bad "
             "sectors - rescue of the good disk) / N in each round; map bytes: every write to a "
             "map file under strace, one run.", "",
             "| figure | compared with | TRAX | baseline | ratio (min-max) | target | |",
             "|---|---|---|---|---|---|---|"]
    for r in bench.rows:
        if "absent" in r:
            lines.append(f"| {r['figure']} | {r['compared']} | | | not measured: {r['absent']} "
                         f"| {r['target']} | not measured |")
            continue
        a_text = r.get("a_text") or ms(r["a"])
        b_text = r.get("b_text") or ms(r["b"])
        lines.append(f"| {r['figure']} | {r['compared']} | {a_text} | {b_text} | "
                     f"{r['ratio']:.2f}x ({r['low']:.2f}-{r['high']:.2f}) | {r['target']} | "
                     f"{r['verdict']} |")
    lines += ["", "## Peak resident memory", "",
              "Largest maximum resident set size of 5 runs (/usr/bin/time %M); target at most "
              "4 MiB = 4096 KiB for every TRAX command; the other commands for scale.", "",
              "| command | peak | target | |", "|---|---|---|---|"]
    for m in bench.memory:
        if m["kib"] is None:
            lines.append(f"| `{m['command']}` | not measured: {m['absent']} | <= 4096 KiB | "
                         "not measured |")
        elif m["scale"]:
            lines.append(f"| `{m['command']}` | {m['kib']} KiB | (for scale) | |")
        else:
            lines.append(f"| `{m['command']}` | {m['kib']} KiB | <= 4096 KiB | {m['verdict']} |")
    lines += ["", "## System calls per command", "",
              "One run of each under `strace -f -c` (counts, not times; for the causes below).",
              "", "| command | system calls | the most frequent |", "|---|---|---|"]
    for c in bench.calls:
        lines.append(f"| `{c['command']}` | {c['total']} | {c['top']} |")
    lines += ["", "## Controller commands per track side", "",
              "| figure | target | where it is measured |", "|---|---|---|",
              "| driver commands per track side and operation on good media | exactly 1 | "
              "not by this run (a regular file has no controller): the QEMU test on the real "
              "Linux floppy driver (`ctest --test-dir build -L vm`, tests/vm/lib.bash "
              "`expect_counts`) runs a counting build, `trax_counted`, and requires a write of "
              "160 track sides to make 160 writes, 160 verifies and 320 driver commands, on the "
              "block way and on the raw way (plus the one data-rate probe of a 720 KB disk on "
              "the raw way), and a read 161 (the boot sector, then 160 track sides); the test "
              "fails otherwise |", ""]
    causes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "causes.md")
    if os.path.exists(causes):
        with open(causes) as f:
            lines += ["", f.read().rstrip()]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--rounds", type=int, default=51)
    parser.add_argument("--out", required=True)
    parser.add_argument("--work-parent", default=None)
    args = parser.parse_args()
    if args.rounds < 10:
        sys.exit("bench: at least 10 rounds")
    for tool in ("hyperfine", "mkfs.fat", "mcopy", "dd"):
        if shutil.which(tool) is None:
            sys.exit(f"bench: {tool} is missing (see .ci/packages.d/release)")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("bench: /usr/bin/time is missing (Debian package time)")

    global LOAD_AT_START
    with open("/proc/loadavg") as f:
        LOAD_AT_START = " ".join(f.read().split()[:3])
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="trax-bench.", dir=args.work_parent)
    try:
        bench = Bench(build, work, args.rounds)
        if not os.path.exists(bench.floor):
            sys.exit(f"bench: {bench.floor} is missing (configure with -DTRAX_BENCH=ON)")
        bench.make_fixtures(os.path.abspath(args.source))
        trax, traximg, floor = bench.trax, bench.traximg, bench.floor
        have_traximg = os.path.exists(traximg)
        have_rescue = bench.has_command("rescue")
        have_json = bench.has_command("--json")
        sizes = ((1440, 9216), (2880, 18432))

        for kb, bs in sizes:
            size = "1.44 MB" if kb == 1440 else "2.88 MB"
            bench.measure(
                {"cmd": f"{trax} src{kb}.img A:", "verify": f"cmp src{kb}.img blank{kb}.img"},
                [{"figure": f"`trax IMAGE A:`, {size}",
                  "compared": f"dd write (conv=fsync), then dd read back, bs={bs}",
                  "target": "report", "limit": None,
                  "baseline": [{"cmd": f"dd if=src{kb}.img of=blank{kb}.img bs={bs} "
                                       "conv=notrunc,fsync status=none"},
                               {"cmd": f"dd if=blank{kb}.img of=/dev/null bs={bs} "
                                       "status=none"}]},
                 {"figure": f"`trax IMAGE A:`, {size}",
                  "compared": "the floor (write + read back + fdatasync)",
                  "target": "<= 1.3x", "limit": 1.3,
                  "baseline": [{"cmd": f"{floor} write src{kb}.img blank{kb}.img {bs}"}]}],
                drive=f"blank{kb}.img")
        for kb, bs in sizes:
            size = "1.44 MB" if kb == 1440 else "2.88 MB"
            bench.measure(
                {"cmd": f"{trax} A: out.img", "prepare": "rm -f out.img",
                 "verify": f"cmp src{kb}.img out.img"},
                [{"figure": f"`trax A: IMAGE`, {size}",
                  "compared": f"dd into a new file (conv=fsync), bs={bs}",
                  "target": "report", "limit": None,
                  "baseline": [{"cmd": f"dd if=src{kb}.img of=dd.img bs={bs} conv=fsync "
                                       "status=none",
                                "prepare": "rm -f dd.img", "verify": f"cmp src{kb}.img dd.img"}]},
                 {"figure": f"`trax A: IMAGE`, {size}",
                  "compared": "the floor (into a new file, fdatasync, the folder's fsync)",
                  "target": "<= 1.1x", "limit": 1.1,
                  "baseline": [{"cmd": f"{floor} read src{kb}.img floor.img {bs}",
                                "prepare": "rm -f floor.img",
                                "verify": f"cmp src{kb}.img floor.img"}]}],
                drive=f"src{kb}.img")
        if have_traximg:
            for header in (0, 1000, 10000):
                name = "src1440.img" if header == 0 else f"header{header}.img"
                limit = 1.5 if header == 10000 else None
                bench.measure(
                    {"cmd": f"{traximg} info {name}"},
                    [{"figure": f"`traximg info`, header of {header} bytes",
                      "compared": "`traximg info` of the raw 1.44 MB image",
                      "target": "<= 1.5x" if limit else "report", "limit": limit,
                      "baseline": [{"cmd": f"{traximg} info raw1440.img"}]}])
            bench.measure(
                {"cmd": f"{traximg} convert conv.img", "prepare": "cp compressed1440.img conv.img",
                 "verify": "cmp conv.img src1440.img"},
                [{"figure": "`traximg convert`, compressed 1.44 MB",
                  "compared": "`cp` of the raw image, then `sync -f` of the copy",
                  "target": "<= 2.5x", "limit": 2.5,
                  "baseline": [{"cmd": "cp src1440.img conv.raw", "prepare": "rm -f conv.raw",
                                "verify": "cmp conv.raw src1440.img"},
                               {"cmd": "sync -f conv.raw"}]},
                 {"figure": "`traximg convert`, compressed 1.44 MB",
                  "compared": "the floor (temporary file, record, folder, image: written and "
                              "forced as a conversion must)",
                  "target": "<= 1.25x", "limit": 1.25,
                  "baseline": [{"cmd": f"{floor} convert src1440.img fconv.img 9216",
                                "prepare": "cp compressed1440.img fconv.img",
                                "verify": "cmp fconv.img src1440.img"}]}])
            if bench.has_command("create"):
                bench.measure(
                    {"cmd": f"{traximg} create new.img 1440", "prepare": "rm -f new.img"},
                    [{"figure": "`traximg create` 1440 KB", "compared": "`mkfs.fat -C` 1440 KB",
                      "target": "<= 1.5x", "limit": 1.5,
                      "baseline": [{"cmd": "mkfs.fat -C mkfs.img 1440",
                                    "prepare": "rm -f mkfs.img"}]}])
        rescue_row = ("`traximg rescue` of a good emulated 1.44 MB disk", "`trax A: IMAGE`",
                      "<= 1.4x")
        if have_rescue:
            for where, tmpfs in ((info_fs(work), False), ("tmpfs", True)):
                place = work
                if tmpfs:
                    place = tempfile.mkdtemp(prefix="trax-bench.", dir="/dev/shm")
                    shutil.copyfile(os.path.join(work, "src1440.img"),
                                    os.path.join(place, "src1440.img"))
                bench.work = place
                bench.measure(
                    {"cmd": f"{traximg} rescue A: rescue.img",
                     "prepare": "rm -f rescue.img rescue.img.map",
                     "verify": "cmp src1440.img rescue.img"},
                    [{"figure": rescue_row[0] + f", on {where}", "compared": rescue_row[1],
                      "target": "report" if tmpfs else rescue_row[2],
                      "limit": None if tmpfs else 1.4,
                      "baseline": [{"cmd": f"{trax} A: out.img", "prepare": "rm -f out.img",
                                    "verify": "cmp src1440.img out.img"}]}],
                    drive="src1440.img")
                bench.work = work
                if tmpfs:
                    shutil.rmtree(place, ignore_errors=True)
            bench.bad_sectors(traximg)
        else:
            bench.absent(*rescue_row, "command absent")
        json_row = ("`traximg info --json`, raw 1.44 MB", "`sha256sum` of the image", "<= 2x")
        if have_json:
            bench.measure(
                {"cmd": f"{traximg} info --json src1440.img"},
                [{"figure": json_row[0], "compared": json_row[1], "target": json_row[2],
                  "limit": 2.0, "baseline": [{"cmd": "sha256sum src1440.img"}]}])
        else:
            bench.absent(*json_row, "command absent")

        for kb, bs in sizes:
            bench.peak_memory(f"trax IMAGE A: ({kb} KB)", f"{trax} src{kb}.img A: </dev/null",
                              env=f"TRAX_DRIVE_A=blank{kb}.img")
            bench.peak_memory(f"trax A: IMAGE ({kb} KB)", f"{trax} A: out.img </dev/null",
                              prepare="rm -f out.img", env=f"TRAX_DRIVE_A=src{kb}.img")
        if have_traximg:
            for header in (0, 1000, 10000):
                name = "src1440.img" if header == 0 else f"header{header}.img"
                bench.peak_memory(f"traximg info (header of {header} bytes)",
                                  f"{traximg} info {name}")
            bench.peak_memory("traximg convert IMAGE", f"{traximg} convert conv.img",
                              prepare="cp compressed1440.img conv.img")
            if bench.has_command("create"):
                bench.peak_memory("traximg create IMAGE 1440", f"{traximg} create new.img 1440",
                                  prepare="rm -f new.img")
        if have_rescue:
            bench.peak_memory("traximg rescue A: IMAGE (1440 KB)",
                              f"{traximg} rescue A: rescue.img </dev/null",
                              prepare="rm -f rescue.img rescue.img.map",
                              env="TRAX_DRIVE_A=src1440.img")
        else:
            bench.memory_absent("traximg rescue A: IMAGE (1440 KB)", "command absent")
        if have_json:
            bench.peak_memory("traximg info --json (1440 KB)",
                              f"{traximg} info --json src1440.img")
        else:
            bench.memory_absent("traximg info --json (1440 KB)", "command absent")
        bench.peak_memory("trax_floor write (1440 KB)",
                          f"{floor} write src1440.img blank1440.img 9216", scale=True)
        bench.peak_memory("trax_floor read (1440 KB)", f"{floor} read src1440.img floor.img 9216",
                          prepare="rm -f floor.img", scale=True)
        bench.peak_memory("dd", "dd if=src1440.img of=/dev/null bs=9216", scale=True)
        bench.peak_memory("cp", "cp src1440.img conv.raw", prepare="rm -f conv.raw", scale=True)
        bench.peak_memory("sha256sum", "sha256sum src1440.img", scale=True)

        for kb, bs in sizes:
            bench.syscalls(f"trax IMAGE A: ({kb} KB)", f"{trax} src{kb}.img A: </dev/null",
                           env=f"TRAX_DRIVE_A=blank{kb}.img")
            bench.syscalls(f"dd write + dd read back ({kb} KB)",
                           f"sh -c 'dd if=src{kb}.img of=blank{kb}.img bs={bs} conv=notrunc "
                           f"status=none && dd if=blank{kb}.img of=/dev/null bs={bs} status=none'")
            bench.syscalls(f"trax_floor write ({kb} KB)",
                           f"{floor} write src{kb}.img blank{kb}.img {bs}")
            bench.syscalls(f"trax A: IMAGE ({kb} KB)", f"{trax} A: out.img </dev/null",
                           prepare="rm -f out.img", env=f"TRAX_DRIVE_A=src{kb}.img")
            bench.syscalls(f"dd into a new file ({kb} KB)",
                           f"dd if=src{kb}.img of=out.img bs={bs} status=none",
                           prepare="rm -f out.img")
            bench.syscalls(f"trax_floor read ({kb} KB)",
                           f"{floor} read src{kb}.img out.img {bs}", prepare="rm -f out.img")
        if have_traximg:
            for header in (0, 1000, 10000):
                name = "src1440.img" if header == 0 else f"header{header}.img"
                bench.syscalls(f"traximg info (header of {header} bytes)",
                               f"{traximg} info {name}")
            bench.syscalls("traximg convert IMAGE", f"{traximg} convert conv.img",
                           prepare="cp compressed1440.img conv.img")
            bench.syscalls("cp + sync -f", "sh -c 'cp src1440.img conv.raw && sync -f conv.raw'",
                           prepare="rm -f conv.raw")
            if bench.has_command("create"):
                bench.syscalls("traximg create IMAGE 1440", f"{traximg} create new.img 1440",
                               prepare="rm -f new.img")
                bench.syscalls("mkfs.fat -C IMAGE 1440", "mkfs.fat -C new.img 1440",
                               prepare="rm -f new.img")
        if have_rescue:
            bench.syscalls("traximg rescue A: IMAGE (1440 KB)",
                           f"{traximg} rescue A: rescue.img </dev/null",
                           prepare="rm -f rescue.img rescue.img.map", env="TRAX_DRIVE_A=src1440.img")
        if have_json:
            bench.syscalls("traximg info --json (1440 KB)", f"{traximg} info --json src1440.img")
            bench.syscalls("sha256sum (1440 KB)", "sha256sum src1440.img")

        write_results(bench, machine(work), args.out, args.rounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"bench: wrote {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
