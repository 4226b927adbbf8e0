#!/usr/bin/python3
"""The host's side of the virtual-machine test.

Boots the guest under QEMU with a 16550A UART (ttyS1) and a USB serial
adapter (usb-serial, FTDI model, ttyUSB0) whose far ends are sockets here,
reads and timestamps every byte that arrives on them, sends XOFF/XON, plugs
the adapter out and in through QMP, and runs zeltactl in the guest over a
virtio-serial control channel. Prints a figure for every check; exits 0
when all pass, 1 otherwise. Every wait is bounded, and the whole run is cut
off after --limit seconds.
"""
import argparse
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

XON, XOFF = b"\x11", b"\x13"
USB_SERIAL = "ZELTA24"
BY_ID = "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_%s-if00-port0" % USB_SERIAL
T0 = time.monotonic()


def log(msg):
    print("[%6.1f s] %s" % (time.monotonic() - T0, msg), flush=True)


def connect(path, limit=20.0):
    end = time.monotonic() + limit
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > end:
                raise
            time.sleep(0.05)


class Line:
    """The far end of one serial port: every byte with its arrival time."""

    def __init__(self, name, path):
        self.name = name
        self.sock = connect(path)
        self.lock = threading.Lock()
        self.chunks = []  # (monotonic time, bytes)
        self.first_byte = threading.Event()
        self.on_first = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                return
            if not data:
                return
            now = time.monotonic()
            with self.lock:
                self.chunks.append((now, data))
                first = not self.first_byte.is_set()
                self.first_byte.set()
                hook = self.on_first if first else None
            if hook:
                hook()

    def reset(self, on_first=None):
        with self.lock:
            self.chunks = []
            self.first_byte.clear()
            self.on_first = on_first

    def received(self):
        with self.lock:
            return b"".join(c for _, c in self.chunks)

    def count(self):
        with self.lock:
            return sum(len(c) for _, c in self.chunks)

    def bytes_after(self, moment):
        with self.lock:
            return sum(len(c) for t, c in self.chunks if t > moment)

    def longest_gap(self):
        with self.lock:
            times = [t for t, _ in self.chunks]
        return max((b - a for a, b in zip(times, times[1:])), default=0.0)

    def settle(self, quiet=0.3, limit=3.0):
        """Waits until nothing more arrives (bytes still in QEMU's queues)."""
        end = time.monotonic() + limit
        last = self.count()
        while time.monotonic() < end:
            time.sleep(quiet)
            now = self.count()
            if now == last:
                return
            last = now

    def send(self, data):
        self.sock.sendall(data)


class Qmp:
    def __init__(self, path):
        self.sock = connect(path)
        self.file = self.sock.makefile("rwb", buffering=0)
        self.lock = threading.Lock()
        self._line()  # greeting
        self.execute("qmp_capabilities")

    def _line(self):
        while True:
            line = self.file.readline()
            if not line:
                raise RuntimeError("QMP closed")
            msg = json.loads(line)
            if "event" not in msg:
                return msg

    def execute(self, command, **arguments):
        with self.lock:
            self.file.write(json.dumps({"execute": command, "arguments": arguments}).encode() + b"\n")
            reply = self._line()
        if "error" in reply:
            raise RuntimeError("%s: %s" % (command, reply["error"].get("desc")))
        return reply.get("return")


class Reply:
    """A command's exit status, its seconds, its output, and when it ended
    in the guest's seconds since boot."""

    def __init__(self, status, secs, out, ended):
        self.status, self.secs, self.out, self.ended = status, secs, out, ended

    def text(self):
        return self.out.decode("utf-8", "replace").strip()

    def __iter__(self):
        return iter((self.status, self.secs, self.out, self.ended))


class Guest:
    """Runs shell commands in the guest over the control channel."""

    def __init__(self, path):
        self.sock = connect(path)
        self.sock.settimeout(None)
        self.buffer = b""
        self.lock = threading.Lock()
        self.replies = {}
        self.cond = threading.Condition(self.lock)
        self.ready = None
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            with self.cond:
                if not data:
                    self.replies["closed"] = True
                    self.cond.notify_all()
                    return
                self.buffer += data
                while b"\n" in self.buffer:
                    line, self.buffer = self.buffer.split(b"\n", 1)
                    words = line.decode("ascii", "replace").split(" ")
                    if words[0] == "READY":
                        self.ready = float(words[1])
                    elif words[0] == "DONE" and len(words) >= 5:
                        out = base64.b64decode(words[5]) if len(words) > 5 else b""
                        start, end = float(words[3]), float(words[4])
                        self.replies[words[1]] = Reply(int(words[2]), end - start, out, end)
                    self.cond.notify_all()

    def wait_ready(self, limit):
        with self.cond:
            self.cond.wait_for(lambda: self.ready is not None or "closed" in self.replies, limit)
            return self.ready

    def start(self, cmd, limit=60):
        self.next_id += 1
        ident = str(self.next_id)
        self.sock.sendall(("%s %d %s\n" % (ident, limit, cmd)).encode())
        return ident, limit

    def wait(self, job):
        ident, limit = job
        with self.cond:
            if not self.cond.wait_for(lambda: ident in self.replies or "closed" in self.replies, limit + 10):
                raise RuntimeError("guest did not answer within %d s" % (limit + 10))
            if ident not in self.replies:
                raise RuntimeError("guest went away")
            return self.replies.pop(ident)

    def run(self, cmd, limit=60):
        return self.wait(self.start(cmd, limit))


class Checks:
    def __init__(self):
        self.failed = []
        self.passed = 0

    def check(self, name, ok, figures):
        log("%s %s: %s" % ("PASS" if ok else "FAIL", name, figures))
        if ok:
            self.passed += 1
        else:
            self.failed.append(name)


def playlist(n, text_len, modes):
    """n entries cycling through modes, inverse and every setting; text_len
    bytes of text each (modes 3 to 6 send 16 of them)."""
    entries = []
    for i in range(n):
        text = ("%04d " % i + "ZELTA line test 0123456789 abcdefghijklmnopqrstuvwxyz " * 4)[:text_len]
        entries.append({"text": text, "mode": modes[i % len(modes)], "inverse": i % 2 == 1,
                        "speed": i % 3, "duration": (i // 3) % 3, "blink": i % 5 == 0})
    return {"entries": entries}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qemu", default="qemu-system-x86_64")
    ap.add_argument("--image", required=True, help="folder with guest.ext4, vmlinuz, initrd.img")
    ap.add_argument("--zeltactl", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--limit", type=int, default=900, help="seconds before the whole run is cut off")
    ap.add_argument("--unplug-tries", type=int, default=10)
    args = ap.parse_args()

    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    payload = os.path.join(work, "payload")
    os.makedirs(payload)

    # Playlists and their bytes, encoded here by the same zeltactl.
    # 60k: mostly the modes that send their whole text.
    lists = {"small": playlist(2, 14, [1, 4]), "60k": playlist(660, 96, [0, 1, 2, 0, 1, 2, 3])}
    expected = {}
    for name, doc in lists.items():
        path = os.path.join(payload, name + ".json")
        with open(path, "w") as f:
            json.dump(doc, f)
        expected[name] = subprocess.run([args.zeltactl, "encode", "--json", path, "--quiet"],
                                        check=True, stdout=subprocess.PIPE, timeout=60).stdout
    log("playlists: small %d bytes, 60k %d bytes" % (len(expected["small"]), len(expected["60k"])))
    shutil.copy(args.zeltactl, os.path.join(payload, "zeltactl"))
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "guest.sh"), payload)
    disk = os.path.join(work, "payload.ext4")
    subprocess.run(["mke2fs", "-q", "-t", "ext4", "-d", payload, disk, "64M"], check=True, timeout=60)

    # A socket's path has room for about 100 bytes.
    sockdir = work if len(work) < 80 else tempfile.mkdtemp(prefix="zelta-vmtest.")
    sock = {n: os.path.join(sockdir, n + ".sock") for n in ("uart", "usb", "ctl", "qmp")}
    accel = ["-accel", "tcg"]
    if os.access("/dev/kvm", os.R_OK | os.W_OK):
        accel = ["-accel", "kvm", "-accel", "tcg"]  # QEMU falls back when KVM fails
    img = args.image
    cmd = [args.qemu, "-nodefaults", "-no-user-config", "-machine", "pc", *accel,
           "-m", "512", "-smp", "1", "-display", "none", "-no-reboot",
           "-kernel", os.path.join(img, "vmlinuz"), "-initrd", os.path.join(img, "initrd.img"),
           "-append", "root=/dev/vda rw console=ttyS0 init=/sbin/vmtest-init quiet loglevel=3 panic=-1"
           # On a busy host emulated time lags, and the kernel's check of the
           # timer interrupt would panic.
           " no_timer_check",
           "-drive", "file=%s,if=virtio,format=raw,snapshot=on" % os.path.join(img, "guest.ext4"),
           "-drive", "file=%s,if=virtio,format=raw,readonly=on" % disk,
           "-chardev", "file,id=con,path=%s" % os.path.join(work, "console.log"),
           "-device", "isa-serial,chardev=con,index=0",
           "-chardev", "socket,id=uart,path=%s,server=on,wait=off" % sock["uart"],
           "-device", "isa-serial,chardev=uart,index=1",
           "-device", "virtio-serial-pci",
           "-chardev", "socket,id=ctl,path=%s,server=on,wait=off" % sock["ctl"],
           "-device", "virtserialport,chardev=ctl,name=vmtest.ctl",
           "-device", "qemu-xhci,id=xhci",
           "-chardev", "socket,id=usb,path=%s,server=on,wait=off" % sock["usb"],
           "-device", "usb-serial,id=adapter,bus=xhci.0,chardev=usb,serial=%s" % USB_SERIAL,
           "-qmp", "unix:%s,server=on,wait=off" % sock["qmp"]]
    log("starting QEMU (%s)" % " ".join(accel[1::2]))
    qemu = subprocess.Popen(cmd, stdin=subprocess.DEVNULL)
    killer = threading.Timer(args.limit, lambda: (log("run limit of %d s reached: stopping QEMU" % args.limit),
                                                  qemu.kill()))
    killer.daemon = True
    killer.start()
    checks = Checks()
    try:
        uart = Line("ttyS1", sock["uart"])
        usb = Line("ttyUSB0", sock["usb"])
        qmp = Qmp(sock["qmp"])
        guest = Guest(sock["ctl"])
        boot_start = time.monotonic()
        uptime = guest.wait_ready(600)  # minutes on a busy host
        if uptime is None:
            raise RuntimeError("the guest did not come up (console: %s)"
                               % os.path.join(work, "console.log"))
        log("guest up: %.1f s from start (guest uptime %.1f s)" % (time.monotonic() - boot_start, uptime))
        run_checks(guest, qmp, uart, usb, expected, checks, args.unplug_tries)
        guest.sock.sendall(b"QUIT\n")
    except Exception as e:  # every failure is reported, never a hang
        checks.failed.append("run")
        log("FAIL run: %s" % e)
    finally:
        try:
            qemu.wait(20)
        except subprocess.TimeoutExpired:
            qemu.kill()
            qemu.wait()
        killer.cancel()
        if sockdir != work:
            shutil.rmtree(sockdir, ignore_errors=True)
    log("%d checks passed, %d failed%s" % (checks.passed, len(checks.failed),
                                          (": " + ", ".join(checks.failed)) if checks.failed else ""))
    if checks.failed:
        try:
            with open(os.path.join(work, "console.log"), "rb") as f:
                tail = f.read()[-3000:].decode("utf-8", "replace")
            print("--- guest console (end) ---\n" + tail)
        except OSError:
            pass
    return 1 if checks.failed else 0


def send_and_compare(checks, guest, line, name, port, expected, extra=""):
    line.reset()
    status, secs, out, _ = guest.run("zeltactl send --json /vmtest/%s.json --port %s --quiet" % (name, port), 120)
    line.settle()
    got = line.received()
    ok = status == 0 and got == expected
    detail = "%d of %d bytes, %s, sent in %.2f s" % (len(got), len(expected),
                                                     "identical" if got == expected else "DIFFERENT", secs)
    if status != 0:
        detail += ", exit %d: %s" % (status, out.decode("utf-8", "replace").strip())
    checks.check("send %s on %s%s" % (name, port, extra), ok, detail)
    return secs


def wait_for_adapter(guest, present, limit=30):
    test = "[ -e %s ]" % BY_ID if present else "[ ! -e /dev/ttyUSB0 ]"
    status, secs, _, _ = guest.run("udevadm settle --timeout=%d; i=0; until %s; do i=$((i+1)); "
                                   "[ $i -gt %d ] && exit 1; sleep 0.1; done" % (limit, test, limit * 10),
                                   limit * 2 + 5)
    return status == 0, secs


def run_checks(guest, qmp, uart, usb, expected, checks, unplug_tries):
    # The guest's own ports: real UARTs as the kernel sees them, and the list.
    status, _, out, _ = guest.run("grep -v 'uart:unknown' /proc/tty/driver/serial | grep -o '^[0-9]*'")
    real = sorted("ttyS" + n for n in out.decode().split())
    ok_adapter, _ = wait_for_adapter(guest, True)
    status, secs, out, _ = guest.run("zeltactl ports")
    listed = out.decode("utf-8", "replace").split()
    listed_s = sorted(p for p in listed if p.startswith("ttyS"))
    checks.check("ports lists the real UARTs, no phantoms", status == 0 and listed_s == real and real,
                 "UARTs %s, listed %s (%.2f s)" % (" ".join(real), " ".join(listed), secs))
    checks.check("ports lists the USB adapter", ok_adapter and "ttyUSB0" in listed, "listed %s" % " ".join(listed))

    # Bytes on the 16550A (8250 driver) and on the USB adapter (ftdi_sio).
    base = {}
    for name in ("small", "60k"):
        base[name] = send_and_compare(checks, guest, uart, name, "ttyS1", expected[name])
    for name in ("small", "60k"):
        send_and_compare(checks, guest, usb, name, "ttyUSB0", expected[name])

    # XOFF held 5 s by the far end of the 16550A.
    held = {}

    def hold():
        held["at"] = time.monotonic()
        uart.send(XOFF)
        def release():
            held["released"] = time.monotonic()
            uart.send(XON)
        t = threading.Timer(5.0, release)
        t.daemon = True
        t.start()

    uart.reset(on_first=hold)
    status, secs, out, _ = guest.run("zeltactl send --json /vmtest/60k.json --port ttyS1 --quiet", 120)
    uart.settle()
    got = uart.received()
    gap = uart.longest_gap()
    after_xon = uart.bytes_after(held.get("released", float("inf")))
    added = secs - base["60k"]
    # The pause on the line is the measure, and the bytes that came only
    # after XON; the send's own time also varies with how busy the host is.
    checks.check("XOFF held 5 s on ttyS1", status == 0 and got == expected["60k"] and 4.8 <= gap <= 6.0
                 and after_xon > 0,
                 "%d of %d bytes %s, longest pause %.2f s, %d bytes after XON; sent in %.2f s, %.2f s more "
                 "than without XOFF%s"
                 % (len(got), len(expected["60k"]), "identical" if got == expected["60k"] else "DIFFERENT",
                    gap, after_xon, secs, added,
                    "" if status == 0 else ", exit %d: %s" % (status, out.decode().strip())))

    # The adapter pulled out in the middle of a send, then plugged in again.
    times = []
    good = 0
    for i in range(unplug_tries):
        present, _ = wait_for_adapter(guest, True)
        if not present:
            checks.check("unplug try %d" % (i + 1), False, "the adapter did not come back")
            break
        usb.reset()
        # As a user in the group dialout, without the privileges root's
        # close of a vanished port could use.
        job = guest.start("setpriv --reuid=1000 --regid=1000 --groups=20 "
                          "zeltactl send --json /vmtest/60k.json --port ttyUSB0 --quiet", 60)
        end = time.monotonic() + 30
        while usb.count() < 2000 and time.monotonic() < end:
            time.sleep(0.01)
        sent = usb.count()
        qmp.execute("device_del", id="adapter")
        pulled = time.monotonic()
        reply = guest.wait(job)
        seen = time.monotonic() - pulled
        # From the moment the guest's kernel saw the adapter go (its log's
        # clock is the one the answer's times are in) to zeltactl's end.
        log_line = guest.run("dmesg | grep 'USB disconnect' | tail -n 1").text()
        try:
            gone = float(log_line.split("]")[0].strip("[ "))
            took = reply.ended - gone
        except ValueError:
            took = float("inf")
        message = reply.text()
        # Error 5, with or without plain words on a second line.
        ok = (sent >= 2000 and reply.status == 1 and took < 2.0
              and "WriteFile function failed (win error code: 5)" in message)
        good += ok
        times.append(took)
        log("  unplug try %d: %d bytes out, send ended %.2f s after the guest saw the unplug"
            " (%.2f s after device_del, seen from the host), exit %d: %s"
            % (i + 1, sent, took, seen, reply.status, message.replace("\n", " | ")))
        qmp.execute("device_add", driver="usb-serial", id="adapter", bus="xhci.0", chardev="usb",
                    serial=USB_SERIAL)
    checks.check("unplug mid-send ends the send within 2 s", good == unplug_tries,
                 "%d of %d tries, slowest %.2f s" % (good, unplug_tries, max(times, default=0)))

    ok_adapter, secs = wait_for_adapter(guest, True)
    status, _, out, _ = guest.run("zeltactl ports")
    listed = out.decode("utf-8", "replace").split()
    checks.check("ports lists the adapter after re-plugging", ok_adapter and "ttyUSB0" in listed,
                 "listed %s, by-id name there after %.2f s" % (" ".join(listed), secs))
    send_and_compare(checks, guest, usb, "small", BY_ID, expected["small"], " after re-plugging")

    # The guest kernel that did all this.
    status, _, out, _ = guest.run("uname -r")
    log("guest kernel %s" % out.decode().strip())


if __name__ == "__main__":
    sys.exit(main())
