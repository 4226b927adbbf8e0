#!/usr/bin/env bash
# The serial link on real kernel drivers: boots a Debian 12 guest under QEMU
# and sends through its 16550A UART (8250 driver) and a USB serial adapter
# (ftdi_sio), checking the bytes, XOFF and unplugging; then through ser2net
# in the guest, reached over QEMU's user network; and, in a second boot with
# systemd as init, a schedule's timer firing at a change and at the end of
# an urgent message, also after a power-off during one (see vmtest.py).
#   tests/vm/run.sh ZELTACTL [WORK]
# Exits 77 (skipped) where this machine cannot run it: no QEMU, or no root
# to make the guest image. The image is kept in WORK/guest between runs.
# ZELTA_VM_ACCEL=tcg|kvm forces the accelerator (default: KVM once the guest
# has come up under it within ZELTA_VM_KVM_PROBE seconds, 60; else TCG).
set -euo pipefail
zeltactl=$(readlink -f "${1:?usage: run.sh ZELTACTL [WORK]}")
work=$(mkdir -p "${2:-$(dirname "$zeltactl")/vmtest}" && cd "${2:-$(dirname "$zeltactl")/vmtest}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "vmtest: SKIPPED: $*"; exit 77; }

qemu=$(command -v qemu-system-x86_64 || true)
[ -n "$qemu" ] || skip "qemu-system-x86_64 is not installed (./dev vmtest installs it)"
"$qemu" -machine help 2>/dev/null | grep -q '^pc ' || skip "$qemu cannot emulate a PC here"
qemu_img=$(command -v qemu-img || true)
[ -n "$qemu_img" ] || skip "qemu-img is not installed (./dev vmtest installs it)"
for tool in mke2fs /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "$tool is missing (./dev vmtest installs it)"
done
[ -x "$zeltactl" ] || { echo "vmtest: no zeltactl at $zeltactl" >&2; exit 1; }

start=$(date +%s)
if ! "$here/image.sh" "$work/guest" "$zeltactl" --check 2>/dev/null; then
  command -v debootstrap >/dev/null || skip "debootstrap is missing (./dev vmtest installs it)"
  [ "$(id -u)" -eq 0 ] || skip "making the guest image needs root (debootstrap); run ./dev vmtest as root"
  # debootstrap takes 10 to 30 minutes on two busy cores; a stuck mirror must not hold CI.
  timeout -k 10 3000 "$here/image.sh" "$work/guest" "$zeltactl"
fi
image_done=$(date +%s)
status=0
timeout -k 10 1800 /usr/bin/python3 "$here/vmtest.py" --qemu "$qemu" --qemu-img "$qemu_img" --image "$work/guest" \
  --zeltactl "$zeltactl" --work "$work/run" --limit 1500 || status=$?
end=$(date +%s)
echo "vmtest: image $((image_done - start)) s, virtual machine $((end - image_done)) s, total $((end - start)) s"
exit "$status"
