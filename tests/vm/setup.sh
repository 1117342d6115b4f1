#!/usr/bin/env bash
# Prepares the guests: the kernel and modules (prepare.sh, cached), the
# project's programs linked statically in a build folder of their own, and
# an initramfs of them with busybox.
set -euo pipefail
src="${TRAX_SOURCE_DIR:?}"
out="${TRAX_VM_DIR:?}"
mkdir -p "$out"

for tool in qemu-system-x86_64 busybox timeout; do
  command -v "$tool" >/dev/null || { echo "missing $tool (.ci/packages.d/vm)" >&2; exit 1; }
done
busybox_bin=$(command -v busybox)
if ldd "$busybox_bin" 2>/dev/null | grep -q libc; then
  echo "$busybox_bin is linked dynamically: install busybox-static" >&2
  exit 1
fi

cache=$(bash "$src/tests/vm/prepare.sh")
echo "$cache" >"$out/cache_dir"

static="$out/static-build"
cmake -S "$src" -B "$static" -DTRAX_STATIC=ON -DTRAX_TEST_VM=ON -DTRAX_WERROR="${TRAX_WERROR:-OFF}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/static-configure.log"
cmake --build "$static" -j "$(nproc)" --target trax traximg trax_counted vm_conformance format_track \
  >"$out/static-build.log" 2>&1 || { tail -n 40 "$out/static-build.log" >&2; exit 1; }

root="$out/root"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,modules}
cp "$busybox_bin" "$root/bin/busybox"
for program in trax traximg trax_counted format_track; do
  cp "$static/$program" "$root/bin/" 2>/dev/null || cp "$static/tests/vm/$program" "$root/bin/"
done
cp "$static/tests/vm/vm_conformance" "$root/bin/"
# Built as the normal build is (warnings as errors when it has them), without
# the debug information in the guest.
strip --strip-debug "$root"/bin/trax "$root"/bin/traximg "$root"/bin/trax_counted "$root"/bin/format_track "$root"/bin/vm_conformance
cp "$cache"/modules/*.ko "$root/modules/"
cp "$cache/floppy-raw.ko" "$root/modules/"
cp "$src/tests/vm/init" "$root/init"
cp "$src/tests/vm/usb_wait.sh" "$root/usb_wait.sh"
chmod +x "$root/init"
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) >"$out/initrd.cpio"
rm -rf "$root"
echo "guest ready: $out/initrd.cpio, kernel $cache/vmlinux"
