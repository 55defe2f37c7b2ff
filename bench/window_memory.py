#!/usr/bin/env python3
"""What drawing in another program's window costs in memory, by the window's size.

Each case starts an X server of its own (Xvfb, a 1280 x 1024 screen), makes a window
of the size named (a window may be larger than the screen, up to 32767 x 32767, the
largest X allows), runs the screensaver in it by id at full speed with its final screen
held, and reads the program's peak resident memory (VmHWM) once it has drawn the final
screen and the whole picture a few times over. A run that ended before that is shown
with how it ended.

Usage: bench/window_memory.py BUILD_DIR [WxH ...]
"""
import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time

SIZES = ['1280x1024', '4096x4096', '16384x16384', '32767x32767']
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


class XServer:
    def __init__(self, width, height):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write), '-nolisten', 'tcp', '-screen', '0',
             f'{width}x{height}x24'],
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


def measure(host, width, height):
    """(peak RSS in KiB, None) once the run has held its final screen, or (peak, how it
    ended) when it ended first."""
    server = XServer(1280, 1024)
    try:
        x = Xlib(server.name)
        try:
            window = x.window(width, height)
            env = dict(os.environ, DISPLAY=server.name)
            env.pop('XSCREENSAVER_WINDOW', None)
            program = subprocess.Popen(
                [host, '--screensaver', '--window-id', hex(window), '--clock', CLOCK,
                 '--speed', 'max', '--pause', '600'],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE)
            peak = 0
            ended = None
            until = time.monotonic() + HOLD_SECONDS
            while time.monotonic() < until:
                if program.poll() is not None:
                    status = program.returncode
                    ended = f'signal {-status}' if status < 0 else f'status {status}'
                    break
                try:
                    peak = max(peak, peak_rss_kib(program.pid))
                except OSError:
                    pass
                time.sleep(0.05)
            if ended is None:
                peak = max(peak, peak_rss_kib(program.pid))
                program.send_signal(signal.SIGTERM)
            program.wait()
            return peak, ended
        finally:
            x.close()
    finally:
        server.close()


def main():
    build = sys.argv[1]
    sizes = sys.argv[2:] or SIZES
    host = os.path.join(build, 'src', 'apps', 'linetrail-host')
    print(f'the screensaver in a window of another program, {HOLD_SECONDS:g} s; peak resident memory')
    print(f'{"window":<14} {"peak RSS":>12}  ended')
    for size in sizes:
        width, height = (int(n) for n in size.split('x'))
        peak, ended = measure(host, width, height)
        print(f'{size:<14} {peak / 1024:9.1f} MiB  {ended or "(still running)"}')


if __name__ == '__main__':
    main()
