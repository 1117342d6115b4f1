#!/usr/bin/env bash
# Prepares what the guests boot, from Debian's packages, into a cache outside
# the work tree: the kernel that linux-image-amd64 points to now (unpacked,
# never installed), its ELF vmlinux for a fast PVH boot, the modules the
# guests load, and a floppy.ko rebuilt with raw controller commands enabled.
# Prints the folder of the prepared files. Safe to run concurrently: the
# second run waits on a lock.
set -euo pipefail
export LC_ALL=C

if [ -n "${TRAX_VM_CACHE:-}" ]; then
  cache_root=$TRAX_VM_CACHE
elif [ -n "${XDG_CACHE_HOME:-}" ]; then
  cache_root=$XDG_CACHE_HOME/trax-vm
elif [ -n "${HOME:-}" ]; then
  cache_root=$HOME/.cache/trax-vm
else
  cache_root=/var/cache/trax-vm
fi
mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9

log() { echo "prepare: $*" >&2; }

# The kernel package the metapackage points to, and its version.
image_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
  sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n1)
if [ -z "$image_pkg" ]; then
  log "linux-image-amd64 unknown to apt; run apt-get update"
  exit 1
fi
abi=${image_pkg#linux-image-}            # 6.1.0-59-amd64
abi_base=${abi%-amd64}                   # 6.1.0-59
version=$(apt-cache policy "$image_pkg" | sed -n 's/^ *Candidate: //p')
series=$(echo "$abi" | cut -d. -f1,2)    # 6.1
# The layout number changes whenever this script prepares something new.
layout=2
dir="$cache_root/$abi-$version-$layout"
if [ -f "$dir/ready" ]; then
  echo "$dir"
  exit 0
fi
log "preparing $image_pkg $version in $dir"
rm -rf "$dir"
mkdir -p "$dir/debs" "$dir/root"
cd "$dir/debs"

# Headers, kbuild and source come from the kernel's source package at the
# same version; the kbuild package is named after the series.
kbuild_pkg=linux-kbuild-$series
src_version=$(apt-cache policy "linux-headers-$abi" | sed -n 's/^ *Candidate: //p')
apt-get download -q "$image_pkg=$version" "linux-headers-$abi=$src_version" \
  "linux-headers-$abi_base-common=$src_version" "$kbuild_pkg=$src_version" \
  "linux-source-$series=$src_version" >&2

for deb in ./*.deb; do
  case "$deb" in
    *linux-source*) ;;
    *) dpkg-deb -x "$deb" "$dir/root" ;;
  esac
done

# The kernel as an ELF: the xz payload inside vmlinuz decompresses to it.
vmlinuz="$dir/root/boot/vmlinuz-$abi"
offset=$(grep -abo $'\xfd7zXZ\x00' "$vmlinuz" | head -n1 | cut -d: -f1)
tail -c +"$((offset + 1))" "$vmlinuz" | xz -dc 2>/dev/null >"$dir/vmlinux" || true
[ "$(head -c4 "$dir/vmlinux" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || {
  log "no ELF kernel inside $vmlinuz"
  exit 1
}

# The modules the guests load, flat, in the order they are inserted.
mods="$dir/root/lib/modules/$abi/kernel"
mkdir -p "$dir/modules"
for m in drivers/block/floppy \
  drivers/usb/common/usb-common drivers/usb/core/usbcore \
  drivers/usb/host/xhci-hcd drivers/usb/host/xhci-pci \
  drivers/scsi/scsi_common drivers/scsi/scsi_mod \
  lib/crc64 lib/crc64-rocksoft lib/crc-t10dif crypto/crct10dif_common \
  block/t10-pi drivers/scsi/sd_mod drivers/usb/storage/usb-storage \
  drivers/virtio/virtio drivers/virtio/virtio_ring drivers/virtio/virtio_pci_modern_dev \
  drivers/virtio/virtio_pci_legacy_dev drivers/virtio/virtio_pci drivers/block/virtio_blk; do
  f=$(ls "$mods/$m".ko* 2>/dev/null | head -n1 || true)
  if [ -z "$f" ]; then
    # Built into the kernel or moved: the guest skips what is missing.
    log "module $m not found (built in?)"
    continue
  fi
  case "$f" in
    *.xz) xz -dc "$f" >"$dir/modules/$(basename "${f%.xz}")" ;;
    *.zst) zstd -dcq "$f" >"$dir/modules/$(basename "${f%.zst}")" ;;
    *) cp "$f" "$dir/modules/" ;;
  esac
done

# floppy.ko again, with raw commands: the driver's one source file built
# against the unpacked headers.
headers="$dir/root/usr/src/linux-headers-$abi"
common="$dir/root/usr/src/linux-headers-$abi_base-common"
sed -i "0,/^include /s|^include .*|include $common/Makefile|" "$headers/Makefile"
# The headers' scripts point into the kbuild package by absolute paths.
for link in $(find "$headers" -maxdepth 2 -type l); do
  target=$(readlink "$link")
  case "$target" in
    /usr/*) ln -sfn "$dir/root$target" "$link" ;;
  esac
done
for link in $(find "$headers" "$common" -type l 2>/dev/null); do
  target=$(readlink "$link")
  case "$target" in
    /usr/*) ln -sfn "$dir/root$target" "$link" ;;
  esac
done
build="$dir/floppy-raw"
mkdir -p "$build"
dpkg-deb --fsys-tarfile ./linux-source-*.deb |
  tar -xO --wildcards '*/linux-source-*.tar.xz' |
  tar -xJO --wildcards '*/drivers/block/floppy.c' >"$build/floppy.c"
[ -s "$build/floppy.c" ] || { log "no floppy.c in the source package"; exit 1; }
printf 'obj-m := floppy.o\nccflags-y := -DCONFIG_BLK_DEV_FD_RAWCMD=1\n' >"$build/Kbuild"
make -s -C "$headers" M="$build" modules >"$build/make.log" 2>&1 || {
  cat "$build/make.log" >&2
  exit 1
}
strip --strip-debug -o "$dir/floppy-raw.ko" "$build/floppy.ko"

# Keep only what the guests need.
rm -rf "$dir/debs" "$dir/root" "$build"
touch "$dir/ready"
# Older kernels' files are of no more use.
find "$cache_root" -mindepth 1 -maxdepth 1 -type d ! -name "$(basename "$dir")" \
  -exec rm -rf {} +
log "ready"
echo "$dir"
