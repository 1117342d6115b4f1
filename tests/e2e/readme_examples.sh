#!/usr/bin/env bash
# The README's examples are the programs' real output: every example block
# with "$ " commands is marked <!-- example: NAME --> and run here in a
# folder of its own, after the setup its name stands for below (the disk a
# reader would have). A command's lines must match what it prints (standard
# output and error), "..." standing for any lines and /home/me for the
# folder; a command shown without lines is run but not compared. A block
# with commands and no mark fails: no example goes unchecked.
source "$(dirname "$0")/copy_lib.bash"
readme=${TRAX_SOURCE_DIR:?}/README.md
command -v mcopy >/dev/null || { echo "missing mtools (.ci/packages.d/create)" >&2; exit 1; }
command -v ddrescuelog >/dev/null || { echo "missing ddrescuelog (.ci/packages.d/rescue)" >&2; exit 1; }
command -v jq >/dev/null || { echo "missing jq" >&2; exit 1; }

# What the reader has before the block's first command. A disk of random
# data, so every sector differs; a rescue that meets the bad sectors the
# example tells of the first time, and a disk that reads the time after.
setup_for() {  # NAME
  case $1 in
    info)
      cat <<'EOF'
traximg create disk.img 1440 >/dev/null
printf 'hi\n' >host.txt
mcopy -i disk.img host.txt ::HOST.TXT
EOF
      ;;
    rescue | imd)
      local bad=365
      [[ $1 == imd ]] && bad=100,2000-2001
      cat <<EOF
traximg create disk.img 1440 >/dev/null
head -c \$((2847 * 512)) /dev/urandom | dd of=disk.img bs=512 seek=33 conv=notrunc status=none
export TRAX_DRIVE_A=\$PWD/disk.img
traximg() {
  if [[ \$1 == rescue && ! -e old.img ]]; then TRAX_DRIVE_A_BAD=$bad command traximg "\$@"
  else command traximg "\$@"; fi
}
EOF
      ;;
    damage)
      cat <<'EOF'
head -c 20000 /dev/urandom >bericht.txt
head -c 3000 /dev/urandom >"Brief an Oma.txt"
EOF
      ;;
    practise | create) ;;
    *)
      echo "echo 'no setup for the example $1' >&2; exit 1"
      ;;
  esac
}

# Blocks that cannot run unattended, each with the reason, said when the
# test runs.
declare -A not_run=(
  [ingest]="interactive: the disk in the drive changes between two ENTERs"
)

# The blocks: NAME, then per command its line and the lines shown after it.
python3 - "$readme" >blocks.json <<'PY' || fail "README: an example block without its mark"
import json, re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
blocks, name, i = [], None, 0
while i < len(lines):
    mark = re.fullmatch(r"<!-- example: (\S+) -->", lines[i].strip())
    if mark:
        name = mark.group(1)
        i += 1
        continue
    if lines[i].startswith("    ") and (i == 0 or lines[i - 1].strip() == ""):
        block = []
        while i < len(lines) and (lines[i].startswith("    ") or lines[i] == "" and
                                  i + 1 < len(lines) and lines[i + 1].startswith("    ")):
            block.append(lines[i][4:])
            i += 1
        if any(l.startswith("$ ") for l in block):
            if name is None:
                print("unmarked example:", block[0], file=sys.stderr)
                sys.exit(1)
            commands = []
            for l in block:
                if l.startswith("$ "):
                    commands.append({"command": l[2:], "shown": []})
                elif commands:
                    commands[-1]["shown"].append(l)
            blocks.append({"name": name, "commands": commands})
        name = None
        continue
    if lines[i].strip():
        name = None if not lines[i].startswith("<!--") else name
    i += 1
json.dump(blocks, sys.stdout)
PY

count=$(jq length blocks.json)
((count >= 5)) || fail "only $count example blocks found in the README"
for ((b = 0; b < count; b++)); do
  name=$(jq -r ".[$b].name" blocks.json)
  if [[ -n ${not_run[$name]:-} ]]; then
    echo "example $name: not run (${not_run[$name]})"
    continue
  fi
  folder=$scratch/$name
  mkdir "$folder"
  {
    echo "set -u"
    echo "cd '$folder'"
    setup_for "$name"
    commands=$(jq ".[$b].commands | length" blocks.json)
    for ((c = 0; c < commands; c++)); do
      printf '{ %s\n} >%q 2>&1\n' "$(jq -r ".[$b].commands[$c].command" blocks.json)" "$scratch/$name.$c"
    done
    echo "exit 0"  # a command's own status is the example's business
  } >"$scratch/$name.sh"
  # The examples run with the programs under test, in a clean environment.
  env -i PATH="$TRAX_BIN:$PATH" LC_ALL=C.UTF-8 HOME="$folder" bash "$scratch/$name.sh" ||
    fail "example $name: its commands did not run through"
  python3 - "$scratch/blocks.json" "$b" "$scratch" "$folder" <<'PY' || fail "example $name: output differs"
import functools, json, sys
blocks, b, scratch, folder = json.load(open(sys.argv[1])), int(sys.argv[2]), sys.argv[3], sys.argv[4]
block, ok = blocks[b], True
for c, command in enumerate(block["commands"]):
    shown = command["shown"]
    while shown and shown[-1] == "":
        shown = shown[:-1]  # the blank line before the prose
    if not shown:
        continue
    printed = open(f"{scratch}/{block['name']}.{c}", encoding="utf-8").read()
    printed = printed.replace(folder + "/", "/home/me/").replace(folder, "/home/me")
    printed = printed.rstrip("\n").split("\n")

    @functools.cache
    def matches(i, j):  # shown[i:] against printed[j:]; "..." is any lines
        if i == len(shown):
            return j == len(printed)
        if shown[i] == "...":
            return any(matches(i + 1, k) for k in range(j, len(printed) + 1))
        return j < len(printed) and shown[i] == printed[j] and matches(i + 1, j + 1)

    if not matches(0, 0):
        ok = False
        print(f"$ {command['command']}\n--- shown\n" + "\n".join(shown) + "\n--- printed\n" +
              "\n".join(printed)[:4000], file=sys.stderr)
sys.exit(0 if ok else 1)
PY
done

finish
