#!/usr/bin/env bash
# Builds the guest of the virtual-machine test: a minimal Debian 12 with its
# own kernel, udev, the shared libraries zeltactl needs, a device server
# (ser2net) and systemd for a second boot, as an ext4 image
# made without mounting anything. Kept in OUT and made again only when this
# script, the package list or the mirror changes.
#   tests/vm/image.sh OUT ZELTACTL [--check]
# With --check it only tells whether the kept image is up to date.
set -euo pipefail
out=${1:?usage: image.sh OUT ZELTACTL [--check]}
zeltactl=${2:?usage: image.sh OUT ZELTACTL [--check]}

# The package mirror is the one this machine's apt already uses: no address
# of the script's own is tried behind the user's back.
mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
if [ -z "$mirror" ]; then
  echo "guest image: no Debian mirror in this machine's apt sources (/etc/apt/sources.list.d/debian.sources" \
       "or /etc/apt/sources.list): configure one for apt, then run the test again" >&2
  exit 1
fi

# The packages that hold zeltactl's libraries, as the host has them.
# Asked by both names: with a merged /usr, dpkg knows a library by either.
libs=$(ldd "$zeltactl" | awk '/=> \//{print $3}')
libpkgs=$( { echo "$libs"; echo "$libs" | xargs -r readlink -f; } | sort -u \
          | { xargs -r dpkg -S 2>/dev/null || true; } | cut -d: -f1 | sort -u | tr '\n' ',')
# ser2net and iproute2: the device server reached over QEMU's user network;
# systemd, systemd-sysv and dbus: a boot with systemd as init, for timers.
packages="linux-image-amd64,udev,kmod,ser2net,iproute2,systemd,systemd-sysv,dbus,${libpkgs%,}"

key=$( { cat "$0"; echo "$packages"; echo "$mirror"; } | sha256sum | cut -c1-16)
if [ -f "$out/key" ] && [ "$(cat "$out/key")" = "$key" ] && [ -f "$out/guest.ext4" ]; then
  [ "${3:-}" = --check ] || echo "guest image: kept from an earlier run ($out)"
  exit 0
fi
[ "${3:-}" != --check ] || exit 1

start=$(date +%s)
mkdir -p "$out"
rm -f "$out/key" "$out/guest.ext4" "$out/vmlinuz" "$out/initrd.img"
root="$out/root"
rm -rf "$root"
echo "guest image: debootstrap bookworm from $mirror (a few minutes)"
echo "guest image: packages $packages"
if ! debootstrap --variant=minbase --include="$packages" bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1; then
  tail -20 "$out/debootstrap.log"
  echo "guest image: debootstrap failed (log: $out/debootstrap.log)" >&2
  exit 1
fi

cp "$root"/boot/vmlinuz-* "$out/vmlinuz"
cp "$root"/boot/initrd.img-* "$out/initrd.img"
# Nothing of the guest's own start-up runs: this init sets up what the test
# needs and hands over to the script on the second disk.
cat >"$root/sbin/vmtest-init" <<'INIT'
#!/bin/sh
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /run /tmp /vmtest
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
if mount -o ro /dev/vdb /vmtest && [ -x /vmtest/guest.sh ]; then
  /vmtest/guest.sh
else
  echo "vmtest: no test disk" >/dev/console
fi
echo o >/proc/sysrq-trigger
sleep 5
INIT
chmod 755 "$root/sbin/vmtest-init"

# The boot with systemd as init (init=/lib/systemd/systemd) runs the same
# control loop once the system is up, and powers off when it ends.
mkdir -p "$root/vmtest" "$root/etc/systemd/system/multi-user.target.wants"
cat >"$root/etc/systemd/system/vmtest.service" <<'UNIT'
[Unit]
Description=Control channel of the virtual-machine test
After=basic.target

[Service]
Type=simple
ExecStart=/bin/sh -c 'mount -o ro /dev/vdb /vmtest && exec /vmtest/guest.sh'
ExecStopPost=/bin/sh -c 'echo o >/proc/sysrq-trigger'
StandardOutput=journal+console

[Install]
WantedBy=multi-user.target
UNIT
ln -sf ../vmtest.service "$root/etc/systemd/system/multi-user.target.wants/vmtest.service"
# Nothing else of the system's own may touch the serial ports or fire a
# timer while the test sets the clock; no first-boot questions on the console.
for unit in ser2net.service apt-daily.timer apt-daily-upgrade.timer; do
  rm -f "$root"/etc/systemd/system/*.wants/"$unit"
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$root/etc/machine-id"
echo >>"$root/etc/machine-id"
rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*

size_mb=$(( $(du -sm "$root" | cut -f1) * 5 / 4 + 64 ))
mke2fs -q -t ext4 -L vmroot -d "$root" "$out/guest.ext4" "${size_mb}M"
rm -rf "$root"
echo "$key" >"$out/key"
echo "guest image: made in $(( $(date +%s) - start )) s, ${size_mb} MB"
