#!/usr/bin/env python3
"""What drawing in another program's window costs in memory, by the window's size.

Each case starts an X server of its own (Xvfb), runs the screensaver at full speed
with its final screen held, and reads the program's peak resident memory (VmHWM) and
its CPU time once it has drawn the final screen and the whole picture several times
over. A run that ended before that is shown with how it ended.

  window WxH   a window of that size on a 1280 x 1024 screen (a window may be larger
               than the screen, up to 32767 x 32767, the largest X allows), by id
  root WxH     --root on a screen of that size, all of it seen (depth 8: a 32767 x
               32767 screen of 24 bits would take Xvfb 4 GB)

Usage: bench/window_memory.py BUILD_DIR [window|root WxH ...]
"""
import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time

CASES = [('window', '1280x1024'), ('window', '4096x4096'), ('window', '16384x16384'),
         ('window', '32767x32767'), ('root', '1280x1024'), ('root', '16384x16384'),
         ('root', '32767x32767')]
TICK = os.sysconf('SC_CLK_TCK')
CLOCK = '7'
# Long enough for the run to end and the held final screen to be sent whole several
# times, at the largest size on a busy machine.
HOLD_SECONDS = 8.0


def peak_rss_kib(pid):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


class XServer:
    def __init__(self, width, height, depth=24):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write), '-nolisten', 'tcp', '-screen', '0',
             f'{width}x{height}x{depth}'],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            raise RuntimeError('Xvfb named no display')
        self.name = f':{number}'

    def close(self):
        self.process.terminate()
        self.process.wait()


class Xlib:
    """The few Xlib calls that make and show a plain window."""

    def __init__(self, display_name):
        self.lib = ctypes.CDLL(ctypes.util.find_library('X11'))
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                                 ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                                 ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        self.lib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f'cannot connect to {display_name}')

    def window(self, width, height):
        root = self.lib.XDefaultRootWindow(self.display)
        window = self.lib.XCreateSimpleWindow(self.display, root, 0, 0, width, height, 0, 0, 0)
        self.lib.XMapWindow(self.display, window)
        self.lib.XSync(self.display, 0)
        return window

    def close(self):
        self.lib.XCloseDisplay(self.display)


def measure(host, kind, width, height):
    """(peak RSS in KiB, CPU seconds, None) once the run has held its final screen, or
    the same and how it ended when it ended first."""
    server = XServer(width, height, 8) if kind == 'root' else XServer(1280, 1024)
    try:
        x = Xlib(server.name)
        try:
            where = ['--root'] if kind == 'root' else ['--window-id', hex(x.window(width, height))]
            env = dict(os.environ, DISPLAY=server.name)
            env.pop('XSCREENSAVER_WINDOW', None)
            program = subprocess.Popen(
                [host, '--screensaver', *where, '--clock', CLOCK, '--speed', 'max', '--pause',
                 '600'],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            peak = 0
            cpu = 0.0
            ended = None
            until = time.monotonic() + HOLD_SECONDS
            while time.monotonic() < until:
                if program.poll() is not None:
                    status = program.returncode
                    ended = f'signal {-status}' if status < 0 else f'status {status}'
                    break
                try:
                    peak = max(peak, peak_rss_kib(program.pid))
                    cpu = cpu_seconds(program.pid)
                except OSError:
                    pass
                time.sleep(0.05)
            if ended is None:
                program.send_signal(signal.SIGTERM)
            program.wait()
            return peak, cpu, ended
        finally:
            x.close()
    finally:
        server.close()


def main():
    build = sys.argv[1]
    words = sys.argv[2:]
    cases = list(zip(words[::2], words[1::2])) if words else CASES
    host = os.path.join(build, 'src', 'apps', 'linetrail-host')
    print(f'the screensaver, {HOLD_SECONDS:g} s with its final screen held; peak resident '
          'memory and CPU time')
    print(f'{"case":<20} {"peak RSS":>12} {"CPU":>8}  ended')
    for kind, size in cases:
        width, height = (int(n) for n in size.split('x'))
        peak, cpu, ended = measure(host, kind, width, height)
        print(f'{kind + " " + size:<20} {peak / 1024:8.1f} MiB {cpu:7.2f}s  '
              f'{ended or "(still running)"}')


if __name__ == '__main__':
    main()
