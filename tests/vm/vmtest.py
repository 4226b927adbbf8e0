#!/usr/bin/python3
"""The host's side of the virtual-machine test.

Boots the guest under QEMU with a 16550A UART (ttyS1) and a USB serial
adapter (usb-serial, FTDI model, ttyUSB0) whose far ends are sockets here,
reads and timestamps every byte that arrives on them, sends XOFF/XON, plugs
the adapter out and in through QMP, and runs zeltactl in the guest over a
virtio-serial control channel. The same boot serves the 16550A from ser2net
in the guest, reached through a port QEMU's user network forwards from
here. A second boot, with systemd as init, installs the schedule's timer
and lets it fire at a change, then sends an urgent message and moves the
clock past its end, when the timer must send the due playlist; a third
boot follows a power-off during a second message, its clock past that
end, and the timer must catch the end up. All boots run under KVM where
the first was seen to come up under it, else under TCG (see
choose_accel). Prints a figure for every check; exits 0 when all pass, 1
otherwise. Every wait is bounded, and the whole run is cut off after
--limit seconds.
"""
import argparse
import base64
import json
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

XON, XOFF = b"\x11", b"\x13"
USB_SERIAL = "ZELTA24"
# The device server in the guest: the address QEMU's user network forwards
# to (the one its DHCP would give), from a free port of the host's loopback.
GUEST_ADDR = "10.0.2.15"
SERVER_PORT = 4001
SIGN = "Platform 1"
BY_ID = "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_%s-if00-port0" % USB_SERIAL
# The texts of the urgent messages, one entry each: the one whose end the
# running guest passes, and the one in force while the guest is down.
URGENT = {"urgent": ["Zavřeno do 14:00"], "urgent-reboot": ["Nástupiště změněno", "Platform 1 closed"]}
SCHEDULE_UNIT = "zelta-control-schedule"
INSTALLED = "/usr/local/bin/zeltactl"
T0 = time.monotonic()


def log(msg):
    print("[%6.1f s] %s" % (time.monotonic() - T0, msg), flush=True)


class QemuEnded(RuntimeError):
    pass


class NoSignOfLife(RuntimeError):
    pass


def connect(path, limit=20.0, process=None):
    end = time.monotonic() + limit
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            if process is not None and process.poll() is not None:
                raise QemuEnded("QEMU ended at start with status %d (its message is above)" % process.returncode)
            if time.monotonic() > end:
                raise
            time.sleep(0.05)


def free_port():
    """A port of the host's loopback that nothing listens on now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Line:
    """The far end of one serial port: every byte with its arrival time."""

    def __init__(self, name, path, process=None):
        self.name = name
        self.sock = connect(path, process=process)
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
    def __init__(self, path, process=None):
        self.sock = connect(path, process=process)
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

    def __init__(self, path, process=None):
        self.sock = connect(path, process=process)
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


class Machine:
    """One boot of the guest: QEMU with the 16550A (ttyS1), the USB adapter,
    the control channel and QMP, their far ends here; optionally the user
    network with a forwarded port to the device server."""

    def __init__(self, args, work, disk, name, init, deadline, accel, network=False, root=None, rtc=None):
        self.args, self.work, self.disk, self.name, self.init = args, work, disk, name, init
        self.deadline, self.accel, self.network = deadline, accel, network
        # root: an overlay of the image that keeps what the guest writes from
        # one boot to the next (else every write is gone at power-off); rtc:
        # the guest's clock at power-on, as "YYYY-MM-DDTHH:MM:SS" in UTC.
        self.root, self.rtc = root, rtc
        self.console = os.path.join(work, "console.log" if name == "first" else "console-%s.log" % name)
        # A socket's path has room for about 100 bytes.
        self.sockdir = work if len(work) < 70 else tempfile.mkdtemp(prefix="zelta-vmtest.")
        self.sock = {n: os.path.join(self.sockdir, "%s-%s.sock" % (name, n)) for n in ("uart", "usb", "ctl", "qmp")}
        self.qemu = self.killer = None
        self.host_port = None
        self.up_secs = self.powered_on = None

    def command(self):
        img, sock = self.args.image, self.sock
        cmd = [self.args.qemu, "-nodefaults", "-no-user-config", "-machine", "pc", "-accel", self.accel,
               "-m", "512", "-smp", "1", "-display", "none", "-no-reboot",
               "-kernel", os.path.join(img, "vmlinuz"), "-initrd", os.path.join(img, "initrd.img"),
               "-append", "root=/dev/vda rw console=ttyS0 init=%s quiet loglevel=3 panic=-1" % self.init
               # On a busy host emulated time lags, and the kernel's check of the
               # timer interrupt would panic.
               + " no_timer_check"
               # systemd as init: no questions on the console at first boot.
               + (" systemd.firstboot=off systemd.show_status=false" if "systemd" in self.init else ""),
               "-drive", ("file=%s,if=virtio,format=qcow2" % self.root) if self.root
               else "file=%s,if=virtio,format=raw,snapshot=on" % os.path.join(img, "guest.ext4"),
               "-drive", "file=%s,if=virtio,format=raw,readonly=on" % self.disk,
               "-chardev", "file,id=con,path=%s" % self.console,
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
        if self.rtc:
            cmd += ["-rtc", "base=%s" % self.rtc]
        if self.network:
            # restrict=on: the guest reaches nothing outside; the forward still works.
            cmd += ["-netdev", "user,id=net0,restrict=on,hostfwd=tcp:127.0.0.1:%d-:%d" % (self.host_port, SERVER_PORT),
                    "-device", "virtio-net-pci,netdev=net0"]
        return cmd

    def start(self, first_sign=None):
        """Boots and waits for the guest's READY. With first_sign, READY must
        come within that many seconds of QEMU's start: a guest that hangs
        says nothing, so only a bound tells a dead start from a slow one."""
        started = time.monotonic()
        self.killer = threading.Timer(max(1.0, self.deadline - time.monotonic()),
                                      lambda: (log("run limit of %d s reached: stopping QEMU" % self.args.limit),
                                               self.qemu and self.qemu.kill()))
        self.killer.daemon = True
        self.killer.start()
        # The forwarded port is chosen free, but another program may take it
        # before QEMU does: then QEMU ends at once, and another port is tried.
        for attempt in range(3):
            if self.network:
                self.host_port = free_port()
            cmd = self.command()
            log("%s boot: starting QEMU (%s, init %s%s)" % (self.name, self.accel, self.init,
                ", host port %d to the guest's %d" % (self.host_port, SERVER_PORT) if self.network else ""))
            for path in self.sock.values():  # those of a try that ended
                if os.path.exists(path):
                    os.unlink(path)
            self.powered_on = time.monotonic()
            self.qemu = subprocess.Popen(cmd, stdin=subprocess.DEVNULL)
            try:
                self.uart = Line("ttyS1", self.sock["uart"], self.qemu)
                self.usb = Line("ttyUSB0", self.sock["usb"], self.qemu)
                # The monitor greets only once the network is set up.
                self.qmp = Qmp(self.sock["qmp"], self.qemu)
                break
            except (OSError, RuntimeError) as e:
                try:
                    self.qemu.wait(5)
                except subprocess.TimeoutExpired:
                    raise e
                if not self.network or attempt == 2:
                    raise QemuEnded("QEMU ended at start with status %d (its message is above)"
                                    % self.qemu.returncode)
        self.guest = Guest(self.sock["ctl"], self.qemu)
        # Without a bound: minutes under TCG on a busy host.
        limit = 600 if first_sign is None else max(0.0, first_sign - (time.monotonic() - started))
        uptime = self.guest.wait_ready(limit)
        if uptime is None:
            if self.qemu.poll() is not None:
                raise QemuEnded("QEMU ended with status %d before the guest came up (its message is above)"
                                % self.qemu.returncode)
            if first_sign is not None:
                raise NoSignOfLife("%s gave no sign of life in %g s" % (self.accel.upper(), first_sign))
            raise RuntimeError("the guest did not come up (console: %s)" % self.console)
        self.up_secs = time.monotonic() - started
        log("%s boot: guest up %.1f s after QEMU started (guest uptime %.1f s)" % (self.name, self.up_secs, uptime))

    def stop(self):
        """Asks the guest to power off; a guest that never came up would not
        hear it, so QEMU is stopped at once."""
        if self.killer:
            self.killer.cancel()
        if self.qemu is None:
            return
        came_up = self.up_secs is not None
        try:
            if came_up:
                self.guest.sock.sendall(b"QUIT\n")
        except (AttributeError, OSError):
            pass
        try:
            self.qemu.wait(20 if came_up else 0)
        except subprocess.TimeoutExpired:
            self.qemu.kill()
            self.qemu.wait()
        if self.sockdir != self.work:
            shutil.rmtree(self.sockdir, ignore_errors=True)


def choose_accel(args):
    """The accelerator of the first boot, why, and the bound on its first
    sign of life (None: no probe). A /dev/kvm that opens may still run no
    guest (a paravirtual KVM under which the guest's kernel hangs without a
    word), and QEMU falls back to TCG only when KVM cannot be opened: so KVM
    is trusted only once a guest has come up under it."""
    if args.accel == "tcg":
        return "tcg", "%s: using TCG" % args.accel_from, None
    try:
        os.close(os.open("/dev/kvm", os.O_RDWR | os.O_CLOEXEC))
    except OSError as e:
        if args.accel == "kvm":
            raise SystemExit("vmtest: %s, but /dev/kvm cannot be opened: %s" % (args.accel_from, e.strerror))
        return "tcg", "/dev/kvm cannot be opened (%s): using TCG" % e.strerror, None
    if args.accel == "kvm":
        return "kvm", "%s: using KVM, no fallback to TCG" % args.accel_from, args.kvm_probe
    return "kvm", "/dev/kvm opens: trying KVM, which the guest must come up under within %g s" % args.kvm_probe, \
        args.kvm_probe


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qemu", default="qemu-system-x86_64")
    ap.add_argument("--qemu-img", default="qemu-img")
    ap.add_argument("--image", required=True, help="folder with guest.ext4, vmlinuz, initrd.img")
    ap.add_argument("--zeltactl", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--limit", type=int, default=900, help="seconds before the whole run is cut off")
    ap.add_argument("--unplug-tries", type=int, default=10)
    ap.add_argument("--boots", type=lambda text: text.split(","), default=["first", "systemd"],
                    help="the boots to run: first, systemd (with the reboot after it) or both, as first,systemd")
    ap.add_argument("--accel", choices=("auto", "kvm", "tcg"),
                    help="auto (the default): KVM if the guest comes up under it, else TCG; "
                         "default from ZELTA_VM_ACCEL")
    ap.add_argument("--kvm-probe", type=float, metavar="SECONDS",
                    help="how long the first boot under KVM has to come up (default 60, or "
                         "ZELTA_VM_KVM_PROBE; 0 makes KVM fail, to try the fallback)")
    args = ap.parse_args()
    args.accel_from = "--accel %s" % args.accel
    if args.accel is None:
        args.accel = os.environ.get("ZELTA_VM_ACCEL", "").strip().lower() or "auto"
        args.accel_from = "ZELTA_VM_ACCEL=%s" % args.accel
        if args.accel not in ("auto", "kvm", "tcg"):
            ap.error("ZELTA_VM_ACCEL is %r: it takes tcg, kvm or auto" % os.environ["ZELTA_VM_ACCEL"])
    if args.kvm_probe is None:
        text = os.environ.get("ZELTA_VM_KVM_PROBE", "").strip() or "60"
        try:
            args.kvm_probe = float(text)
        except ValueError:
            ap.error("ZELTA_VM_KVM_PROBE is %r: it takes a number of seconds" % text)
    if not args.boots or not set(args.boots) <= {"first", "systemd"}:
        ap.error("--boots takes first, systemd or first,systemd")
    if not 0 <= args.kvm_probe <= 600:
        ap.error("the KVM probe's bound is %g s: it takes 0 to 600 seconds" % args.kvm_probe)
    deadline = T0 + args.limit

    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    payload = os.path.join(work, "payload")
    os.makedirs(payload)

    # Playlists and their bytes, encoded here by the same zeltactl.
    # 60k: mostly the modes that send their whole text; net: some seconds
    # on the line behind the device server, to read its settings meanwhile.
    # Urgent messages: what --text makes of their texts, fitted as urgent
    # fits them by default.
    lists = {"small": playlist(2, 14, [1, 4]), "60k": playlist(660, 96, [0, 1, 2, 0, 1, 2, 3]),
             "net": playlist(8, 80, [0, 1, 2, 0, 1, 2, 3])}
    for name, texts in URGENT.items():
        lists[name] = {"entries": [{"text": t} for t in texts]}
    expected = {}
    for name, doc in lists.items():
        path = os.path.join(payload, name + ".json")
        with open(path, "w") as f:
            json.dump(doc, f)
        expected[name] = subprocess.run([args.zeltactl, "encode", "--json", path, "--quiet"]
                                        + (["--fit"] if name in URGENT else []),
                                        check=True, stdout=subprocess.PIPE, timeout=60).stdout
    log("playlists: %s" % ", ".join("%s %d bytes" % (n, len(b)) for n, b in expected.items()))
    # The device server on the 16550A, as the test sets it up: the line
    # starts at 9600 8N1, and what the client asks for shows on it.
    with open(os.path.join(payload, "ser2net.yaml"), "w") as f:
        f.write("connection: &sign\n"
                "  accepter: telnet(rfc2217),tcp,0.0.0.0,%d\n"
                "  connector: serialdev,/dev/ttyS1,9600n81,local\n"
                "  options:\n"
                "    kickolduser: true\n" % SERVER_PORT)
    shutil.copy(args.zeltactl, os.path.join(payload, "zeltactl"))
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "guest.sh"), payload)
    disk = os.path.join(work, "payload.ext4")
    subprocess.run(["mke2fs", "-q", "-t", "ext4", "-d", payload, disk, "64M"], check=True, timeout=60)
    # The boots with systemd write to an overlay of the image, kept from the
    # one to the next (the kept image itself is only read).
    overlay = os.path.join(work, "systemd.qcow2")
    subprocess.run([args.qemu_img, "create", "-q", "-f", "qcow2", "-F", "raw", "-b",
                    os.path.abspath(os.path.join(args.image, "guest.ext4")), overlay], check=True, timeout=60)

    accel, reason, probe = choose_accel(args)
    log("accelerator: %s" % reason)
    checks = Checks()
    consoles = []
    # What the boot with systemd leaves to the one after its power-off: the
    # urgent message in force then, and the clock to power on with.
    left = {}
    boots = [("first", "/sbin/vmtest-init", True, lambda: {},
              lambda m: (run_checks(m.guest, m.qmp, m.uart, m.usb, expected, checks, args.unplug_tries),
                         server_checks(m, args.zeltactl, os.path.join(payload, "net.json"), expected["net"], checks))),
             ("systemd", "/lib/systemd/systemd", False, lambda: {"root": overlay},
              lambda m: timer_checks(m, expected["small"], checks) and urgent_checks(m, expected, checks, left)),
             ("rebooted", "/lib/systemd/systemd", False,
              lambda: {"root": overlay, "rtc": left["rtc"]} if "rtc" in left else None,
              lambda m: reboot_checks(m, expected["small"], checks, left))]
    for name, init, network, options, body in boots:
        if ("systemd" if name == "rebooted" else name) not in args.boots:
            continue
        extra = options()
        if extra is None:
            # Its failure is the boot's before it, already counted.
            log("%s boot: not started, as the boot before it left no urgent message in force" % name)
            continue
        machine = Machine(args, work, disk, name, init, deadline, accel, network, **extra)
        consoles.append(machine.console)
        started = time.monotonic()
        failed_before = len(checks.failed)
        try:
            try:
                machine.start(probe)
            except (NoSignOfLife, QemuEnded) as e:
                if probe is None or args.accel == "kvm":
                    raise
                # This boot again, and every one after it, under TCG.
                machine.stop()
                kept = os.path.join(work, "console-%s-kvm.log" % name)
                if os.path.exists(machine.console):
                    os.replace(machine.console, kept)
                    consoles.insert(-1, kept)
                accel, probe = "tcg", None
                reason = "%s%s: using TCG" % ("" if isinstance(e, NoSignOfLife) else "under KVM, ", e)
                log("accelerator: %s" % reason)
                machine = Machine(args, work, disk, name, init, deadline, accel, network, **extra)
                machine.start()
            else:
                if probe is not None and args.accel == "auto":
                    reason = "the guest came up under KVM in %.1f s: using KVM" % machine.up_secs
                    log("accelerator: %s" % reason)
                probe = None
            body(machine)
        except Exception as e:  # every failure is reported, never a hang
            checks.failed.append("%s boot" % name)
            log("FAIL %s boot: %s" % (name, e))
        finally:
            machine.stop()
        log("%s boot: %.1f s in all, %s" % (name, time.monotonic() - started,
                                            "all passed" if len(checks.failed) == failed_before else "FAILED"))
    log("%d checks passed, %d failed%s; accelerator %s (%s)"
        % (checks.passed, len(checks.failed), (": " + ", ".join(checks.failed)) if checks.failed else "",
           accel.upper(), reason))
    if checks.failed:
        for console in consoles:
            try:
                with open(console, "rb") as f:
                    tail = f.read()[-3000:].decode("utf-8", "replace")
                print("--- guest console (end of %s) ---\n%s" % (console, tail))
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


def stty_flags(text):
    """The words of 'stty -a': 'speed 1200 baud' as 'speed:1200', then each flag."""
    words = set(re.split(r"[\s;]+", text))
    m = re.search(r"speed (\d+) baud", text)
    if m:
        words.add("speed:" + m.group(1))
    return words


def server_checks(m, zeltactl, path, expected, checks):
    """ser2net in the guest serves ttyS1; zeltactl here sends to it by RFC 2217."""
    started = time.monotonic()
    guest, uart = m.guest, m.uart
    # The line back at 9600 8N1 without flow control (the sends before set
    # it to the display's settings, and the kernel keeps them), so that what
    # ser2net sets shows.
    r = guest.run("stty -F /dev/ttyS1 9600 cs8 -parenb -cstopb -ixon -ixoff && "
                  "dev=$(ls /sys/class/net | grep -vx lo | head -n 1) && [ -n \"$dev\" ] && "
                  "ip link set lo up && ip addr add %s/24 dev \"$dev\" && ip link set \"$dev\" up && "
                  "ser2net -u -c /vmtest/ser2net.yaml -P /run/ser2net.pid </dev/null >/dev/null 2>&1 && "
                  "i=0; until grep -q ' 00000000:%04X 00000000:0000 0A ' /proc/net/tcp; do "
                  "i=$((i+1)); [ $i -gt 100 ] && { echo 'ser2net does not listen'; exit 1; }; sleep 0.1; done; "
                  "echo \"$dev\"" % (GUEST_ADDR, SERVER_PORT), 60)
    checks.check("device server: ser2net in the guest listens on %s:%d" % (GUEST_ADDR, SERVER_PORT), r.status == 0,
                 "interface %s, %.2f s" % (r.text(), r.secs) if r.status == 0
                 else "exit %d: %s" % (r.status, r.text()))
    if r.status != 0:
        return

    uart.reset()
    port = "rfc2217://127.0.0.1:%d" % m.host_port
    begun = time.monotonic()
    send = subprocess.Popen([zeltactl, "send", "--json", path, "--port", port, "--quiet"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # The settings while ser2net holds the line open for the send.
    settings = guest.run("stty -F /dev/ttyS1 -a", 20) if uart.first_byte.wait(30) else None
    try:
        out, _ = send.communicate(timeout=120)
        status = send.returncode
    except subprocess.TimeoutExpired:
        send.kill()
        out, _ = send.communicate()
        status = None
    secs = time.monotonic() - begun
    uart.settle()
    got = uart.received()
    detail = "%d of %d bytes, %s, sent in %.2f s (%.2f s of line at 1200 bit/s)" % (
        len(got), len(expected), "identical" if got == expected else "DIFFERENT", secs, len(expected) / 120.0)
    if status != 0:
        detail += ", %s: %s" % ("no end within 120 s" if status is None else "exit %d" % status,
                                out.decode("utf-8", "replace").strip())
    checks.check("send by %s through ser2net to the guest's ttyS1" % port, status == 0 and got == expected, detail)

    wanted = ["speed:1200", "cs7", "parenb", "-parodd", "-cstopb", "ixon"]
    if settings is None:
        ok, detail = False, "no byte on the line within 30 s, so nothing to read"
    else:
        flags = stty_flags(settings.text())
        missing = [w for w in wanted if w not in flags]
        ok = settings.status == 0 and not missing
        detail = "stty -a while sending: %s%s" % (
            " ".join(w for w in wanted + ["ixoff", "-ixoff"] if w in flags),
            "; missing %s (stty said: %s)" % (" ".join(missing), settings.text().replace("\n", " ")) if missing else "")
    checks.check("ser2net set the 16550A to 1200 7E1 with XON/XOFF as the client asked", ok, detail)
    log("device server part: %.1f s" % (time.monotonic() - started))


def timer_checks(m, expected, checks, lead=60):
    """systemd as init: the schedule's timer fires at a change, the clock set
    a minute before it, and the playlist arrives on the 16550A."""
    started = time.monotonic()
    guest, uart = m.guest, m.uart
    r = guest.run("systemctl is-system-running --wait; systemd-analyze time | head -n 1", 60)
    log("systemd boot: %s" % r.text().replace("\n", "; "))

    # A sign of the machine's on ttyS1 with one rule from 12:00 and no
    # default: install's own apply at 11:59 has nothing to send, so bytes
    # at 12:00 are the timer's.
    # zeltactl where a package puts it, on the root file system: there at
    # boot, when the test's disk is not yet mounted.
    r = guest.run("install -m 755 /vmtest/zeltactl {0} && "
                  "{0} save /root/timed.zvl --json /vmtest/small.json --quiet && "
                  "{0} sign add '{1}' --port /dev/ttyS1 --system && "
                  "{0} schedule add '{1}' /root/timed.zvl --days daily --from 12:00 --to 13:00".format(INSTALLED, SIGN))
    checks.check("timer: a machine's sign on ttyS1 with a rule from 12:00", r.status == 0,
                 r.text().replace("\n", " | ") + ("" if r.status == 0 else " (exit %d)" % r.status))
    if r.status != 0:
        return
    uart.reset()
    r = guest.run("date -s \"$(date -d tomorrow +%%F) 12:00:00 %d seconds ago\" >/dev/null && date '+%%F %%T'" % lead)
    clock_set = time.monotonic()
    if r.status != 0:
        checks.check("timer: the guest's clock set %d s before the change" % lead, False,
                     "exit %d: %s" % (r.status, r.text()))
        return
    set_to = r.text()
    r = guest.run(INSTALLED + " schedule install --system && "
                  "systemctl list-timers --no-pager --no-legend zelta-control-schedule.timer", 60)
    checks.check("timer: schedule install --system", r.status == 0,
                 "clock set to %s; %s" % (set_to, r.text().replace("\n", " | "))
                 + ("" if r.status == 0 else " (exit %d)" % r.status))
    if r.status != 0:
        return

    # Bytes before the change would be install's own apply sending what is not due.
    arrived = uart.first_byte.wait(max(0.0, clock_set + lead + 90 - time.monotonic()))
    with uart.lock:
        at = uart.chunks[0][0] - clock_set if arrived else None
    uart.settle()
    got = uart.received()
    journal = guest.run("journalctl --no-pager -o cat -u zelta-control-schedule.service | tail -n 4").text()
    ok = arrived and got == expected and lead - 2 <= at <= lead + 30
    checks.check("timer fires at the change and the playlist arrives on ttyS1", ok,
                 "%s; %d of %d bytes, %s; the service said: %s" % (
                     "first byte %.1f s after the clock was set %d s before the change" % (at, lead) if arrived
                     else "no byte within %d s of the clock set %d s before the change" % (lead + 90, lead),
                     len(got), len(expected), "identical" if got == expected else "DIFFERENT",
                     journal.replace("\n", " | ")))
    log("timer part: %.1f s" % (time.monotonic() - started))
    return ok


def next_elapse(guest, what="NextElapseUSecRealtime"):
    """When the schedule's timer fires next (or, with LastTriggerUSec, when
    it fired last), as systemd says, in seconds since the epoch; None when
    it says nothing."""
    r = guest.run("t=$(systemctl show -P %s %s.timer) && [ -n \"$t\" ] && [ \"$t\" != n/a ] && date -d \"$t\" +%%s"
                  % (what, SCHEDULE_UNIT))
    return int(r.text()) if r.status == 0 and r.text().isdigit() else None


def at_rest(guest, limit=60):
    """Waits until no zeltactl runs in the guest and the schedule's service
    has ended (an apply that the timer or a rewrite of the units started
    ends by itself), then looks for what systemd-run would leave (transient
    services and timers): whether nothing of ours is left waiting, and
    what was seen."""
    # One line: the control channel takes a command a line.
    script = ("start=$(cut -d. -f1 /proc/uptime); while :; do "
              "ours=$(grep -lx zeltactl /proc/[0-9]*/comm 2>/dev/null | cut -d/ -f3 | tr '\\n' ' '); "
              "service=$(systemctl is-active UNIT.service); "
              "[ -z \"$ours\" ] && [ \"$service\" != active ] && [ \"$service\" != activating ] && break; "
              "[ $(cut -d. -f1 /proc/uptime) -ge $((start + LIMIT)) ] && "
              "{ echo \"after LIMIT s still running: zeltactl ${ours:-none}, the service $service\"; exit 1; }; "
              "sleep 0.5; done; "
              "transient=$(systemctl list-units --all --plain --no-legend --type=service,timer 'run-*' | cut -d' ' -f1 | tr '\\n' ' '); "
              "[ -z \"$transient\" ] || { echo \"transient units: $transient\"; exit 1; }; "
              "echo \"no zeltactl running after $(($(cut -d. -f1 /proc/uptime) - start)) s, the service $service, no transient unit\"")
    script = script.replace("UNIT", SCHEDULE_UNIT).replace("LIMIT", str(limit))
    r = guest.run(script, limit + 20)
    return r.status == 0, r.text().replace("\n", " | ")


def guest_time(t):
    return time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(t)) if t is not None else "none"


def urgent_checks(m, expected, checks, left, past=5):
    """systemd as init, after the timer's check: an urgent message on the
    sign until its end, the guest's clock moved past the end, and the
    timer sends the due playlist with nobody running anything. Then a
    second message, still in force when this boot ends: left gets its end
    and the clock for the boot after the power-off."""
    started = time.monotonic()
    guest, uart = m.guest, m.uart
    texts = lambda name: " ".join("--text %s" % shlex.quote(t) for t in URGENT[name])

    uart.reset()
    r = guest.run("date +%%s && %s urgent --sign %s %s --for 15m --system"
                  % (INSTALLED, shlex.quote(SIGN), texts("urgent")), 120)
    uart.settle()
    got = uart.received()
    lines = r.text().split("\n")
    began = int(lines[0]) if lines[0].isdigit() else None
    said = " | ".join(lines[1:])
    end = next_elapse(guest)
    # The end is taken as the command starts: 15 minutes from then.
    ok = (r.status == 0 and got == expected["urgent"] and "nothing will end" not in said
          and began is not None and end is not None and began + 900 <= end <= began + 900 + r.secs + 1)
    checks.check("urgent: zeltactl urgent --for 15m puts the message on ttyS1 and sets the timer for its end", ok,
                 "%d of %d bytes, %s, in %.2f s; said: %s%s; the timer fires next at %s, %s s after the command began"
                 % (len(got), len(expected["urgent"]), "identical" if got == expected["urgent"] else "DIFFERENT",
                    r.secs, said, "" if r.status == 0 else " (exit %d)" % r.status, guest_time(end),
                    end - began if end is not None and began is not None else "?"))
    if not ok:
        return False

    # While it holds: the apply that the rewritten units start sends nothing,
    # and nothing of ours waits for the end.
    uart.reset()
    rest, seen = at_rest(guest)
    uart.settle()
    quiet = uart.count()
    checks.check("urgent: while it holds nothing else is sent and no process of ours waits", rest and quiet == 0,
                 "%s; %d bytes on ttyS1" % (seen, quiet))

    # From before the command: a byte before it would not be the timer's.
    moved = time.monotonic()
    r = guest.run("date -s @%d >/dev/null && date '+%%F %%T %%Z'" % (end + past))
    if r.status != 0:
        checks.check("urgent: the guest's clock moved %d s past the end" % past, False,
                     "exit %d: %s" % (r.status, r.text()))
        return False
    arrived = uart.first_byte.wait(90)
    with uart.lock:
        after = uart.chunks[0][0] - moved + past if arrived else None
    uart.settle()
    got = uart.received()
    journal = guest.run("journalctl --no-pager -o cat -u %s.service | tail -n 3" % SCHEDULE_UNIT).text()
    fired = next_elapse(guest, "LastTriggerUSec")
    ok = arrived and got == expected["small"] and past <= after <= 60
    checks.check("urgent: at its end the timer sends the due playlist to ttyS1", ok,
                 "clock moved to %s; the timer fired %s s after that; %s; %d of %d bytes, %s; the service said: %s" % (
                     r.text(), fired - end - past if fired is not None else "?", "first byte %.1f s after the end" % after
                     if arrived else "no byte within 90 s of the end", len(got), len(expected["small"]),
                     "identical" if got == expected["small"] else "DIFFERENT", journal.replace("\n", " | ")))
    log("urgent: %s from the end to the first byte of the due playlist"
        % ("%.1f s" % after if arrived else "no byte"))

    rest, seen = at_rest(guest)
    listed = guest.run(INSTALLED + " urgent list").text()
    following = next_elapse(guest)
    checks.check("urgent: after its end the message is gone and the timer no longer carries it",
                 rest and listed == "no urgent message in force" and following is not None and following > end,
                 "urgent list: %s; the timer fires next at %s; %s" % (listed, guest_time(following), seen))

    # The second message: the guest powers off while it holds.
    uart.reset()
    r = guest.run("until=$(date -d '+10 min' '+%%F %%H:%%M') && date -d \"$until\" +%%s && "
                  "%s urgent --sign %s %s --until \"$until\" --system"
                  % (INSTALLED, shlex.quote(SIGN), texts("urgent-reboot")),
                  120)
    uart.settle()
    got = uart.received()
    lines = r.text().split("\n")
    until = int(lines[0]) if lines[0].isdigit() else None
    end = next_elapse(guest)
    rest, seen = at_rest(guest)
    synced = guest.run("sync").status == 0
    ok = (r.status == 0 and got == expected["urgent-reboot"] and until is not None and end == until and rest
          and synced)
    checks.check("urgent: zeltactl urgent --until puts a second message on ttyS1, the guest powers off while it holds",
                 ok, "%d of %d bytes, %s; said: %s%s; the timer fires next at %s for the end %s; %s" % (
                     len(got), len(expected["urgent-reboot"]),
                     "identical" if got == expected["urgent-reboot"] else "DIFFERENT",
                     " | ".join(lines[1:]), "" if r.status == 0 else " (exit %d)" % r.status,
                     guest_time(end), guest_time(until), seen))
    if ok:
        left["end"], left["past"] = until, past
        left["rtc"] = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(until + past))
    log("urgent part: %.1f s" % (time.monotonic() - started))
    return ok


def reboot_checks(m, expected, checks, left, limit=60):
    """The guest powered on again, its clock past the end of the message
    that held when it went down: the timer catches the missed end up
    (Persistent=) and the due playlist arrives with nobody running anything."""
    guest, uart = m.guest, m.uart
    past = left["past"]
    up = m.powered_on + m.up_secs
    arrived = uart.first_byte.wait(max(0.0, up + limit - time.monotonic()))
    with uart.lock:
        at = uart.chunks[0][0] - m.powered_on if arrived else None
    uart.settle()
    got = uart.received()
    ok = arrived and got == expected
    journal = guest.run("journalctl -b --no-pager -o cat -u %s.service | tail -n %d"
                        % (SCHEDULE_UNIT, 3 if ok else 20)).text()
    fired = next_elapse(guest, "LastTriggerUSec")
    checks.check("reboot: the end passed while the guest was down, the due playlist arrives on ttyS1 after the boot", ok,
                 "the guest powered on %d s past the end, up after %.1f s; the timer fired %s s after power-on; %s; "
                 "%d of %d bytes, %s; the service said: %s"
                 % (past, m.up_secs, fired - left["end"] - past if fired is not None else "?",
                    "first byte %.1f s after power-on, %.1f s after the end" % (at, at + past)
                    if arrived else "no byte within %d s of the guest coming up" % limit,
                    len(got), len(expected), "identical" if got == expected else "DIFFERENT",
                    journal.replace("\n", " | ")))
    log("reboot: %s from power-on to the first byte of the due playlist" % ("%.1f s" % at if arrived else "no byte"))
    rest, seen = at_rest(guest)
    listed = guest.run(INSTALLED + " urgent list").text()
    following = next_elapse(guest)
    checks.check("reboot: the message is gone and the timer no longer carries it",
                 rest and listed == "no urgent message in force" and following is not None and following > left["end"],
                 "urgent list: %s; the timer fires next at %s; %s" % (listed, guest_time(following), seen))


if __name__ == "__main__":
    sys.exit(main())
