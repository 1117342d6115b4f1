#!/usr/bin/env python3
"""traximg damage checked against Sleuth Kit, which reads FAT on its own.

Fixtures are made with mtools on every kind of FAT geometry: one-sector
clusters (1.44 MB), two-sector clusters (720 KB, 360 KB, 2.88 MB), FAT
entries across a FAT sector boundary. Each holds nested folders, long names
with letters of code page 437, a fragmented file (written, a neighbour
deleted, written again), an empty file, files whose size ends inside a
cluster and a directory of more than one cluster; one disk is full.
"""
import json
import os
import subprocess
import sys

TRAXIMG = os.path.join(os.environ["TRAX_BIN"], "traximg")
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", LC_ALL="C.UTF-8")
failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + (what if len(what) < 600 else what[:600] + " ..."), file=sys.stderr)


def run(*args, check=True):
    done = subprocess.run(args, env=ENV, capture_output=True)
    if check and done.returncode != 0:
        raise RuntimeError(f"{args}: {done.returncode} {done.stderr.decode(errors='replace')}")
    return done


def mtools(image, *args):
    run(args[0], "-i", image, *args[1:])


def put(image, name, size, seed):
    data = bytes((seed * 131 + i * 7) % 251 for i in range(size))
    local = "payload.bin"
    with open(local, "wb") as f:
        f.write(data)
    mtools(image, "mcopy", local, "::/" + name)
    os.remove(local)


def make_fixture(image, size_kb, full=False):
    if os.path.exists(image):
        os.remove(image)
    mtools(image, "mformat", "-C", "-f", str(size_kb), "-v", "ORAKEL", "::")
    mtools(image, "mmd", "::/Ordner", "::/Ordner/Tiefer", "::/Ordner/Tiefer/Noch tiefer", "::/Viele")
    put(image, "DATEI.BIN", 3000, 1)
    put(image, "leer.txt", 0, 2)
    put(image, "Ordner/Grüße aus Köln.txt", 1300, 3)
    put(image, "Ordner/Tiefer/klein.txt", 700, 4)
    put(image, "Ordner/Tiefer/Noch tiefer/Ärger ÖL über Straße.dat", 2100, 5)
    # Fragmented: b's clusters freed between a and c, then d fills the hole
    # and goes on behind c.
    put(image, "a.bin", 5000, 6)
    put(image, "b.bin", 5000, 7)
    put(image, "c.bin", 5000, 8)
    mtools(image, "mdel", "::/b.bin")
    put(image, "d.bin", 12000, 9)
    # Enough long names for the folder to need more than one cluster.
    for n in range(40):
        put(image, f"Viele/Eine Datei mit langem Namen Nr {n:02}.txt", 10 + n, 10 + n)
    # 8.3 names only: a letter of code page 437, lower-case flags.
    put(image, "ÄRGER.TXT", 600, 50)
    put(image, "ölig.txt", 900, 51)
    put(image, "klein.TXT", 100, 52)
    if full:
        last = run("mdir", "-i", image, "::").stdout.decode(errors="replace").strip().splitlines()[-1]
        put(image, "voll.bin", int("".join(c for c in last.split("bytes free")[0] if c.isdigit())), 99)


# Sleuth Kit spells 8.3 names with letters of code page 437 its own way;
# these are the names Linux shows for them (the case flags honoured).
SLEUTHKIT_SPELLING = {"^RGER.TXT": "ÄRGER.TXT", "^lig.txt": "ölig.txt"}


def sleuthkit_owners(image):
    """Every sector Sleuth Kit gives to an allocated file or directory:
    sector -> (path, index in the file's sectors), and each file's size."""
    owners, sizes, dirs = {}, {}, set()
    for line in run("fls", "-r", "-p", image).stdout.decode().splitlines():
        kind, rest = line.split(" ", 1)
        if rest.startswith("* "):
            continue  # deleted
        inode, name = rest.split(":\t", 1)
        if kind.startswith("v") or kind.startswith("V") or "(Volume Label Entry)" in name:
            continue
        path = "/" + SLEUTHKIT_SPELLING.get(name, name)
        stat = run("istat", image, inode.strip()).stdout.decode(errors="replace")
        size = int(stat.split("Size: ")[1].split()[0])
        sectors = [int(s) for s in stat.split("Sectors:")[1].split()]
        if kind.startswith("d"):
            dirs.add(path)
        sizes[path] = size
        for i, s in enumerate(sectors):
            owners[s] = (path, i)
    return owners, sizes, dirs


def write_map(image, unread, total):
    lines = ["# made by hand", "0 +"]
    pos = 0
    for s in sorted(set(unread)):
        if s > pos:
            lines.append(f"0x{pos * 512:x} 0x{(s - pos) * 512:x} +")
        lines.append(f"0x{s * 512:x} 0x200 -")
        pos = s + 1
    if total > pos:
        lines.append(f"0x{pos * 512:x} 0x{(total - pos) * 512:x} +")
    with open(image + ".map", "w") as f:
        f.write("\n".join(lines) + "\n")


def damage(image, *options, expect=100):
    done = run(TRAXIMG, "damage", "--json", *options, image, check=False)
    if done.returncode != expect:
        fail(f"{image} {options}: exit status {done.returncode}, expected {expect}: "
             f"{done.stderr.decode(errors='replace')}")
    return json.loads(done.stdout)


def expected_ranges(path, sectors, owners, sizes, cluster_sectors):
    """The lost ranges of `path` when `sectors` of it are unread."""
    size = sizes[path]
    ranges = []
    for s in sorted(sectors, key=lambda s: owners[s][1]):
        offset = owners[s][1] * 512
        if offset >= size:
            continue
        length = min(512, size - offset)
        if ranges and ranges[-1][0] + ranges[-1][1] == offset:
            ranges[-1][1] += length
        else:
            ranges.append([offset, length])
    return ranges


def layout(image):
    boot = open(image, "rb").read(512)
    per_cluster = boot[13]
    reserved = int.from_bytes(boot[14:16], "little")
    fats = boot[16]
    root = int.from_bytes(boot[17:19], "little")
    total = int.from_bytes(boot[19:21], "little")
    per_fat = int.from_bytes(boot[22:24], "little")
    root_start = reserved + fats * per_fat
    data = root_start + (root * 32 + 511) // 512
    return dict(per_cluster=per_cluster, per_fat=per_fat, root_start=root_start, data=data,
                total=total)


def check_every_data_sector(image, name):
    """All sectors of files (not of directories) unread at once: the
    structures stay readable, so every owner can be compared."""
    owners, sizes, dirs = sleuthkit_owners(image)
    geo = layout(image)
    data = range(geo["data"], geo["total"])
    unread = [s for s in data if not (s in owners and owners[s][0] in dirs)]
    write_map(image, unread, geo["total"])
    report = damage(image)
    by_sector = {u["sector"]: u for u in report["unread"]}
    if [u["sector"] for u in report["unread"]] != sorted(unread):
        fail(f"{name}: the unread sectors are not those of the map, in order")
    for s in unread:
        u = by_sector.get(s)
        if u is None:
            continue
        cluster = (s - geo["data"]) // geo["per_cluster"] + 2
        if u["area"] != "data" or u["cluster"] != cluster:
            fail(f"{name}: sector {s}: area {u['area']} cluster {u['cluster']}, expected data {cluster}")
        if s in owners:
            path, index = owners[s]
            slack = index * 512 >= sizes[path]
            if u["kind"] != "file" or u["owner"] != path or u["slack"] != slack:
                fail(f"{name}: sector {s}: {u['kind']} {u['owner']} slack {u['slack']}, "
                     f"Sleuth Kit: {path} (slack {slack})")
        else:
            # Sleuth Kit's file of a slack sector is nobody; ours has its owner.
            if u["kind"] == "file" and u["slack"]:
                tsk = run("ifind", "-d", str(s), image).stdout.decode().strip()
                if tsk != "Inode not found":
                    fail(f"{name}: slack sector {s}: Sleuth Kit says {tsk}")
                continue
            if u["kind"] != "free":
                fail(f"{name}: sector {s}: {u['kind']} {u['owner']}, Sleuth Kit: no allocated file")
    files = {f["path"]: f for f in report["files"]}
    for path, size in sizes.items():
        if path in dirs:
            continue
        f = files.get(path)
        if size == 0:
            if f is not None:
                fail(f"{name}: the empty file {path} is listed as damaged")
            continue
        if f is None or f["lost_bytes"] != size or f["ranges"] != [[0, size]] or not f["chain_known"]:
            fail(f"{name}: {path} of {size} bytes: {f}")
    if report["directories"] or not report["fat"]["usable"] or report["fat"]["unread"]:
        fail(f"{name}: structures reported damaged: {report['directories']} {report['fat']}")
    return owners, sizes, dirs, geo


def check_system_and_directory_sectors(image, name, owners, sizes, dirs, geo):
    """The boot sector, the FATs and the root directory all unread at once
    (the layout then from the disk's size), and each directory's own
    sectors: placed as Sleuth Kit places them."""
    virtual = {}
    for line in run("fls", "-p", image).stdout.decode().splitlines():
        if line.startswith("v/v "):
            inode, what = line[4:].split(":\t", 1)
            virtual[inode] = what
    write_map(image, list(range(geo["data"])), geo["total"])
    report = damage(image)
    want_area = {"$MBR": "boot", "$FAT1": "fat", "$FAT2": "fat"}
    for u in report["unread"]:
        tsk = run("ifind", "-d", str(u["sector"]), image).stdout.decode().strip()
        what = virtual.get(tsk, "root" if tsk == "2" else tsk)
        area = want_area.get(what, what)
        copy = {"$FAT1": 1, "$FAT2": 2}.get(what)
        if u["area"] != area or u["fat_copy"] != copy or (area == "root") != (u["owner"] == "/"):
            fail(f"{name}: sector {u['sector']}: {u['area']} copy {u['fat_copy']} {u['owner']}, "
                 f"Sleuth Kit: {what}")
    if report["layout"]["source"] != "standard_format":
        fail(f"{name}: the boot sector unread, the layout from {report['layout']}")
    for d in sorted(dirs):
        mine = sorted(s for s, (p, _) in owners.items() if p == d)
        write_map(image, mine, geo["total"])
        report = damage(image)
        got = [(u["sector"], u["kind"], u["owner"]) for u in report["unread"]]
        if got != [(s, "directory", d) for s in mine]:
            fail(f"{name}: the sectors of {d}: {got[:4]}")
        entry = [x for x in report["directories"] if x["path"] == d]
        if entry != [{"path": d, "unread_sectors": len(mine), "entries_unknown": True}]:
            fail(f"{name}: {d} listed as {entry}")


def check_scattered_sectors(image, name, owners, sizes, dirs, geo):
    """Every third sector of each file: exact ranges, adjacent ones joined."""
    unread = [s for s, (path, index) in owners.items() if path not in dirs and index % 3 != 1]
    write_map(image, unread, geo["total"])
    report = damage(image)
    files = {f["path"]: f for f in report["files"]}
    for path in sizes:
        if path in dirs:
            continue
        mine = [s for s in unread if owners[s][0] == path]
        want = expected_ranges(path, mine, owners, sizes, geo["per_cluster"])
        lost = sum(length for _, length in want)
        got = files.get(path)
        if not want:
            if got is not None:
                fail(f"{name}: {path} listed though it lost nothing: {got}")
            continue
        if got is None or got["ranges"] != want or got["lost_bytes"] != lost:
            fail(f"{name}: {path}: {got}, expected ranges {want}")
    summary = sum(f["lost_bytes"] for f in report["files"])
    if report.get("lost_bytes") != summary:
        fail(f"{name}: lost_bytes {report.get('lost_bytes')} is not the files' sum {summary}")


def by_sector(report):
    return {u["sector"]: u for u in report["unread"]}


def expect_owner(name, report, sector, kind, owner=None):
    u = by_sector(report).get(sector)
    if u is None or u["kind"] != kind or u["owner"] != owner:
        fail(f"{name}: sector {sector}: {u}, expected {kind} {owner}")


def check_structures():
    """A bad sector in each area of a 1.44 MB disk whose large file runs
    through the FAT entries that straddle FAT sectors 0/1 and 1/2."""
    image = "structures.img"
    make_fixture(image, 1440)
    put(image, "GROSS.BIN", 400000, 77)
    owners, sizes, dirs = sleuthkit_owners(image)
    geo = layout(image)
    total = geo["total"]

    def sector_of(cluster):
        return geo["data"] + (cluster - 2) * geo["per_cluster"]

    big = sorted((i, s) for s, (p, i) in owners.items() if p == "/GROSS.BIN")
    chain = [(s - geo["data"]) // geo["per_cluster"] + 2 for _, s in big]
    for c in (341, 682):  # bytes 511/512 and 1023/1024 of the FAT
        if c not in chain[:-1]:
            fail(f"structures: the fixture's GROSS.BIN does not run through cluster {c}")
            return
    first = big[0][1]

    # FAT sector 1 unread in both copies: entries 341 (half in sector 0) to
    # 682 (half in sector 2) are not known, so the chain is known up to 341.
    at_341 = sector_of(341)
    after = sector_of(chain[chain.index(341) + 1])
    beyond = sector_of(chain[chain.index(682) + 2])  # entry known, not reached
    write_map(image, [2, 2 + geo["per_fat"], first, at_341, after, beyond], total)
    report = damage(image)
    expect_owner("FAT 1/1", report, at_341, "file", "/GROSS.BIN")  # reached, own entry unknown
    expect_owner("FAT 1/1", report, after, "unknown")
    expect_owner("FAT 1/1", report, beyond, "lost")
    files = {f["path"]: f for f in report["files"]}
    index_341 = chain.index(341)
    want = {"path": "/GROSS.BIN", "size": 400000, "lost_bytes": 1024,
            "ranges": [[0, 512], [index_341 * 512, 512]], "chain_known": False}
    got = files.get("/GROSS.BIN", {})
    if {key: got.get(key) for key in want} != want:
        fail(f"FAT 1/1: {files.get('/GROSS.BIN')}, expected {want}")
    if report["fat"] != {"copies": 2, "unread": [{"copy": 1, "sector": 1}, {"copy": 2, "sector": 1}],
                         "usable": False}:
        fail(f"FAT 1/1: {report['fat']}")
    if len(report["files"]) != 1:
        fail(f"FAT 1/1: files whose chains lie before cluster 341 are listed: {report['files']}")

    # FAT sector 2 unread in both copies: entry 682 has its high half
    # there, so the chain ends being known at 682, not after it.
    at_682 = sector_of(682)
    after = sector_of(chain[chain.index(682) + 1])
    write_map(image, [3, 3 + geo["per_fat"], at_682, after], total)
    report = damage(image)
    expect_owner("FAT 2/2", report, at_682, "file", "/GROSS.BIN")
    expect_owner("FAT 2/2", report, after, "unknown")
    f = {f["path"]: f for f in report["files"]}.get("/GROSS.BIN")
    if f is None or f["chain_known"] or f["ranges"] != [[chain.index(682) * 512, 512]]:
        fail(f"FAT 2/2: {f}")

    # One copy unread: read from the other, nothing unknown.
    write_map(image, [2, 3, 4, 5, after], total)
    report = damage(image)
    expect_owner("FAT copy 1", report, after, "file", "/GROSS.BIN")
    if not report["fat"]["usable"] or any(not f["chain_known"] for f in report["files"]):
        fail(f"FAT copy 1: {report['fat']} {report['files']}")

    # The root directory's first sector: its entries unknown, their
    # clusters lost; the second sector's entries still known.
    first_of = {p: min((i, s) for s, (q, i) in owners.items() if q == p)[1]
                for p in sizes if any(q == p for q, _ in owners.values())}
    root = geo["root_start"]
    write_map(image, [root, first_of["/DATEI.BIN"], first_of["/Ordner/Grüße aus Köln.txt"]], total)
    report = damage(image)
    expect_owner("root", report, root, "directory", "/")
    expect_owner("root", report, first_of["/DATEI.BIN"], "lost")
    expect_owner("root", report, first_of["/Ordner/Grüße aus Köln.txt"], "lost")
    if report["directories"] != [{"path": "/", "unread_sectors": 1, "entries_unknown": True}]:
        fail(f"root: {report['directories']}")
    if report["files"]:
        fail(f"root: files of unknown entries listed: {report['files']}")

    # A sector of a subdirectory of several clusters: the entries there are
    # unknown, those of its other sectors not.
    viele = sorted((i, s) for s, (p, i) in owners.items() if p == "/Viele")
    lost_file = "/Viele/Eine Datei mit langem Namen Nr 00.txt"
    kept_file = "/Viele/Eine Datei mit langem Namen Nr 39.txt"
    write_map(image, [viele[0][1], first_of[lost_file], first_of[kept_file]], total)
    report = damage(image)
    expect_owner("subdirectory", report, viele[0][1], "directory", "/Viele")
    expect_owner("subdirectory", report, first_of[lost_file], "lost")
    expect_owner("subdirectory", report, first_of[kept_file], "file", kept_file)
    if report["directories"] != [{"path": "/Viele", "unread_sectors": 1, "entries_unknown": True}]:
        fail(f"subdirectory: {report['directories']}")

    # The boot sector: the layout from the map's size, every other owner as
    # with the boot sector read.
    sample = [first_of[p] for p in sorted(first_of)][:20] + [at_682, total - 1]
    write_map(image, sample, total)
    with_boot = damage(image)
    write_map(image, [0] + sample, total)
    without = damage(image)
    if without["boot_sector_readable"] or without["layout"]["source"] != "standard_format":
        fail(f"boot sector: {without['boot_sector_readable']} {without['layout']}")
    if without["unread"][0]["area"] != "boot" or without["unread"][1:] != with_boot["unread"]:
        fail("boot sector: the owners differ from those with the boot sector read")
    if without["files"] != with_boot["files"]:
        fail("boot sector: the files differ from those with the boot sector read")

    # Without a map, the markers: a rescue of the practice disk.
    bad = [5, root + 1, first_of["/DATEI.BIN"], at_682]
    env = dict(ENV, TRAX_DRIVE_A=os.path.abspath(image), TRAX_DRIVE_A_BAD=",".join(map(str, bad)))
    rescued = subprocess.run([TRAXIMG, "rescue", "A:", "rescued.img"], env=env, capture_output=True)
    if rescued.returncode != 100:
        fail(f"rescue of the practice disk: status {rescued.returncode}")
    by_map = damage("rescued.img")
    os.rename("rescued.img.map", "kept.map")
    by_markers = damage("rescued.img")
    if by_map["source"] != "map" or by_markers["source"] != "markers" or by_markers["map"] is not None:
        fail(f"sources: {by_map['source']} {by_markers['source']} {by_markers['map']}")
    if [u["sector"] for u in by_map["unread"]] != sorted(bad):
        fail(f"rescue: unread {[u['sector'] for u in by_map['unread']]}, expected {sorted(bad)}")
    for key in ("unread", "files", "directories", "fat", "sectors"):
        if by_map[key] != by_markers[key]:
            fail(f"markers and map differ in {key}: {by_markers[key]} / {by_map[key]}")
    text = run(TRAXIMG, "damage", "--map", "kept.map", "rescued.img", check=False)
    lines = text.stdout.decode().splitlines()
    row = [l for l in lines if l.startswith(f"{first_of['/DATEI.BIN']:>7} ")]
    if text.returncode != 100 or not row or not row[0].endswith("Datei /DATEI.BIN"):
        fail(f"text form: status {text.returncode}, row {row}")
    if "4 Sektoren unlesbar, 2 Dateien betroffen, 1024 Bytes verloren." not in lines:
        fail(f"text form: no summary: {lines}")


def write_imd(raw, imd, kinds):
    """The raw 1.44 MB disk `raw` as an IMD file, each sector a normal
    record but those in `kinds` (sector -> record kind)."""
    data = open(raw, "rb").read()
    out = bytearray(b"IMD 1.18: 26/12/2026 05:00:00\r\nOrakel\x1a")
    for side in range(160):
        out += bytes([3, side // 2, side % 2, 18, 2]) + bytes(range(1, 19))
        for n in range(18):
            s = side * 18 + n
            kind = kinds.get(s, 1)
            out.append(kind)
            if kind != 0:
                out += data[s * 512:(s + 1) * 512]
    with open(imd, "wb") as f:
        f.write(out)


def check_imd():
    """An IMD's unavailable records are unread (their markers), its records
    of data errors are reported with their owners and their bytes used."""
    image = "imd-source.img"
    make_fixture(image, 1440)
    owners, sizes, dirs = sleuthkit_owners(image)
    geo = layout(image)
    first_of = {p: min((i, s) for s, (q, i) in owners.items() if q == p)[1]
                for p in sizes if any(q == p for q, _ in owners.values())}
    unavailable = first_of["/DATEI.BIN"]
    doubtful = first_of["/Ordner/Grüße aus Köln.txt"]
    root = geo["root_start"]
    write_imd(image, "disk.imd", {unavailable: 0, doubtful: 5, root: 7})
    report = damage("disk.imd")
    if report["source"] != "markers" or report["sectors"] != {"total": 2880, "unread": 1,
                                                               "data_errors": 2}:
        fail(f"IMD: {report['source']} {report['sectors']}")
    got = {u["sector"]: (u["kind"], u["owner"], u["data_error"]) for u in report["unread"]}
    want = {unavailable: ("file", "/DATEI.BIN", False), root: ("directory", "/", True),
            doubtful: ("file", "/Ordner/Grüße aus Köln.txt", True)}
    if got != want:
        fail(f"IMD: sectors {got}, expected {want}")
    # The root sector with a data error was still read: nothing unknown.
    if report["directories"]:
        fail(f"IMD: directories {report['directories']}")
    files = {f["path"]: f for f in report["files"]}
    gruesse = files.get("/Ordner/Grüße aus Köln.txt", {})
    if gruesse.get("lost_bytes") != 0 or gruesse.get("doubtful_ranges") != [[0, 512]]:
        fail(f"IMD: the file with a data error: {gruesse}")
    if files.get("/DATEI.BIN", {}).get("ranges") != [[0, 512]]:
        fail(f"IMD: the file with an unavailable sector: {files.get('/DATEI.BIN')}")


def main():
    fixtures = [("1440", 1440, False), ("720", 720, False), ("360", 360, False),
                ("2880", 2880, False), ("1440-voll", 1440, True)]
    for name, size_kb, full in fixtures:
        image = f"fixture-{name}.img"
        make_fixture(image, size_kb, full)
        owners, sizes, dirs, geo = check_every_data_sector(image, name)
        check_scattered_sectors(image, name, owners, sizes, dirs, geo)
        check_system_and_directory_sectors(image, name, owners, sizes, dirs, geo)
        if full:
            report = damage(image, "--map", image + ".map")
            if any(u["kind"] == "free" and not u["slack"] for u in report["unread"]):
                fail(f"{name}: a full disk has free clusters")
    check_structures()
    check_imd()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
