"""The processes of one run under Wine, as /proc shows them to the script that
started the run and adopted what it started (tools/wine_run_program.py).

What the run's program started is known by the run's mark: the relay starts
with it in its Unix environment, and Wine starts every Windows process with its
parent's Unix environment, however it is started (detached, in a new console or
process group, away from its job, through cmd's start, a second explorer), and
whatever Unix session it then leads. Wine's own session programs of the prefix
(its server, the services and the desktop's explorer) are shared by every
program of the prefix: they are spared, and only they."""

import ctypes
import os
import signal
import time

POLL_SECONDS = 0.05
MARK_VARIABLE = "KORVO_WINE_RUN_MARK"
PR_SET_PDEATHSIG = 1
LIBC = ctypes.CDLL(None, use_errno=True)

# The programs of a prefix's session that Wine starts for it (services.exe starts
# the others as they are needed), and the desktop's explorer, which a program's
# first window starts.
WINE_SERVICE_PROGRAMS = {"services.exe", "winedevice.exe", "plugplay.exe", "rpcss.exe", "svchost.exe"}
SYSTEM_FOLDERS = ("c:\\windows\\system32\\", "c:\\windows\\syswow64\\")
DESKTOP_ARGUMENTS = ["/desktop"]


def dies_with_this_process(sig):
    """For Popen: the child gets sig when this process ends, however it ends."""
    parent = os.getpid()

    def arrange():
        LIBC.prctl(PR_SET_PDEATHSIG, int(sig), 0, 0, 0)
        if os.getppid() != parent:
            os._exit(1)
    return arrange


def stat_fields(pid):
    """(name, fields after the name) of a process's stat line, or None when it is
    gone. The name is bytes: Wine names a process after the first 15 bytes of its
    program's UTF-8 file name, which may cut a character."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.index(b"(") + 1:stat.rindex(b")")], stat[stat.rindex(b")") + 2:].decode("ascii").split()


# Bytes that follow a UTF-8 lead byte (0x80 to 0xFF), as Wine's decoder counts them.
_FOLLOWING_BYTES = [0] * 66 + [1] * 30 + [2] * 16 + [3] * 5 + [0] * 11
_LEAD_MASKS = (0x7F, 0x1F, 0x0F, 0x07)


def _wine_decode_sequence(lead, data, at):
    """(character or None where it is no valid one, where the next one starts) for
    the sequence whose lead byte (0x80 or above) came just before data[at], taken as
    Wine's decoder takes it: a bad sequence gives one U+FFFD for the bytes it read."""
    count = _FOLLOWING_BYTES[lead - 0x80]
    code = lead & _LEAD_MASKS[count]
    end = at + count
    if end > len(data):
        return None, end
    for index in range(count):
        bits = data[end - count + index] ^ 0x80
        if bits >= 0x40:
            return None, at
        code = code << 6 | bits
        left = count - index - 1   # bytes still to come
        if left == 1 and code >= 0x110000 >> 6:
            return None, at
        at += 1
        if (left == 2 and code < 0x10) or (left == 1 and (code < 0x20 or 0xD800 >> 6 <= code <= 0xDFFF >> 6)):
            return None, at
    return (code, at) if count and code >= 0x80 else (None, at)


def wine_unicode_name(raw):
    """A Unix file name (bytes) as Wine reads it into a Windows name: UTF-8, every
    bad sequence U+FFFD."""
    text = []
    at = 0
    while at < len(raw):
        byte = raw[at]
        at += 1
        if byte < 0x80:
            text.append(chr(byte))
            continue
        code, at = _wine_decode_sequence(byte, raw, at)
        text.append("\uFFFD" if code is None else chr(code))
    return "".join(text)


def process_name(program):
    """The kernel's name of a Windows program's process, as Wine sets it: the first
    15 bytes of its Windows file name in UTF-8, a name whose bytes are not UTF-8
    (a Shift-JIS one) read with U+FFFD in place of each bad sequence."""
    return wine_unicode_name(os.fsencode(os.path.basename(program))).encode()[:15]


def identity(pid):
    """(name, start time in ticks, session id) of a process, living or a zombie."""
    found = stat_fields(pid)
    if found is None:
        return None
    name, fields = found
    return name, int(fields[19]), int(fields[3])


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def command_line(pid):
    return _read("/proc/%d/cmdline" % pid).replace(b"\0", b" ").decode(errors="replace").strip()


def environment(pid):
    """A process's Unix environment as NUL-ended entries (empty when it cannot be read)."""
    return _read("/proc/%d/environ" % pid)


def has_entry(environ, name, value):
    return (b"\0%s=%s\0" % (name.encode(), value.encode())) in b"\0" + environ


def living_processes():
    """pid -> stat fields of every process that has not ended (no zombies)."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = stat_fields(int(entry))
            if stat and stat[1][0] != "Z":
                found[int(entry)] = stat
    return found


def living_children():
    """pid -> identity of this process's children not yet collected (zombies too)."""
    me = os.getpid()
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            found_stat = stat_fields(int(entry))
            if found_stat and int(found_stat[1][1]) == me:   # the parent's pid
                found[int(entry)] = identity(int(entry))
    return found


def session_form(line):
    """What a command line is among the forms of Wine's session programs: "desktop"
    (the desktop's explorer), "service", "server", or None."""
    words = line.lower().split()
    if not words:
        return None
    if os.path.basename(words[0]).startswith("wineserver"):
        return "server"
    folder, _, name = words[0].rpartition("\\")
    if folder + "\\" not in SYSTEM_FOLDERS:
        return None
    if name == "explorer.exe" and words[1:] == DESKTOP_ARGUMENTS:
        return "desktop"
    return "service" if name in WINE_SERVICE_PROGRAMS else None


def session_programs(mark, prefix):
    """The pids of the prefix's shared session programs: the oldest desktop explorer
    of the prefix, and, when this run started the session (its server carries the
    run's mark), the server and services it started. A second explorer, or a
    service program the run's program started itself, is none of them."""
    desktops = []
    started_here = {}
    for pid, (_, fields) in living_processes().items():
        environ = environment(pid)
        form = session_form(command_line(pid)) if has_entry(environ, "WINEPREFIX", prefix) else None
        if form == "desktop":
            desktops.append((int(fields[19]), pid))
        elif form and has_entry(environ, MARK_VARIABLE, mark):
            started_here[pid] = form
    spared = {min(desktops)[1]} if desktops else set()
    return spared | set(started_here) if "server" in started_here.values() else spared


def run_processes(mark, prefix, keep):
    """pid -> identity of what still runs of the run: every process carrying its
    mark, and every child handed to this process, but those kept and the prefix's
    session programs."""
    found = {pid for pid in living_processes() if has_entry(environment(pid), MARK_VARIABLE, mark)}
    found |= {pid for pid, who in living_children().items() if who and (stat_fields(pid) or ("", ["Z"]))[1][0] != "Z"}
    found -= set(keep) | session_programs(mark, prefix) | {os.getpid()}
    return {pid: who for pid, who in ((pid, identity(pid)) for pid in found) if who}


class Children:
    """Collects the ends of this process's children (its own and those handed to
    it) and ends what the run left."""

    def __init__(self, mark, prefix):
        self.mark = mark
        self.prefix = prefix
        self.ended = {}   # pid -> (identity, how, value): how is "exit" or "signal"

    def collect(self):
        while True:
            try:
                info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            except ChildProcessError:
                return
            if info is None:
                return
            who = identity(info.si_pid)
            os.waitpid(info.si_pid, 0)
            how = "exit" if info.si_code == os.CLD_EXITED else "signal"
            self.ended[info.si_pid] = (who, how, info.si_status)

    def program_end(self, name, started_after):
        """(its end or None while it runs, pid) of the first process of that name
        started since; (None, None) while there is none."""
        self.collect()
        candidates = [(who[1], pid, False) for pid, (who, _, _) in self.ended.items()
                      if who and who[0] == name and who[1] >= started_after]
        candidates += [(who[1], pid, True) for pid, who in living_children().items()
                       if who and who[0] == name and who[1] >= started_after]
        if not candidates:
            return None, None
        _, pid, living = min(candidates)
        return (None, pid) if living else (self.ended[pid][1:], pid)

    def leftovers(self, keep, grace):
        """What of the run still runs once each process has had the grace (seconds)
        to go: a child whose Windows side has ended goes within it, as Wine's
        server ends a lingering Unix side. pid -> (identity, its name and command line)."""
        deadline = time.time() + grace
        while True:
            self.collect()
            left = run_processes(self.mark, self.prefix, keep)
            if not left or time.time() > deadline:
                return {pid: (who, "%d %s (%s)" % (pid, who[0].decode(errors="replace"), command_line(pid)))
                        for pid, who in left.items()}
            time.sleep(POLL_SECONDS)

    def end_all(self, keep, backstop):
        """SIGKILL everything of the run but those kept and the session programs,
        each only while it is still the process seen (its start time); waits for
        them. False when some were still there after the backstop (seconds)."""
        deadline = time.time() + backstop
        while time.time() < deadline:
            targets = run_processes(self.mark, self.prefix, keep)
            if not targets:
                return True
            for pid, who in targets.items():
                if identity(pid) == who:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            time.sleep(POLL_SECONDS)
            self.collect()
        return False
