#!/usr/bin/env bash
# Boots one guest for the case file given (cases/NAME.sh) and checks what it
# reported. A case file sets MODULES (floppy, floppy-raw, usb, virtio,
# comma-separated), defines setup (disk files and QEMU drives), guest (the
# script the guest runs, on stdout) and check (the host's checks of the
# serial log and the disk files), using the helpers of lib.bash.
set -euo pipefail
case_file=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.bash
source "$here/lib.bash"
# shellcheck disable=SC1090
source "$case_file"

setup
boot_guest
check
finish
