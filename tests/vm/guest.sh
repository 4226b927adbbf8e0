#!/bin/sh
# The guest's side of the virtual-machine test: brings up udev (kernel
# modules, /dev/serial/by-id), then runs the host's commands one by one from
# the control channel and answers each with its exit status, its time and
# its output. The host decides everything; this only runs and reports.
export PATH=/vmtest:/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8

# Under systemd as init, udevd runs already.
[ -d /run/systemd/system ] || /lib/systemd/systemd-udevd --daemon >/dev/null 2>&1
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle --timeout=60
port=/dev/virtio-ports/vmtest.ctl
for _ in $(seq 100); do [ -e "$port" ] && break; sleep 0.2; done
if ! exec 3<>"$port"; then
  echo "vmtest: no control channel" >/dev/console
  exit 1
fi
echo "READY $(cut -d' ' -f1 /proc/uptime)" >&3
# One line a command: ID SECONDS SHELL-COMMAND. Answer: DONE ID STATUS START
# END OUTPUT, with START and END in the guest's seconds since boot (the
# clock of the kernel's log; read without starting a process) and the
# output (standard output and error together) in base64.
# QUIT ends it, and the machine powers off.
while IFS=' ' read -r id limit cmd <&3; do
  [ "$id" = QUIT ] && break
  read -r start _ </proc/uptime
  out=$(timeout -k 2 "$limit" sh -c "$cmd" </dev/null 2>&1)
  status=$?
  read -r end _ </proc/uptime
  echo "DONE $id $status $start $end $(printf '%s' "$out" | base64 -w0)" >&3
done
