#!/usr/bin/env python3
"""Runs every benchmark of TRAX and writes bench/RESULTS.md.

Started by bench/run.sh after the build. Each comparison runs its two
commands alternately, one hyperfine run each per round (the first of the
pair changing every round), and the median of the per-round ratios is the
figure. Peak resident memory comes from /usr/bin/time; the decoder figures
from the Google Benchmark program, its repetitions interleaved at random.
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
        self.rows = []      # comparisons
        self.memory = []    # peak resident memory
        self.decoder = []   # in-process figures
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
        run("head -c 20000 /dev/zero > zeros20000.img", w)

    def has_create(self):
        if not os.path.exists(self.traximg):
            return False
        out = run(f"{self.traximg} --help", self.work, check=False)
        return "create" in out.stdout + out.stderr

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
    def pair(self, figure, compared, target, a, baseline, limit=None, drive=None):
        """a: the TRAX command; baseline: the commands whose times add up to
        the baseline. Each is a dict with cmd (no shell: plain words),
        prepare, status and verify. `drive` sets TRAX_DRIVE_A for all."""
        env = dict(os.environ)
        if drive:
            env["TRAX_DRIVE_A"] = drive
        sides = [a] + baseline
        for side in sides:
            self.check(side, env)
        times_a, times_b, ratios = [], [], []
        for r in range(self.rounds):
            order = sides[r % len(sides):] + sides[:r % len(sides)]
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
                times = [res["times"][0] for res in json.load(f)["results"]]
            by_command = dict(zip((side["cmd"] for side in order), times))
            ta = by_command[a["cmd"]]
            tb = sum(by_command[side["cmd"]] for side in baseline)
            times_a.append(ta)
            times_b.append(tb)
            ratios.append(ta / tb)
        for side in sides:
            if side.get("verify"):
                run(side["verify"], self.work)
        ratio = statistics.median(ratios)
        verdict = "report"
        if limit is not None:
            verdict = "met" if ratio <= limit else "MISSED"
        self.rows.append({
            "figure": figure, "compared": compared, "target": target,
            "a": statistics.median(times_a), "b": statistics.median(times_b),
            "ratio": ratio, "low": min(ratios), "high": max(ratios),
            "runs": len(ratios), "verdict": verdict,
        })
        print(f"bench: {figure}: {ratio:.2f}x ({verdict})", file=sys.stderr)

    # --- peak resident memory -------------------------------------------
    def peak_memory(self, name, command, prepare=None, env="", runs=5):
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
        self.memory.append({"command": name, "kib": peak,
                            "verdict": "met" if peak * 1024 <= 4 * MIB else "MISSED"})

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

    # --- decoder ----------------------------------------------------------
    def decoder_figures(self):
        program = os.path.join(self.build, "tests", "bench", "trax_bench")
        if not os.path.exists(program):
            sys.exit("bench: trax_bench was not built (is libbenchmark-dev installed?)")
        out = os.path.join(self.work, "decoder.json")
        subprocess.run([program, f"--benchmark_repetitions={max(self.rounds, 10)}",
                        "--benchmark_enable_random_interleaving=true",
                        "--benchmark_min_time=0.05",
                        f"--benchmark_out={out}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL)
        with open(out) as f:
            runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
        by = {}
        for b in runs:
            by.setdefault(b["run_name"], {})[b["repetition_index"]] = b["real_time"]
        memcpy = by["BM_Memcpy"]
        for index, kind in enumerate(("literals", "long_runs", "mix")):
            expand = by[f"BM_ExpandTrack/{index}"]
            refill = by[f"BM_RefillStored/{index}"]
            core = by[f"BM_ExpandRunLength/{index}"]
            scan = by[f"BM_ScanDecoder/{index}"]
            reps = sorted(memcpy)
            net = [max(expand[i] - refill[i], 1e-9) for i in reps]
            self.decoder.append({
                "kind": kind,
                "memcpy_ns": statistics.median(memcpy[i] for i in reps),
                "expand_ns": statistics.median(net),
                "core_ns": statistics.median(core[i] for i in reps),
                "scan_ns": statistics.median(scan[i] for i in reps),
                "ratio": statistics.median(memcpy[i] / net[k] for k, i in enumerate(reps)),
                "core_ratio": statistics.median(memcpy[i] / core[i] for i in reps),
                "scan_ratio": statistics.median(memcpy[i] / scan[i] for i in reps),
                "runs": len(reps),
            })
            print(f"bench: ExpandTrack {kind}: {self.decoder[-1]['ratio']:.3f} of memcpy",
                  file=sys.stderr)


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
             f"- Load average at the end: {info['load']}", "",
             "## Commands against their baselines", "",
             f"The commands of each row ran in turn, one hyperfine run each per round (no shell, "
             f"one warm-up run each, the order rotated every round), {rounds} rounds; where the "
             "baseline is two commands, their times add up. The ratio is the median of the "
             "per-round ratios (lowest and highest in brackets); the times are medians.", "",
             "| figure | compared with | TRAX | baseline | ratio (min-max) | target | |",
             "|---|---|---|---|---|---|---|"]
    for r in bench.rows:
        lines.append(f"| {r['figure']} | {r['compared']} | {ms(r['a'])} | {ms(r['b'])} | "
                     f"{r['ratio']:.2f}x ({r['low']:.2f}-{r['high']:.2f}) | {r['target']} | "
                     f"{r['verdict']} |")
    lines += ["", "## ExpandTrack against memcpy", "",
              "One 21-sector track side, 10752 decoded bytes. Speed as a share of memcpy's for "
              "the same decoded size (1 = as fast as memcpy); target at least 1/3 = 0.33. "
              "`ExpandTrack` is the container's operation (stored bytes into its work block, "
              "decoded from there into the caller's buffer) with the stored bytes put back into "
              "that buffer each time, that step's own time taken off; `ExpandRunLength` is the "
              "decoder function it calls; the last column is a decoder for well-formed data "
              "only that writes every run as a memset of 255 bytes, whatever its length "
              "(bench/expand_track_bench.cpp), for comparison. "
              f"Median of {bench.decoder[0]['runs'] if bench.decoder else 0} "
              "interleaved repetitions.", "",
              "| track side | memcpy | ExpandTrack | share | target | | ExpandRunLength | "
              "share | comparison decoder | share |",
              "|---|---|---|---|---|---|---|---|---|---|"]
    for d in bench.decoder:
        verdict = "met" if d["ratio"] >= 1 / 3 else "MISSED"
        lines.append(f"| {d['kind'].replace('_', ' ')} | {d['memcpy_ns']:.0f} ns | "
                     f"{d['expand_ns']:.0f} ns | {d['ratio']:.3f} | >= 0.33 | {verdict} | "
                     f"{d['core_ns']:.0f} ns | {d['core_ratio']:.3f} | {d['scan_ns']:.0f} ns | "
                     f"{d['scan_ratio']:.3f} |")
    lines += ["", "## Peak resident memory", "",
              "Largest maximum resident set size of 5 runs (/usr/bin/time %M); target at most "
              "4 MiB = 4096 KiB.", "",
              "| command | peak | target | |", "|---|---|---|---|"]
    for m in bench.memory:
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

    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="trax-bench.", dir=args.work_parent)
    try:
        bench = Bench(build, work, args.rounds)
        bench.make_fixtures(os.path.abspath(args.source))
        trax, traximg = bench.trax, bench.traximg
        have_traximg = os.path.exists(traximg)

        for kb, bs in ((1440, 9216), (2880, 18432)):
            size = "1.44 MB" if kb == 1440 else "2.88 MB"
            write = {"cmd": f"{trax} src{kb}.img A:", "verify": f"cmp src{kb}.img blank{kb}.img"}
            dd_read = {"cmd": f"dd if=blank{kb}.img of=/dev/null bs={bs} status=none"}
            dd_write = {"cmd": f"dd if=src{kb}.img of=blank{kb}.img bs={bs} conv=notrunc "
                               "status=none"}
            bench.pair(f"`trax IMAGE A:`, {size}", f"dd write, then dd read back, bs={bs}",
                       "<= 1.2x", write, [dd_write, dd_read], limit=1.2, drive=f"blank{kb}.img")
        for kb, bs in ((1440, 9216), (2880, 18432)):
            size = "1.44 MB" if kb == 1440 else "2.88 MB"
            bench.pair(f"`trax A: IMAGE`, {size}", f"dd into a new file, bs={bs}", "<= 1.2x",
                       {"cmd": f"{trax} A: out.img", "prepare": "rm -f out.img",
                        "verify": f"cmp src{kb}.img out.img"},
                       [{"cmd": f"dd if=src{kb}.img of=out.img bs={bs} status=none",
                         "prepare": "rm -f out.img"}], limit=1.2, drive=f"src{kb}.img")
        if bench.has_create():
            bench.pair("`traximg create` 1440 KB", "`mkfs.fat -C` 1440 KB", "<= 1.5x",
                       {"cmd": f"{traximg} create new.img 1440", "prepare": "rm -f new.img"},
                       [{"cmd": "mkfs.fat -C new.img 1440", "prepare": "rm -f new.img"}],
                       limit=1.5)
        if have_traximg:
            bench.pair("`traximg convert`, compressed 1.44 MB",
                       "decoding alone (same decoder) + one write of 1474560 bytes", "report",
                       {"cmd": f"{traximg} convert conv.img",
                        "prepare": "cp compressed1440.img conv.img",
                        "verify": "cmp conv.img src1440.img"},
                       [{"cmd": f"{build}/tests/bench/trax_decode_write compressed1440.img "
                                "conv.raw", "prepare": "rm -f conv.raw",
                         "verify": "cmp conv.raw src1440.img"}])
            bench.pair("opening 20000 zero bytes (`traximg info`, refused)",
                       "opening a raw 1.44 MB image (`traximg info`)", "report",
                       {"cmd": f"{traximg} info zeros20000.img", "status": 255},
                       [{"cmd": f"{traximg} info src1440.img"}])

        for kb in (1440, 2880):
            bench.peak_memory(f"trax IMAGE A: ({kb} KB)", f"{trax} src{kb}.img A: </dev/null",
                              env=f"TRAX_DRIVE_A=blank{kb}.img")
            bench.peak_memory(f"trax A: IMAGE ({kb} KB)", f"{trax} A: out.img </dev/null",
                              prepare="rm -f out.img", env=f"TRAX_DRIVE_A=src{kb}.img")
        if bench.has_create():
            bench.peak_memory("traximg create IMAGE 1440", f"{traximg} create new.img 1440",
                              prepare="rm -f new.img")
        if have_traximg:
            bench.peak_memory("traximg convert IMAGE", f"{traximg} convert conv.img",
                              prepare="cp compressed1440.img conv.img")
            bench.peak_memory("traximg info (20000 zero bytes)",
                              f"{traximg} info zeros20000.img")
            bench.peak_memory("traximg info (raw 1.44 MB)", f"{traximg} info src1440.img")
        bench.peak_memory("dd (for scale)", "dd if=src1440.img of=/dev/null bs=9216")

        for kb in (1440, 2880):
            bs = 9216 if kb == 1440 else 18432
            bench.syscalls(f"trax IMAGE A: ({kb} KB)", f"{trax} src{kb}.img A: </dev/null",
                           env=f"TRAX_DRIVE_A=blank{kb}.img")
            bench.syscalls(f"dd write + dd read back ({kb} KB)",
                           f"sh -c 'dd if=src{kb}.img of=blank{kb}.img bs={bs} conv=notrunc "
                           f"status=none && dd if=blank{kb}.img of=/dev/null bs={bs} status=none'")
            bench.syscalls(f"trax A: IMAGE ({kb} KB)", f"{trax} A: out.img </dev/null",
                           prepare="rm -f out.img", env=f"TRAX_DRIVE_A=src{kb}.img")
            bench.syscalls(f"dd into a new file ({kb} KB)",
                           f"dd if=src{kb}.img of=out.img bs={bs} status=none",
                           prepare="rm -f out.img")
        if bench.has_create():
            bench.syscalls("traximg create IMAGE 1440", f"{traximg} create new.img 1440",
                           prepare="rm -f new.img")
            bench.syscalls("mkfs.fat -C IMAGE 1440", "mkfs.fat -C new.img 1440",
                           prepare="rm -f new.img")
        if have_traximg:
            bench.syscalls("traximg convert IMAGE", f"{traximg} convert conv.img",
                           prepare="cp compressed1440.img conv.img")
            bench.syscalls("trax_decode_write (decoding + one write)",
                           f"{build}/tests/bench/trax_decode_write compressed1440.img conv.raw",
                           prepare="rm -f conv.raw")
            bench.syscalls("traximg info (20000 zero bytes)", f"{traximg} info zeros20000.img")
            bench.syscalls("traximg info (raw 1.44 MB)", f"{traximg} info src1440.img")

        bench.decoder_figures()
        write_results(bench, machine(work), args.out, args.rounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"bench: wrote {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
