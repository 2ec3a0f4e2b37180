#!/usr/bin/env python3
"""The program as a user meets it: the built binary in an X window, signed in to the local backend server holding
a generated business, its UI thread read from outside the process. Run through bench/window/run, which gives it a
virtual screen (Xvfb).

Each run takes three fresh processes of the program on a fresh data folder (a new device):
  1. its start at the login page -> "new device's start"; the owner's e-mail and password typed, Enter pressed
     -> "new device's sign-in"; the window closed as a user closes it;
  2. started again on the same folder -> "restored start" (from the window mapped); then the sidebar's pages,
     each clicked after another one -> "first show: <page>"; then "Çıkış yap" in the sidebar -> "sign-out";
     the window closed;
  3. started again -> "later session's start" at the login page; the owner signs in again
     -> "later session signed in afresh".
Each figure is, from its action until the program is idle:
  - the longest turn of the UI thread's event loop (ms): from its return from a look for input (a poll of the
    loop's descriptors, traced by perf on the kernel's poll tracepoints) to its next look, every wait inside it
    included. This is the time a key press or a paint waits at worst.
  - the longest busy stretch (ms, stall_watch.py): time the thread is not waiting in its loop's poll, sampled each
    millisecond; short posted steps back to back count as one stretch, as the loop only looks between them.
  - the wall time to idle: three seconds with no busy stretch of 20 ms or more and little of the program's CPU (it
    polls the backend every three seconds, so it is never still); see until_idle.
"""
import argparse
import ctypes
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), '..', '..'))
HERE = os.path.dirname(os.path.realpath(__file__))
TICK = os.sysconf('SC_CLK_TCK')

# Where the login page's fields and the sidebar's rows lie in the 1280x800 window the program opens at (0, 0) on a
# screen with no window manager (read from screenshots; see the shots the driver saves beside its log).
EMAIL_FIELD = (918, 253)
PASSWORD_FIELD = (900, 338)
PAGES = [  # (name, the sidebar row; None: the sidebar scrolled to its end first, as the reports lie below)
    ('agenda', (108, 247)),
    ('appointments', (92, 155)),
    ('customers', (88, 340)),
    ('cash entries', (73, 661)),
    (None, (110, 400)),
    ('reports', (77, 566)),  # last: a row clicked scrolls the sidebar to it
]
SIGN_OUT = (87, 764)

QUIET_S = 3.0             # idle: this long with no stall and little CPU
PROGRAM_ACTIVE_S = 0.045  # the program's CPU in a 100 ms sample (all threads, in 10 ms ticks) that is activity
SERVER_BUSY_S = 1.0       # the server's CPU over the quiet span that is activity
STALL_MS = 20
POLL_EVENTS = [f'syscalls:sys_{side}_{call}' for side in ('enter', 'exit') for call in ('poll', 'ppoll')]
STARTED = []  # the program's processes, ended if a run fails half-way


def cpu_seconds(pid):
    """User and system CPU of a whole process (all its threads), from /proc."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError):
        return 0.0


def xdotool(*args):
    return subprocess.run(['xdotool', *map(str, args)], capture_output=True, text=True).stdout.strip()


class Xlib:
    """The two calls xdotool lacks: the screen's picture and a window manager's close request."""

    class XImage(ctypes.Structure):
        _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                    ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                    ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                    ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]

    class ClientMessage(ctypes.Structure):
        _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                    ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                    ('format', ctypes.c_int), ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 16)]

    def __init__(self):
        x = self.x = ctypes.cdll.LoadLibrary('libX11.so.6')
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(self.XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = x.XOpenDisplay(None)

    def screenshot(self, path):
        """The whole screen as a PNG (24-bit colour, as bench/window/run's screen)."""
        x, d = self.x, self.display
        width, height = x.XDisplayWidth(d, 0), x.XDisplayHeight(d, 0)
        image = x.XGetImage(d, x.XDefaultRootWindow(d), 0, 0, width, height, 0xFFFFFFFF, 2).contents
        raw = ctypes.string_at(image.data, image.bytes_per_line * height)
        rows = bytearray()
        for y in range(height):
            line = raw[y * image.bytes_per_line:][:4 * width]  # blue, green, red, unused
            rgb = bytearray(3 * width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows += b'\0' + rgb

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                    + chunk(b'IDAT', zlib.compress(bytes(rows), 6)) + chunk(b'IEND', b''))

    def close_window(self, window):
        """WM_DELETE_WINDOW, as a window manager sends it when its close button is clicked."""
        x = self.x
        event = self.ClientMessage(type=33, window=int(window), format=32,
                                   message_type=x.XInternAtom(self.display, b'WM_PROTOCOLS', 0))
        event.data[0] = x.XInternAtom(self.display, b'WM_DELETE_WINDOW', 0)
        x.XSendEvent(self.display, int(window), 0, 0, ctypes.byref(event))
        x.XFlush(self.display)


class Program:
    """One process of the program on a data folder, its UI thread watched from outside."""

    def __init__(self, args, data_home, server_pid, log_dir, name):
        self.xlib = args.xlib
        self.server_pid = server_pid
        self.stall_log = os.path.join(log_dir, f'{name}.stalls')
        self.cpu_log = open(os.path.join(log_dir, f'{name}.cpu'), 'w', buffering=1)  # what idle was judged on
        env = dict(os.environ, XDG_DATA_HOME=data_home, VORLA_LOCAL_BACKEND_DIR=args.backend_folder)
        self.out = open(os.path.join(log_dir, f'{name}.log'), 'w')
        self.started = time.monotonic()
        self.process = subprocess.Popen(['taskset', '-c', args.cores, args.program], env=env, stdout=self.out,
                                        stderr=subprocess.STDOUT)
        self.pid = self.process.pid  # taskset execs the program
        self.watch = subprocess.Popen([sys.executable, os.path.join(HERE, 'stall_watch.py'), str(self.pid),
                                       self.stall_log, '--min-ms', str(STALL_MS)])
        self.poll_trace = f'{self.stall_log[:-len(".stalls")]}.polls'
        self.tracer = subprocess.Popen(['perf', 'record', '-q', '-e', ','.join(POLL_EVENTS), '-t', str(self.pid), '-k',
                                        'CLOCK_MONOTONIC', '-o', self.poll_trace], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.window = None
        self.pending = []  # (figures, path, start, end, wall ms): the turns are read once the process has ended
        STARTED.append(self.process)

    def wait_for_window(self, timeout=300):
        """The window's id and the moment it was first seen mapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = xdotool('search', '--onlyvisible', '--pid', self.pid).split()
            if found:
                self.window = found[-1]
                return time.monotonic()
            if self.process.poll() is not None:
                raise RuntimeError(f'the program ended ({self.process.returncode}) before its window showed')
            time.sleep(0.01)
        raise RuntimeError('no window')

    def stalls(self):
        try:
            with open(self.stall_log) as f:
                return [tuple(map(float, line.split())) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def until_idle(self, since, timeout=1200):
        """Waits until the program is idle; answers when its last activity ended: the last stall, or the last tenth
        of a second in which it used half a core. A server busier than a third of a core over the quiet span (the
        program waiting for a long answer) is activity too; its answers to the polls are not."""
        last_active = since
        server = []  # the server's CPU in each sample of the quiet span
        before = (time.monotonic(), cpu_seconds(self.pid), cpu_seconds(self.server_pid))
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = (time.monotonic(), cpu_seconds(self.pid), cpu_seconds(self.server_pid))
            self.cpu_log.write(f'{now[0]:.3f} {now[1] - before[1]:.2f} {now[2] - before[2]:.2f}\n')
            server = server[-int(QUIET_S * 10) + 1:] + [now[2] - before[2]]
            if now[1] - before[1] >= PROGRAM_ACTIVE_S or sum(server) >= SERVER_BUSY_S:
                last_active = now[0]
            before = now
            ends = [end for _, end in self.stalls() if end > since]
            if ends:
                last_active = max(last_active, max(ends))
            if self.process.poll() is not None:
                raise RuntimeError(f'the program ended ({self.process.returncode})')
            if now[0] - last_active >= QUIET_S:
                return last_active
        raise RuntimeError('not idle in time')

    def longest_stall(self, start, end):
        """The longest stall within [start, end] in ms (a stall under way at start counts from it) and its end."""
        longest, at = 0.0, None
        for s, e in self.stalls():
            if e > start and s < end:
                length = (e - max(s, start)) * 1000
                if length > longest:
                    longest, at = length, e
        return longest, at

    def measure(self, figures, path, start, end, wall=None):
        """The figure of a span, made once the process has ended (the poll trace is read then)."""
        figures.setdefault(path, (None, None, None))  # its row where it was taken
        self.pending.append((figures, path, start, end, (end - start) * 1000 if wall is None else wall))

    def _loop_turns(self):
        """The event loop's turns of the UI thread from the poll trace: [(start, end)] on the monotonic clock."""
        script = subprocess.run(['perf', 'script', '-i', self.poll_trace, '-F', 'tid,time,event,trace'],
                                capture_output=True, text=True).stdout
        turns, back, looking = [], None, False
        for line in script.splitlines():
            fields = line.split()
            if len(fields) < 3 or not fields[0].isdigit() or int(fields[0]) != self.pid:
                continue
            at = float(fields[1].rstrip(':'))
            if 'sys_enter_' in fields[2]:
                # The loop looks at two descriptors or more (its wake-up and the display's); a poll of one is a
                # wait inside a turn (a reply from the display), part of the turn.
                found = re.search(r'nfds: (0x[0-9a-f]+)', line)
                looking = found is not None and int(found.group(1), 16) >= 2
                if looking and back is not None:
                    turns.append((back, at))
                    back = None
            elif looking:
                back = at
                looking = False
        return turns

    @staticmethod
    def longest_turn(turns, start, end):
        return max([(e - max(s, start)) * 1000 for s, e in turns if e > start and s < end], default=0.0)

    def first_stall_end(self, start):
        ends = [e for s, e in self.stalls() if e > start]
        return min(ends) if ends else None

    def profile(self, args, phase):
        """perf on the UI thread through one phase (--perf names it), on the monotonic clock as the stall log, and
        the scheduler's switches on the program's cores (who ran while the UI thread waited)."""
        if phase not in args.perf:
            return None
        base = f'{self.stall_log[:-len(".stalls")]}-{phase}'
        return [subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for command in (
            ['perf', 'record', '-e', 'cpu-clock,sched:sched_switch', '-t', str(self.pid), '--call-graph', 'dwarf,32768',
             '-F', '250', '-k', 'CLOCK_MONOTONIC', '-o', f'{base}.perf'],
            ['perf', 'record', '-e', 'sched:sched_switch,sched:sched_wakeup', '-C', args.cores, '-k',
             'CLOCK_MONOTONIC', '-o', f'{base}.sched'])]

    @staticmethod
    def stop_profile(profile):
        for recorder in profile or []:
            recorder.send_signal(signal.SIGINT)
        for recorder in profile or []:
            recorder.wait(120)

    def click(self, position):
        xdotool('mousemove', '--sync', *position)
        started = time.monotonic()
        xdotool('click', 1)
        return started

    def sign_in(self, email, password):
        """Types the login in the login page's fields; answers the moment Enter was pressed."""
        for position, text in ((EMAIL_FIELD, email), (PASSWORD_FIELD, password)):
            self.click(position)
            xdotool('key', 'ctrl+a')
            # From standard input: the password stays off the command lines other users can list.
            subprocess.run(['xdotool', 'type', '--delay', '15', '--file', '-'], input=text, text=True, check=True)
        time.sleep(0.3)
        started = time.monotonic()
        xdotool('key', 'Return')
        return started

    def close(self, timeout=300):
        """Closes the window as its title bar's button does and waits for the process to end."""
        self.xlib.close_window(self.window)
        try:
            self.process.wait(timeout)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.watch.wait(10)
            self.tracer.send_signal(signal.SIGINT)
            self.tracer.wait(120)
            self.out.close()
            self.cpu_log.close()
        turns = self._loop_turns()
        with open(f'{self.poll_trace}.turns', 'w') as log:
            log.writelines(f'{s:.4f} {e:.4f}\n' for s, e in turns if e - s >= STALL_MS / 1000)
        for figures, path, start, end, wall in self.pending:
            figures[path] = (self.longest_turn(turns, start, end), self.longest_stall(start, end)[0], wall)


def start_server(folder, log):
    connection = os.path.join(folder, 'connection.json')
    if os.path.exists(connection):
        os.remove(connection)
    server = subprocess.Popen(['node', os.path.join(ROOT, 'backend/local/src/server.js'), '--port', '0', '--data',
                               folder], stdout=log, stderr=subprocess.STDOUT)
    for _ in range(3000):
        if os.path.exists(connection) and os.path.getsize(connection) > 0:
            time.sleep(0.2)
            return server
        if server.poll() is not None:
            raise RuntimeError('the local backend did not start')
        time.sleep(0.1)
    raise RuntimeError('the local backend did not start in time')


def seed(args):
    """A server data folder holding the generated business, made once per size and kept."""
    owner = os.path.join(args.backend_folder, 'bench_owner.json')
    if not os.path.exists(owner):
        if os.path.exists(args.backend_folder):
            shutil.rmtree(args.backend_folder)  # a seeding that did not finish
        print(f'seeding {args.records} records into {args.backend_folder} …', flush=True)
        subprocess.run([os.path.join(ROOT, 'build', 'cloud_sync_bench'), f'--records={args.records}',
                        f'--seed-backend={args.backend_folder}'], check=True, env=dict(os.environ,
                                                                                        QT_QPA_PLATFORM='offscreen'))
    with open(owner) as f:
        return json.load(f)


def run_once(args, login, server_pid, run_dir):
    """One run's figures: {path: (longest stall ms, wall ms or None)}."""
    figures = {'load average (1 min) at the start': (None, None, None, f'{os.getloadavg()[0]:.2f}')}
    data_home = os.path.join(run_dir, 'data')
    os.makedirs(data_home)

    def shot(name):
        args.xlib.screenshot(os.path.join(run_dir, f'{name}.png'))

    def signed_in(name, start, path):
        """A process shown its login page, the owner signing in; the window closed once idle."""
        program = Program(args, data_home, server_pid, run_dir, name)
        profile = program.profile(args, f'{name}-start')
        mapped = program.wait_for_window()
        idle = program.until_idle(mapped)
        program.stop_profile(profile)
        program.measure(figures, start, mapped, idle)
        shot(f'{name}-login-page')
        profile = program.profile(args, name)
        enter = program.sign_in(login['email'], login['password'])
        idle = program.until_idle(enter)
        program.stop_profile(profile)
        program.measure(figures, path, enter, idle)
        shot(f'{name}-signed-in')
        return program

    # 1. A new device: its login page, the owner signs in.
    signed_in('1-new-device', "new device's start (login page)", "new device's sign-in").close()

    # 2. Started again: the session restored; then the pages, then the sign-out.
    program = Program(args, data_home, server_pid, run_dir, '2-restored')
    profile = program.profile(args, '2-restored')
    mapped = program.wait_for_window()
    idle = program.until_idle(mapped)
    program.stop_profile(profile)
    program.measure(figures, 'restored start', mapped, idle)
    figures['  (window mapped after start)'] = (None, None, (mapped - program.started) * 1000)
    shot('2-restored')
    profile = program.profile(args, '2-pages')
    for name, position in PAGES:
        if name is None:
            xdotool('mousemove', '--sync', *position)
            xdotool('click', '--repeat', 10, '--delay', 30, 5)
            program.until_idle(time.monotonic())
            continue
        clicked = program.click(position)
        idle = program.until_idle(clicked)
        shown = program.first_stall_end(clicked)
        program.measure(figures, f'first show: {name}', clicked, idle,
                        (shown - clicked) * 1000 if shown and shown <= idle else None)
        shot(f'2-page-{name.replace(" ", "-")}')
    program.stop_profile(profile)
    profile = program.profile(args, '2-sign-out')
    clicked = program.click(SIGN_OUT)
    idle = program.until_idle(clicked)
    program.stop_profile(profile)
    program.measure(figures, 'sign-out ("Çıkış yap")', clicked, idle)
    shot('2-signed-out')
    program.close()

    # 3. A later session, signed in afresh over the kept records and states.
    signed_in('3-afresh', "later session's start (login page)", 'later session signed in afresh').close()
    shutil.rmtree(data_home)  # a whole business's copy; the logs and shots stay
    return figures


def table(runs):
    paths = list(runs[0].keys())
    width = max(len(p) for p in paths) + 2
    lines = ['path'.ljust(width) + ''.join(f'run {i + 1}'.rjust(26) for i in range(len(runs)))]
    for path in paths:
        cells = []
        for figures in runs:
            turn, busy, wall, *said = figures.get(path, (None, None, None))
            text = said[0] if said else '' if turn is None else f'{turn:.0f} / {busy:.0f}'
            if wall is not None:
                text += f' (wall {wall / 1000:.2f} s)' if wall >= 1000 else f' (wall {wall:.0f} ms)'
            cells.append(text.strip().rjust(26))
        lines.append(path.ljust(width) + ''.join(cells))
    return '\n'.join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--records', default='200k', help='50k, 200k, 400k or a count')
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--cores', default='6,7', help='the cores the program is pinned to')
    parser.add_argument('--program', default=os.path.join(ROOT, 'build', 'vorla'))
    parser.add_argument('--perf', default='', type=lambda text: text.split(','),
                        help='record the UI thread with perf through these phases (comma-separated: 1-new-device-start, '
                             '1-new-device, 2-restored, 2-pages, 2-sign-out, 3-afresh-start, 3-afresh), beside '
                             'their stall logs')
    parser.add_argument('--work', default=os.path.join(ROOT, 'build', 'window-bench'),
                        help='the server data folders (kept) and each run\'s folder, log and screenshots')
    args = parser.parse_args()
    args.backend_folder = os.path.join(args.work, f'backend-{args.records}')
    args.xlib = Xlib()
    login = seed(args)
    runs_dir = tempfile.mkdtemp(prefix=f'runs-{args.records}-', dir=args.work)
    with open(os.path.join(runs_dir, 'server.log'), 'w') as server_log:
        server = start_server(args.backend_folder, server_log)
        try:
            runs = []
            for i in range(args.runs):
                run_dir = os.path.join(runs_dir, f'run{i + 1}')
                os.makedirs(run_dir)
                runs.append(run_once(args, login, server.pid, run_dir))
                print(f'run {i + 1}: {json.dumps(runs[-1])}', flush=True)
        finally:
            for process in STARTED:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            server.terminate()
            server.wait(30)
    print(f'\n{login["records"]} records; the program pinned to cores {args.cores}; '
          f'uptime: {subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()}')
    print('from the action to idle: longest turn of the UI thread\'s event loop / longest busy stretch, ms '
          '(wall: to idle; for a page, to the end of its first busy stretch, a proxy of its paint)')
    print(table(runs))
    print(f'logs, stalls and screenshots: {runs_dir}')


if __name__ == '__main__':
    main()
